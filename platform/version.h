#pragma once
// The program's own version block, compiled in from the project version, and the
// lookups through which the program reads it as it would read a version resource.
//
// Only the running program's file (GetModuleFileName) carries a block; any other file
// has none. The block holds string entries under "\StringFileInfo\LLLLCCCC\Name",
// LLLL the language id and CCCC the code page in hexadecimal. The compiled-in block
// keeps its strings under GetUserDefaultLangID() with code page 1200 (04B0):
//   PrivateBuild    the version digits run together: 1.2.0.3 gives "1203"
//   FileVersion     "1.2.0.3"
//   ProductVersion  "1.2.0.3"
//   ProductName     "Tollivane Dunmere"
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

struct VersionString {
    WORD language;
    WORD codePage;
    std::string name;
    std::string value;
};

// The user's language: Korean (0x0412), the language of the program's texts.
WORD GetUserDefaultLangID();

// Bytes of the file's version block; 0 (last error 2 or 1813) when the file does not
// exist or carries no block.
DWORD GetFileVersionInfoSize(const char* path);
// Copies the block into data (size bytes, at least GetFileVersionInfoSize).
bool GetFileVersionInfo(const char* path, DWORD size, void* data);
// Looks a path such as "\StringFileInfo\041204B0\PrivateBuild" up in a block (names
// compare without regard to ASCII case). *value points into the block at the
// zero-terminated text; *length counts its characters with the terminator.
bool VerQueryValue(const void* block, const char* subBlock, const char** value, UINT* length);

// The strings compiled into the program.
std::vector<VersionString> GetProgramVersionStrings();
// Tests: the program carries these strings instead (an empty list: no block at all);
// ResetVersionBlockForTesting returns to the compiled-in block.
void SetVersionBlockForTesting(const std::vector<VersionString>& strings);
void ResetVersionBlockForTesting();

}  // namespace plat
