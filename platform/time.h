#pragma once
// Wall-clock time, FILETIME conversions, tick counts and sleeping.
#include "platform/types.h"

namespace plat {

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);
FILETIME GetSystemTimeAsFileTime();

uint64_t FileTimeToU64(const FILETIME& ft);
FILETIME FileTimeFromU64(uint64_t value);
// Seconds and nanoseconds since 1970 ↔ FILETIME.
FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);
void FileTimeToUnix(const FILETIME& ft, int64_t* seconds, long* nanoseconds);

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out);
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out);
bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// Milliseconds since an arbitrary start, monotonic; spans by unsigned subtraction.
DWORD GetTickCount();
uint64_t GetTickCount64();
void Sleep(DWORD ms);

// Tests drive time by hand: while set, tick counts come from this function (ms).
using TickSource = uint64_t (*)();
void SetTickSourceForTesting(TickSource source);

}  // namespace plat
