#pragma once
// The quit flag, UI ticks and the thin system wrappers of the base library.
#include <cstdint>
#include <cstdio>

#include "platform/types.h"

namespace plat {
class File;
}

// Set once the program is quitting; polled by every worker. Never cleared.
void SetQuitFlag(int value);
int IsQuitRequested();
// Tests only: clears the flag again.
void ResetQuitFlagForTesting();

// UI timer period (ms) and tick counter, kept in the system settings.
void SetTimerPeriod(int ms);   // a period <= 0 is refused
int GetTimerPeriod();
int GetTickCounter();
void IncTickCounter();
// UI ticks for a span of seconds: at least 1 for a span >= 0.
int TicksForSeconds(int seconds);

// Pointer to the last backslash of `path`, or `path` when it holds none.
const char* GetFileNamePart(const char* path);
const char* FindLastChar(const char* text, char ch);

// Handle-style files (NULL on failure) and standard streams.
using FileHandle = plat::File*;
FileHandle OpenFileRaw(const char* path, DWORD access, DWORD shareMode, DWORD disposition);
void CloseFileRaw(FileHandle handle);
FILE* OpenStream(const char* path, const char* mode);
int CloseStream(FILE* stream);

// zlib compress2 / uncompress; the zlib result code is passed through.
int CompressBuffer(uint8_t* dst, unsigned long* dstLen, const uint8_t* src, unsigned long srcLen, int level);
int UncompressBuffer(uint8_t* dst, unsigned long* dstLen, const uint8_t* src, unsigned long srcLen);

int32_t HResultFromWin32(int32_t code);

// Dispatches the UI work waiting on the calling (UI) thread.
void PumpMessages();

uint64_t GetFileSize64(const char* path);       // 0 for a folder or on failure
double GetFileSizeAsDouble(const char* path);   // 0 when it cannot be opened
bool GetFileWriteTime(const char* path, SYSTEMTIME* out, bool local);
bool TouchFile(const char* path);

#pragma pack(push, 1)
struct VERSION_STAMP {
    char name[16];   // cut to 16 bytes, not necessarily terminated
    int32_t date;    // yyyymmdd, local
    int32_t time;    // hhmmss, local
    int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(VERSION_STAMP) == 28, "VERSION_STAMP is 28 bytes");

void FillVersionStamp(VERSION_STAMP* stamp, const char* name, int32_t value);
// Writes the platform's name into a 16-byte field and its date into >= 11 bytes.
void GetPlatformVersion(char* name, char* date);

// Draws nothing through the skin toolkit's image entry (registered by the toolkit).
int DrawImageStub(int x, int y);
void SetDrawImageStubHook(int (*hook)(int x, int y));
