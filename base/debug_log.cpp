#include "base/debug_log.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

#include "base/folders.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/time.h"

namespace {

std::mutex& LogMutex() {
    static std::mutex* m = new std::mutex;  // outlives every static destructor
    return *m;
}
// Whether the open file still has its name; under LogMutex.
plat::NameWatch& StreamName() {
    static plat::NameWatch* w = new plat::NameWatch;  // outlives every static destructor
    return *w;
}
int g_firstCall = 1;
FILE* g_debugStream = nullptr;  // kept open between lines; under LogMutex
// The program's path as the open file knows it: when the program moves (tests put it
// in folders of their own) or the log is renamed, the next line opens the file anew
// and starts it fresh, as the first line of a process does.
unsigned g_streamModuleChanges = 0;
FILE* g_traceStream = nullptr;

constexpr size_t kMessageBytes = 10000;
constexpr size_t kPrefixChars = 24;
constexpr size_t kHeldBytes = 64 * 1024;

const char kDefaultLogName[] = "__DEBUG__.txt";
char g_logName[64] = "__DEBUG__.txt";  // under LogMutex; a plain array outlives every user

// The lines this thread holds back (HoldDebugLogLines), and how deep the holds nest.
thread_local std::string t_held;
thread_local int t_holds = 0;

// The next line opens the log anew and starts it fresh. Caller holds LogMutex.
void CloseForNewFile() {
    if (g_debugStream) fclose(g_debugStream);
    g_debugStream = nullptr;
    g_firstCall = 1;
}

std::string DebugLogPath() {
    std::string module;
    if (!plat::GetModuleFileName(&module)) return "";
    std::string name = std::string("\\") + g_logName;
    size_t slash = module.rfind('\\');
    if (slash == std::string::npos) return name;
    return module.substr(0, slash) + name;
}

}  // namespace

int DebugLog(const char* format, ...) {
    char message[kMessageBytes];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(message, sizeof message, format, ap);
    va_end(ap);
    if (n < 0) message[0] = 0;
    CutToCharBoundary(message);

    SYSTEMTIME st;
    plat::GetLocalTime(&st);
    char line[kPrefixChars + kMessageBytes + 40];  // room for any value the prefix fields could take
    int len = snprintf(line, sizeof line - 1, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %s", st.wYear, st.wMonth, st.wDay,
                       st.wHour, st.wMinute, st.wSecond, (long)st.wMilliseconds, message);
    if (len < 0) return 0;
    if ((size_t)len > sizeof line - 2) len = (int)(sizeof line - 2);
    line[len++] = '\n';

    if (t_holds > 0) {
        t_held.append(line, (size_t)len);
        // A long run of lines without a wait goes out in pieces of this size.
        if (t_held.size() >= kHeldBytes) ReleaseDebugLogLines();
        return 0;
    }
    WriteDebugLogText(line, (size_t)len);
    return 0;
}

// Whole lines in one write, so that lines of two threads never mix.
void WriteDebugLogText(const char* text, size_t len) {
    if (len == 0) return;
    std::lock_guard<std::mutex> lock(LogMutex());
    const unsigned moduleChanges = plat::ModulePathChanges();
    if (g_debugStream && moduleChanges != g_streamModuleChanges) CloseForNewFile();
    if (g_debugStream && StreamName().left()) {
        // Removed or moved away meanwhile: the lines from now on go to a file at the
        // name again, added to what is there.
        fclose(g_debugStream);
        g_debugStream = nullptr;
    }
    if (!g_debugStream) {
        // The file beside the program stays open while the program stays: one write a line.
        g_streamModuleChanges = moduleChanges;
        const std::string path = DebugLogPath();
        if (g_firstCall) {
            g_firstCall = 0;
            plat::DeleteFile(path.c_str());
        }
        // Added to at the end, by every process that shares it, and never when the file
        // has another name as well. Not handed to started programs.
        g_debugStream = plat::OpenStream(path.c_str(), "a+e");
        if (!g_debugStream) return;
        StreamName().watch(g_debugStream, path.c_str());
        // No buffer of its own: each text goes out in one write as it is.
        setvbuf(g_debugStream, nullptr, _IONBF, 0);
    }
    fwrite(text, 1, len, g_debugStream);
}

void HoldDebugLogLines(bool hold) {
    if (hold) {
        ++t_holds;
        return;
    }
    if (t_holds > 0) --t_holds;
    if (t_holds == 0) ReleaseDebugLogLines();
}

void ReleaseDebugLogLines() {
    if (t_held.empty()) return;
    std::string text;
    text.swap(t_held);
    WriteDebugLogText(text.data(), text.size());
}

void SetDebugLogFileName(const char* name) {
    std::lock_guard<std::mutex> lock(LogMutex());
    const char* wanted = name && *name ? name : kDefaultLogName;
    if (std::strcmp(wanted, g_logName) != 0) CloseForNewFile();
    CopyUtf8Field(g_logName, wanted);
}

void ResetDebugLogForTesting() {
    std::lock_guard<std::mutex> lock(LogMutex());
    CloseForNewFile();
}

int DebugTraceStub(const char*, ...) { return 0; }
void TraceHookA() {}
void TraceHookB() {}
void TraceHookC() {}
int TraceHookZero() { return 0; }
int TraceHookOne() { return 1; }

FILE* OpenTraceLog() {
    CloseTraceLog();
    // A new file takes the name: one there is never emptied in place.
    g_traceStream = plat::OpenStream(GetHomePath("\\log.txt"), "wt");
    return g_traceStream;
}

void CloseTraceLog() {
    if (g_traceStream) fclose(g_traceStream);
    g_traceStream = nullptr;
}

void TraceLog(const char* format, ...) {
    if (!g_traceStream) return;
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    CutToCharBoundary(buf);
    fputs(buf, g_traceStream);
    fflush(g_traceStream);
}
