#pragma once
// Helpers shared by the platform's own sources; nothing outside platform/ includes this.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/types.h"

struct stat;

namespace plat {

struct FileInfo;

std::string GetEnvText(const char* name);
// The host folder of the running program (or of the test's stand-in), "" if unknown.
std::string ModuleHostFolder();
// ToHostPath, telling whether the path lies where links are never followed (on a
// card, inside the download root): its last component must then be opened no-follow.
bool ToGuardedHostPath(const char* winPath, std::string* hostPath, bool* guarded);
// Sets the last error from errno and returns false.
bool FailErrno();
// What a stat says of a file, as the program's file information holds it.
void InfoFromStat(const struct stat& st, FileInfo* out);
// WriteFileAtomically on a host path, with the permissions of a new file: 0 or the
// error. `replace` false: the finished file takes the name only when nothing has it
// (kErrAlreadyExists otherwise), so it never replaces one.
DWORD ReplaceHostFile(const std::string& host, const void* data, size_t n, unsigned mode, bool replace = true);
// Adds the names one folder listing of a look-up read (FolderNamesRead).
void CountFolderNames(uint64_t names);

}  // namespace plat
