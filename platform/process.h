#pragma once
// Starting programs (always with an argument vector, never through a shell).
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/types.h"

namespace plat {

class SealedCopy;

// Every start hands the new program the standard streams (0, 1, 2) and nothing else of
// ours: whatever else is open here (connections, a library's socket pairs, files) is
// closed in it, whether or not it was opened close-on-exec.
//
// argv[0] is the program: a Windows-form path, or a bare name looked up in PATH. A
// Windows-form argv[0] reaches the program as its host path (its name in ps); the
// other arguments go as given. Returns the process id, or -1 with the last error set.
int StartProcess(const std::vector<std::string>& argv);
// Starts exactly the file open in `file`, whatever its path names by now. `file` must
// be open for reading only (a file open for writing cannot be run). argv[0] as for
// StartProcess. A script keeps one descriptor of its own file, for its interpreter.
int StartProcessFromFile(const File& file, const std::vector<std::string>& argv);
// Starts the finished sealed copy (sealed_copy.h): the bytes that were checked in it
// are the bytes that run, whatever happens to the file they came from.
int StartProcessFromCopy(const SealedCopy& copy, const std::vector<std::string>& argv);
// Waits at most `ms` for the process. True when it ended; its exit code goes to
// *exitCode (128 + signal when killed).
bool WaitProcess(int pid, DWORD ms, int* exitCode);
// Hands an http:// or https:// address to the desktop's handler. Anything else fails.
bool OpenUrl(const std::string& url);
// Tests: an accepted address goes to `opener` instead of the desktop (null restores it).
void SetUrlOpenerForTesting(bool (*opener)(const std::string& url));

// The value of an environment variable, or "" when unset.
std::string GetEnv(const char* name);

}  // namespace plat
