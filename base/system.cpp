/*
 * Gathers small process-wide services: a quit flag, timer figures, file access, zlib calls,
 * version stamps and a drawing hook. The quit flag and the hook are atomics held here, while the
 * timer period and tick count live in the object from GetSystemSettings, with 1000 and 0 as the
 * answers when there is none. The file functions work through the plat layer and turn its failures
 * into null, 0 or false.
 */
#include "base/system.h"

#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "base/system_settings.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/message_pump.h"
#include "platform/time.h"

namespace {
std::atomic<int> g_quit{0};
std::atomic<int (*)(int, int)> g_drawImageHook{nullptr};
constexpr int kDefaultTimerPeriod = 1000;
}  // namespace

// Relaxed order carries the flag alone: a thread that sees it set may not yet see other data
// written before it.
void SetQuitFlag(int value) { g_quit.store(value, std::memory_order_relaxed); }
int IsQuitRequested() { return g_quit.load(std::memory_order_relaxed); }
void ResetQuitFlagForTesting() { g_quit.store(0); }

void SetTimerPeriod(int ms) {
    CSystemSettings* s = GetSystemSettings();
    // A period of 0 or less is ignored and the previous one stays.
    if (s && ms > 0) s->m_timerPeriod = ms;
}

int GetTimerPeriod() {
    CSystemSettings* s = GetSystemSettings();
    return s ? s->m_timerPeriod : kDefaultTimerPeriod;
}

int GetTickCounter() {
    CSystemSettings* s = GetSystemSettings();
    return s ? s->m_tickCounter : 0;
}

void IncTickCounter() {
    if (CSystemSettings* s = GetSystemSettings()) ++s->m_tickCounter;
}

int TicksForSeconds(int seconds) {
    int period = GetTimerPeriod();
    // The stored period is checked again here because it is the divisor below.
    if (period <= 0) period = kDefaultTimerPeriod;
    // The product needs 64 bits: 3,000,000 seconds already exceed an int once multiplied by 1000.
    // The division drops the remainder, so 5 seconds at a period of 300 give 16 ticks.
    int64_t ticks = (int64_t)seconds * 1000 / period;
    // The result is never 0: 1 second at a period of 2000 gives 1 tick, and so does a request for
    // 0 seconds.
    if (ticks == 0) return 1;
    if (ticks > INT_MAX) return INT_MAX;
    if (ticks < INT_MIN) return INT_MIN;
    return (int)ticks;
}

// The result points into path, so it lives only as long as path does. It begins at the last
// backslash itself, or is the whole path when there is none.
const char* GetFileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* slash = strrchr(path, '\\');
    return slash ? slash : path;
}

const char* FindLastChar(const char* text, char ch) { return text ? strrchr(text, ch) : nullptr; }

// The caller owns the returned object and gives it back through CloseFileRaw. The share mode has
// no effect.
FileHandle OpenFileRaw(const char* path, DWORD access, DWORD /*shareMode*/, DWORD disposition) {
    plat::File* f = new plat::File;
    if (!f->open(path, access, disposition)) {
        // The error is saved across the delete, since destroying the object may change the last
        // error the caller wants to read.
        DWORD e = plat::GetLastError();
        delete f;
        plat::SetLastError(e);
        return nullptr;
    }
    return f;
}

void CloseFileRaw(FileHandle handle) { delete handle; }

FILE* OpenStream(const char* path, const char* mode) { return plat::OpenStream(path, mode); }
// A null stream gives EOF, the value fclose itself returns on failure.
int CloseStream(FILE* stream) { return stream ? fclose(stream) : EOF; }

// On entry *dstLen is the room in dst, afterwards the length zlib reports. The result is zlib's
// own code, Z_OK (0) on success.
int CompressBuffer(uint8_t* dst, unsigned long* dstLen, const uint8_t* src, unsigned long srcLen, int level) {
    uLongf n = *dstLen;
    int r = compress2(dst, &n, src, srcLen, level);
    *dstLen = n;
    return r;
}

