#pragma once
// The program's folders and the builders that turn a relative name ("\log.txt")
// into a full path inside one of them. Folders carry no trailing backslash.
//
// Each builder returns a per-thread 300-byte buffer that the next call of a builder
// sharing it overwrites: GetResourcePath, GetProgramPath and GetImagePath share one;
// GetHomePath, GetWorkPath, GetSparePathA and GetSparePathB have one each. A result
// that would need more than 299 characters comes back empty.
#include <cstddef>

#include "platform/types.h"

constexpr size_t kPathResultSize = 300;

const char* SetProgramDirectory(const char* folder);
const char* SetHomeDirectory(const char* folder);
const char* SetResourceDirectory(const char* folder);
const char* SetImageFolder(const char* folder);
void SetWorkDirectory(const char* folder);   // also creates the folder (one level)
const char* SetSpareDirectoryA(const char* folder);
const char* SetSpareDirectoryB(const char* folder);
// Copies the program folder into dst (size bytes); "" when unset or too long.
void GetProgramDirectory(char* dst, size_t size);
// Forgets every folder (shutdown, tests).
void ClearProgramDirectories();

const char* GetProgramPath(const char* name);
const char* GetHomePath(const char* name);
const char* GetResourcePath(const char* name);
const char* GetImagePath(const char* name);
const char* GetWorkPath(const char* name);
const char* GetSparePathA(const char* name);
const char* GetSparePathB(const char* name);

// A file or a folder exists at `path`.
BOOL isFileExist(const char* path);

// Loads a font by name through the skin toolkit's font loader (registered by it).
int LoadFontByName(const char* name);
void SetFontFileLoader(int (*loader)(const char* path));

// Name of the icon bundle for an icon type.
const char* GetIconBundleName(int type);

// The key-click sound: its path is kept, nothing plays it.
int InitKeySound(int flag);
void SetKeySoundPath(const char* path);
void ClearKeySoundPath();
const char* GetKeySoundPath();
void PlayKeySound();

// Starts a program with an argument vector (never a shell). `parameters`, when not
// empty, is passed as one argument. The show mode is accepted and ignored.
BOOL RunProgram(const char* file, int show);
BOOL RunProgramWithArgs(const char* file, const char* parameters, int show);
