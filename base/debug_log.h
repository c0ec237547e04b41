#pragma once
// The always-on debug log "__DEBUG__.txt" beside the program, and the trace hooks.
// Never hand it a secret (access token, password).
#include <cstddef>
#include <cstdio>

// Appends one time-stamped line; the first call of a process starts a fresh file,
// which then stays open (the program's folder is fixed for the process; a test that
// moves the program, or a new file name, opens a fresh file there). A file removed or
// moved away meanwhile is given up: the next line goes to the name again, added to a
// file there that has no other name. Safe from any thread: each line goes out whole.
// Returns 0.
int DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines held back on this thread (see LogBatch in base/app_log.h): while held, the
// thread's DebugLog lines gather in memory, formatted and time-stamped as they come.
// HoldDebugLogLines(false) ends one hold; the last one writes what was held, in one write;
// ReleaseDebugLogLines writes it and holds on.
void HoldDebugLogLines(bool hold);
void ReleaseDebugLogLines();
// Internal: text of whole lines into the log in one write.
void WriteDebugLogText(const char* text, size_t len);

// The file name of the debug log beside the program ("__DEBUG__.txt" unless set). A
// program that shares the folder with the updater sets its own before its first line.
void SetDebugLogFileName(const char* name);

// Trace hooks that record nothing.
int DebugTraceStub(const char* format, ...) __attribute__((format(printf, 1, 2)));
void TraceHookA();
void TraceHookB();
void TraceHookC();
int TraceHookZero();
int TraceHookOne();

// The trace log "log.txt" in the home folder: a new file at each open (never one
// emptied in place), one thread only.
FILE* OpenTraceLog();
void CloseTraceLog();
void TraceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests: the next DebugLog call behaves as the first of a process again (and looks
// up the program's folder anew).
void ResetDebugLogForTesting();
