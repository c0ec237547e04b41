#pragma once
// One-call wrappers over handle-style files (NULL stands for failure).
#include <cstddef>
#include <cstdint>

#include "base/system.h"

// mode: "a" (open or create, at the end), "r" (existing; "r+" creates), "w" (new,
// emptied), "w+" (open or create, kept). Anything else fails. "a" and "w+" refuse (5)
// a file that has another name (a hard link), as OpenStream's "a" does.
FileHandle OpenFileMode(const char* path, const char* mode);
FileHandle OpenReadFile(const char* path);         // refuses a path of 300 or more characters
FileHandle OpenReadFileDirect(const char* path);
void CloseFileHandle(FileHandle h);
int FlushFileHandle(FileHandle h);
int SeekFileStart(FileHandle h, int64_t offset);
int SeekFile(FileHandle h, int64_t offset, int origin);   // origin: 1 current, 2 end, else start
int64_t TellFile(FileHandle h);
// Reads up to CR or LF (consumed, not stored) or size - 1 bytes; NULL at the end.
char* ReadFileLine(char* buffer, int size, FileHandle h);
int64_t ReadFileBytes(void* buffer, size_t n, FileHandle h);
size_t ReadFileItems(void* buffer, size_t size, size_t count, FileHandle h);
size_t WriteFileItems(const void* buffer, size_t size, size_t count, FileHandle h);
// Formats into 1,024 bytes (1,023 characters, cut on a character) and writes it.
// Returns the formatted count, or -1 when the write fails.
int FilePrintf(FileHandle h, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for UTF-16 text: 1,024 units, written as UTF-16LE.
int FilePrintfW(FileHandle h, const wchar_t* format, ...);
// Replaces every `from` by `to` in `text` (a buffer of textSize bytes), through a
// 1,024-byte work buffer. Returns the number of replacements.
int ReplaceInText(char* text, size_t textSize, const char* from, const char* to);
// The file layer's report hook: records nothing.
int ErrorReportHook(const char* message, int code, int extra);
