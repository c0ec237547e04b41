/*
 * Keeps one process-wide record behind a mutex, passed in and out by value so callers read their
 * own copy without the lock, and formats log lines independently of it.
 */
#include "transfer/legacy_context.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"

namespace {

std::mutex g_mutex;
LEGACY_CONTEXT g_context{};

// `src` needs N readable bytes, because all N are copied however short its text is.
template <size_t N>
void CopyField(char (&dst)[N], const char* src) {
    char copy[N];
    std::memcpy(copy, src, N);
    copy[N - 1] = 0;   // a record the caller left unterminated
    CopyUtf8Field(dst, copy);
}

}  // namespace

void SetLegacyContext(const LEGACY_CONTEXT& context) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Carries over the flag, the hooks and the list pointer; the list itself is not copied.
    LEGACY_CONTEXT c = context;
    CopyField(c.tblRoot, context.tblRoot);
    CopyField(c.installRoot, context.installRoot);
    CopyField(c.downloadRoot, context.downloadRoot);
    CopyField(c.carFolder, context.carFolder);
    g_context = c;
}

LEGACY_CONTEXT GetLegacyContext() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_context;
}

void ResetLegacyContext() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_context = LEGACY_CONTEXT{};
}

int LegacyLog(bool alsoDebugLog, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf keeps at most 1023 bytes, which can split a multi-byte character.
    CutToCharBoundary(line);
    // Passed as an argument, so a '%' in a logged path is not read as a format.
    LogPrint("%s", line);
    if (alsoDebugLog) DebugLog("%s", line);
    return 0;
}
