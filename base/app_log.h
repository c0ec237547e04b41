#pragma once
// The application log: every line goes to the debugger output (stderr here), and
// into "debug_log.txt" beside the program when that file existed at start-up.

#include "platform/types.h"

// Opens (and empties) the home folder's debug_log.txt when it exists; never creates it.
void OpenDebugLog();
void CloseDebugLog();
// printf-style; the text is cut to 1023 bytes (on a character boundary) and gets a
// line end when it has none. Safe from any thread. Returns the flush's result, or 0
// when no file is open.
int LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text as it is to the debugger output only (no log file, no line end added).
void OutputDebugText(const char* text);
// One line into the application log and into the debug log (base/debug_log.h).
void LogBoth(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lines of the calling thread gathered and written together. While a LogBatch lives,
// LogPrint, LogBoth, OutputDebugText and DebugLog of this thread keep their lines
// (formatted and time-stamped as they come, in order) in memory; FlushLogBatch, and
// the end of the outermost batch, write them out in one write per log. A batch is
// flushed before anything that may wait or end the process (a request, reading a
// file, a box, a save), so that every line is on its way to disk before the program
// does what it tells of. Batches nest.
class LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;
};
// Writes what the calling thread's batch holds; nothing when no batch lives.
void FlushLogBatch();

// Tests: where the debugger output goes (NULL: stderr) and the clock of the prefix
// (NULL: local time).
void SetDebugOutputForTesting(void (*sink)(const char* line));
void SetLogClockForTesting(void (*clock)(SYSTEMTIME* now));
