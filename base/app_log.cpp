#include "base/app_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/folders.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/time.h"

namespace {

constexpr size_t kMaxText = 1023;
constexpr size_t kHeldLines = 1000;   // a batch writes at the latest after this many

std::mutex& FileMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}
FILE* g_logFile = nullptr;
void (*g_sink)(const char*) = nullptr;
void (*g_clock)(SYSTEMTIME*) = nullptr;

// What a LogBatch holds on this thread: the debugger output's pieces, in order, and
// the application log's lines with their time prefix.
struct HeldLines {
    int depth = 0;
    std::vector<std::string> output;
    std::string file;
};
thread_local HeldLines t_held;

void WriteHeld();

void DebuggerOutput(const char* line) {
    if (t_held.depth > 0) {
        t_held.output.emplace_back(line);
        // A long run of lines without a wait goes out in pieces.
        if (t_held.output.size() >= kHeldLines) WriteHeld();
    } else if (g_sink) {
        g_sink(line);
    } else {
        fputs(line, stderr);
    }
}

// Writes what this thread held: each log in one write.
void WriteHeld() {
    if (!t_held.output.empty()) {
        std::vector<std::string> pieces;
        pieces.swap(t_held.output);
        if (g_sink) {
            for (const std::string& p : pieces) g_sink(p.c_str());
        } else {
            std::string all;
            for (const std::string& p : pieces) all += p;
            fwrite(all.data(), 1, all.size(), stderr);
        }
    }
    if (!t_held.file.empty()) {
        std::string text;
        text.swap(t_held.file);
        std::lock_guard<std::mutex> lock(FileMutex());
        if (g_logFile) {
            fwrite(text.data(), 1, text.size(), g_logFile);
            fflush(g_logFile);
        }
    }
    ReleaseDebugLogLines();
}

}  // namespace

void OpenDebugLog() {
    std::lock_guard<std::mutex> lock(FileMutex());
    if (g_logFile) return;
    const char* home = GetHomePath("\\debug_log.txt");
    if (!home || !*home) return;
    const std::string path = home;
    // A plain file opens the log; a folder does not, nor a link, whose file is not ours.
    const DWORD attributes = plat::GetFileAttributes(path.c_str());
    if (attributes == plat::kInvalidAttributes || (attributes & (plat::kAttrDirectory | plat::kAttrReparsePoint)))
        return;
    // Emptied by a new file taking the name, never by cutting the old one in place: a
    // hard link planted there keeps its other file's bytes.
    g_logFile = plat::OpenStream(path.c_str(), "wt");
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

    std::unique_lock<std::mutex> lock(FileMutex());
    if (!g_logFile) return 0;
    SYSTEMTIME st;
    if (g_clock) {
        g_clock(&st);
    } else {
        plat::GetLocalTime(&st);
    }
    char prefix[64];
    snprintf(prefix, sizeof prefix, "%02d-%02d %02dh %02dm %02ds : ", st.wMonth, st.wDay, st.wHour, st.wMinute,
             st.wSecond);
    if (t_held.depth > 0) {
        t_held.file += prefix;
        t_held.file += line;
        if (t_held.file.size() >= kHeldLines * 64) {
            lock.unlock();
            WriteHeld();
        }
        // Held, the line is flushed with the batch's write: 0, as a flush that went well
        // answers. A failed write then shows where the batch is written, not here.
        return 0;
    }
    fputs(prefix, g_logFile);
    fputs(line, g_logFile);
    return fflush(g_logFile);
}

LogBatch::LogBatch() {
    ++t_held.depth;
    HoldDebugLogLines(true);
}

LogBatch::~LogBatch() {
    if (t_held.depth > 0) --t_held.depth;
    HoldDebugLogLines(false);
    if (t_held.depth == 0) WriteHeld();
}

void FlushLogBatch() {
    if (t_held.depth > 0) WriteHeld();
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
