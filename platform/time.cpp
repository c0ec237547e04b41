/*
 * Converts between Unix time, FILETIME counts of 100 ns and SYSTEMTIME fields, and supplies clocks
 * and sleeping. The conversions between the two structures go through Unix seconds and
 * nanoseconds, where the epoch offset is added or taken off. Wall-clock time comes from
 * CLOCK_REALTIME; ticks come from CLOCK_MONOTONIC, so setting the clock does not disturb measured
 * spans, unless a tick source has been set.
 */
#include "platform/time.h"

#include <ctime>
#include <atomic>

namespace plat {

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;  // 1970-01-01 in 100 ns units
std::atomic<TickSource> g_tickSource{nullptr};

// struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes 2024 and
// 1.
void FromTm(const struct tm& tm, int ms, SYSTEMTIME* out) {
    out->wYear = (WORD)(tm.tm_year + 1900);
    out->wMonth = (WORD)(tm.tm_mon + 1);
    out->wDayOfWeek = (WORD)tm.tm_wday;
    out->wDay = (WORD)tm.tm_mday;
    out->wHour = (WORD)tm.tm_hour;
    out->wMinute = (WORD)tm.tm_min;
    out->wSecond = (WORD)tm.tm_sec;
    out->wMilliseconds = (WORD)ms;
}

// Leaves out the milliseconds, which struct tm cannot hold; SystemTimeToFileTime adds them back as
// nanoseconds.
struct tm ToTm(const SYSTEMTIME& st) {
    struct tm tm {};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    return tm;
}

// FILETIME counts from 1601, and FileTimeFromUnix would turn an earlier year into 0, so such years
// are refused here.
bool ValidSystemTime(const SYSTEMTIME& st) {
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= 31 && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

}  // namespace

uint64_t FileTimeToU64(const FILETIME& ft) { return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime; }

FILETIME FileTimeFromU64(uint64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)value;
    ft.dwHighDateTime = (DWORD)(value >> 32);
    return ft;
}

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds) {
    // 1 second and 500 ns give 10000000 + 5 + the offset, or 116444736010000005. Anything below
    // 100 ns is dropped, and a time before 1601 becomes 0.
    int64_t v = seconds * 10000000 + nanoseconds / 100 + (int64_t)kUnixEpochAsFileTime;
    return FileTimeFromU64(v < 0 ? 0 : (uint64_t)v);
}

void FileTimeToUnix(const FILETIME& ft, int64_t* seconds, long* nanoseconds) {
    int64_t v = (int64_t)FileTimeToU64(ft) - (int64_t)kUnixEpochAsFileTime;
    int64_t s = v / 10000000, r = v % 10000000;
    // Division truncates toward zero, so a time before 1970 is moved down a second to keep the
    // nanoseconds from going negative: v = -1 gives -1 second and 999999900 ns.
    if (r < 0) {
        r += 10000000;
        --s;
    }
    *seconds = s;
    *nanoseconds = (long)(r * 100);
}

void GetLocalTime(SYSTEMTIME* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    FromTm(tm, (int)(ts.tv_nsec / 1000000), out);
}

void GetSystemTime(SYSTEMTIME* out) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    gmtime_r(&ts.tv_sec, &tm);
    FromTm(tm, (int)(ts.tv_nsec / 1000000), out);
}

FILETIME GetSystemTimeAsFileTime() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out) {
    // A count with its top bit set would turn negative in the signed arithmetic of FileTimeToUnix.
    if (!ft || !out || (int64_t)FileTimeToU64(*ft) < 0) return false;
    int64_t s;
    long ns;
    FileTimeToUnix(*ft, &s, &ns);
    time_t t = (time_t)s;
    struct tm tm;
    if (!gmtime_r(&t, &tm)) return false;
    FromTm(tm, (int)(ns / 1000000), out);
    return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out) {
    if (!st || !out || !ValidSystemTime(*st)) return false;
    struct tm tm = ToTm(*st);
    time_t t = timegm(&tm);
    *out = FileTimeFromUnix((int64_t)t, (long)st->wMilliseconds * 1000000);
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return false;
    int64_t s;
    long ns;
    FileTimeToUnix(*utc, &s, &ns);
    time_t t = (time_t)s;
    struct tm tm;
    // Called for tm_gmtoff, the zone's offset at that very moment, daylight saving included; two
    // hours east of UTC it adds 7200 seconds.
    if (!localtime_r(&t, &tm)) return false;
    *local = FileTimeFromUnix(s + tm.tm_gmtoff, ns);
    return true;
}

bool LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    if (!local || !utc) return false;
    int64_t s;
    long ns;
    FileTimeToUnix(*local, &s, &ns);
    time_t t = (time_t)s;
    struct tm tm;
    // gmtime_r splits the local count into its wall-clock fields without shifting them, and mktime
    // then reads those as local time: 12:00 two hours east of UTC comes back as 10:00.
    if (!gmtime_r(&t, &tm)) return false;
    // Lets mktime work out whether daylight saving applies; the 0 from gmtime_r would claim that
    // it does not.
    tm.tm_isdst = -1;
    time_t back = mktime(&tm);
    *utc = FileTimeFromUnix((int64_t)back, ns);
    return true;
}

uint64_t GetTickCount64() {
    if (TickSource src = g_tickSource.load()) return src();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 seconds and 250000000 ns give 5250.
    return (uint64_t)ts.tv_sec * 1000 + (uint64_t)(ts.tv_nsec / 1000000);
}

// Keeps the low 32 bits, which wrap after about 49.7 days. Unsigned subtraction still holds across
// one wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
DWORD GetTickCount() { return (DWORD)GetTickCount64(); }

void Sleep(DWORD ms) {
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000;
    // When a signal interrupts it, nanosleep writes the time left into ts, so the next round
    // sleeps only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// nullptr brings the monotonic clock back.
void SetTickSourceForTesting(TickSource source) { g_tickSource.store(source); }

}  // namespace plat
