#include "base/app_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/debug_log.h"
#include "base/folders.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/time.h"

namespace {

constexpr size_t kMaxText = 1023;

std::mutex& FileMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}
FILE* g_logFile = nullptr;
void (*g_sink)(const char*) = nullptr;
void (*g_clock)(SYSTEMTIME*) = nullptr;

void DebuggerOutput(const char* line) {
    if (g_sink) {
        g_sink(line);
    } else {
        fputs(line, stderr);
    }
}

}  // namespace

void OpenDebugLog() {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (g_logFile) return;
    const char* path = GetHomePath("\\debug_log.txt");
    if (!path || !*path || !isFileExist(path) || plat::IsDirectory(path)) return;
    g_logFile = plat::OpenStream(path, "wt");
}

void CloseDebugLog() {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (g_logFile) fclose(g_logFile);
    g_logFile = nullptr;
}

void OutputDebugText(const char* text) { DebuggerOutput(text ? text : ""); }

namespace {

// The text of one log line: cut to kMaxText bytes on a character boundary.
void FormatLogText(char (&text)[kMaxText + 1], const char* format, va_list ap) {
    memset(text, 0, sizeof text);
    int n = vsnprintf(text, sizeof text, format ? format : "", ap);
    if (n < 0) text[0] = 0;
    CutToCharBoundary(text);
}

}  // namespace

int LogPrint(const char* format, ...) {
    char text[kMaxText + 1];
    va_list ap;
    va_start(ap, format);
    FormatLogText(text, format, ap);
    va_end(ap);

    char line[kMaxText + 2];
    size_t len = strlen(text);
    memcpy(line, text, len + 1);
    if (len == 0 || line[len - 1] != '\n') {
        line[len] = '\n';
        line[len + 1] = 0;
    }
    DebuggerOutput(line);

    std::lock_guard<std::mutex> lock(FileMutex());
    if (!g_logFile) return 0;
    SYSTEMTIME st;
    if (g_clock) {
        g_clock(&st);
    } else {
        plat::GetLocalTime(&st);
    }
    fprintf(g_logFile, "%02d-%02d %02dh %02dm %02ds : ", st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
    fputs(line, g_logFile);
    return fflush(g_logFile);
}

void LogBoth(const char* format, ...) {
    char text[kMaxText + 1];
    va_list ap;
    va_start(ap, format);
    FormatLogText(text, format, ap);
    va_end(ap);
    LogPrint("%s", text);
    DebugLog("%s", text);
}

void SetDebugOutputForTesting(void (*sink)(const char* line)) { g_sink = sink; }
void SetLogClockForTesting(void (*clock)(SYSTEMTIME* now)) { g_clock = clock; }