int UncompressBuffer(uint8_t* dst, unsigned long* dstLen, const uint8_t* src, unsigned long srcLen) {
    uLongf n = *dstLen;
    int r = uncompress(dst, &n, src, srcLen);
    *dstLen = n;
    return r;
}

int32_t HResultFromWin32(int32_t code) {
    // Zero and negative codes pass unchanged, so a value that is already a failure HRESULT is not
    // wrapped twice.
    if (code <= 0) return code;
    // Keeps the low 16 bits under the Win32 facility: 5 becomes 0x80070005.
    return (int32_t)(((uint32_t)code & 0xFFFFu) | 0x80070000u);
}

void PumpMessages() { plat::PumpPendingMessages(); }

uint64_t GetFileSize64(const char* path) {
    plat::FileInfo info;
    // A missing file, a directory and an empty file all give 0, so the result cannot tell them
    // apart.
    if (!plat::GetFileInfo(path, &info) || (info.attributes & plat::kAttrDirectory)) return 0;
    return info.size;
}

double GetFileSizeAsDouble(const char* path) {
    plat::File f;
    if (!f.open(path, plat::kAccessRead, plat::kOpenExisting)) return 0;
    int64_t size = f.size();
    if (size < 0) return 0;
    uint64_t high = (uint64_t)size >> 32, low = (uint64_t)size & 0xFFFFFFFFu;
    // Rebuilds the size from its 32-bit halves: 5368709120 is 1 * 4294967296 + 1073741824.
    return (double)high * 4294967296.0 + (double)low;
}

bool GetFileWriteTime(const char* path, SYSTEMTIME* out, bool local) {
    // Cleared first, so a return before the final conversion leaves zeros in *out.
    memset(out, 0, sizeof *out);
    plat::FileInfo info;
    if (!plat::GetFileInfo(path, &info)) return false;
    FILETIME ft = info.lastWriteTime;
    if (local) {
        FILETIME lt;
        if (!plat::FileTimeToLocalFileTime(&ft, &lt)) return false;
        ft = lt;
    }
    return plat::FileTimeToSystemTime(&ft, out);
}

bool TouchFile(const char* path) {
    // The file's attributes are replaced by normal before its times are set. The result of this
    // call is not checked; the return value speaks for the times alone.
    plat::SetFileAttributes(path, plat::kAttrNormal);
    FILETIME now = plat::GetSystemTimeAsFileTime();
    return plat::SetFileTimes(path, nullptr, &now, &now);
}

void FillVersionStamp(VERSION_STAMP* stamp, const char* name, int32_t value) {
    memset(stamp, 0, sizeof *stamp);
    if (name) {
        size_t n = Utf8CutLength(name, strlen(name), sizeof stamp->name);
        memcpy(stamp->name, name, n);
    }
    SYSTEMTIME st;
    plat::GetLocalTime(&st);
    stamp->date = st.wYear * 10000 + st.wMonth * 100 + st.wDay;
    // Packs the fields as decimal digits, so 14:05:09 becomes 140509 and later times compare
    // greater.
    stamp->time = st.wHour * 10000 + st.wMinute * 100 + st.wSecond;
    stamp->value = value;
}

void GetPlatformVersion(char* name, char* date) {
    if (name) {
        // The name buffer needs 16 bytes, 15 characters and the terminator; the date buffer needs
        // 11.
        memset(name, 0, 16);
        strcpy(name, "Tesmo 3.0.0 RC2");
    }
    if (date) strcpy(date, "2009.05.26");
}

int DrawImageStub(int x, int y) {
    // The hook is loaded once into a local, so clearing it from another thread between the test
    // and the call cannot lead to a null call. Its result is dropped.
    if (auto hook = g_drawImageHook.load()) hook(x, y);
    return 1;
}

void SetDrawImageStubHook(int (*hook)(int x, int y)) { g_drawImageHook.store(hook); }
