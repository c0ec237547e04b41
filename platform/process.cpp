#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/sealed_copy.h"
#include "platform/time.h"

extern char** environ;

namespace plat {

namespace {

bool IsWindowsForm(const std::string& s) {
    return (s.size() >= 2 && s[1] == ':') || s.find('\\') != std::string::npos;
}

// The started program sees its host path as its name (argv[0], what ps shows): the
// Windows form is ours alone. The other arguments go as given.
bool WithHostName(const std::vector<std::string>& argv, std::vector<std::string>* out) {
    *out = argv;
    if (!IsWindowsForm(argv[0])) return true;
    return ToHostPath(argv[0].c_str(), &(*out)[0]);
}

int Spawn(const std::string& program, const std::vector<std::string>& argv, bool searchPath) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    int r = posix_spawn_file_actions_init(&actions);
    if (r != 0) {
        SetLastError(ErrorFromErrno(r));
        return -1;
    }
    // The new program gets the standard streams and nothing else of ours.
    r = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    if (r == 0) {
        r = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, args.data(), environ)
                       : posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        SetLastError(ErrorFromErrno(r));
        return -1;
    }
    return (int)pid;
}

// In a forked child: closes every descriptor from 3 on except `keepA` and `keepB`
// (-1: none). Only async-signal-safe calls; `openMax` was looked up before the fork.
void CloseAllBut(int keepA, int keepB, long openMax) {
    int low = keepA < keepB ? keepA : keepB, high = keepA < keepB ? keepB : keepA;
    int keep[2] = {low, high};
    unsigned from = 3;
    for (int k : keep) {
        if (k < (int)from) continue;
        if ((unsigned)k > from && close_range(from, (unsigned)k - 1, 0) != 0) {
            for (int fd = (int)from; fd < k; ++fd) close(fd);
        }
        from = (unsigned)k + 1;
    }
    if (close_range(from, ~0U, 0) != 0) {
        for (long fd = from; fd < openMax; ++fd) close((int)fd);
    }
}

// Starts the program open at `programFd` (a file or a memory copy) by its descriptor.
int StartFromDescriptor(int programFd, const std::vector<std::string>& argv) {
    std::vector<std::string> hostArgv;
    if (!WithHostName(argv, &hostArgv)) return -1;
    std::vector<char*> args;
    for (const auto& a : hostArgv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A script's interpreter reads it through /dev/fd: that one descriptor stays open
    // for it. A program file needs none once it runs.
    char head[2] = {0, 0};
    const bool script = pread(programFd, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
    long openMax = sysconf(_SC_OPEN_MAX);
    if (openMax < 0 || openMax > 1 << 20) openMax = 1 << 20;
    // The child reports a failed start through the pipe; a start closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return -1;
    }
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(report[0]);
        close(report[1]);
        SetLastError(ErrorFromErrno(e));
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        CloseAllBut(programFd, report[1], openMax);
        fcntl(programFd, F_SETFD, script ? 0 : FD_CLOEXEC);
        fexecve(programFd, args.data(), environ);
        int e = errno;
        ssize_t w = write(report[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == (ssize_t)sizeof childError) {
        waitpid(pid, nullptr, 0);
        SetLastError(ErrorFromErrno(childError));
        return -1;
    }
    return (int)pid;
}

}  // namespace

int StartProcess(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        SetLastError(kErrInvalidParameter);
        return -1;
    }
    std::vector<std::string> hostArgv;
    if (!WithHostName(argv, &hostArgv)) return -1;
    // Only a bare name is looked up in PATH.
    bool bareName = !IsWindowsForm(argv[0]) && argv[0].find('/') == std::string::npos;
    return Spawn(hostArgv[0], hostArgv, bareName);
}

int StartProcessFromFile(const File& file, const std::vector<std::string>& argv) {
    if (!file.isOpen() || argv.empty() || argv[0].empty()) {
        SetLastError(kErrInvalidParameter);
        return -1;
    }
    return StartFromDescriptor(file.fd(), argv);
}

int StartProcessFromCopy(const SealedCopy& copy, const std::vector<std::string>& argv) {
    // Only a copy sealed for good is run: its bytes are the ones checked.
    if (!copy.isOpen() || !copy.finished() || argv.empty() || argv[0].empty()) {
        SetLastError(kErrInvalidParameter);
        return -1;
    }
    return StartFromDescriptor(copy.fd(), argv);
}

bool WaitProcess(int pid, DWORD ms, int* exitCode) {
    if (pid <= 0) return false;
    uint64_t start = GetTickCount64();
    for (;;) {
        int status = 0;
        pid_t r = waitpid((pid_t)pid, &status, WNOHANG);
        if (r == (pid_t)pid) {
            if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (r < 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (ms != 0xFFFFFFFF && GetTickCount64() - start >= ms) {
            SetLastError(kErrTimeout);
            return false;
        }
        struct timespec ts = {0, 5 * 1000000};
        nanosleep(&ts, nullptr);
    }
}

namespace {
bool (*g_urlOpener)(const std::string&) = nullptr;
}  // namespace

void SetUrlOpenerForTesting(bool (*opener)(const std::string& url)) { g_urlOpener = opener; }

bool OpenUrl(const std::string& url) {
    bool web = url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
    for (unsigned char c : url) web = web && c > 0x20 && c != 0x7F;
    if (!web) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    if (g_urlOpener) return g_urlOpener(url);
    int pid = Spawn("xdg-open", {"xdg-open", url}, true);
    if (pid < 0) return false;
    std::thread([pid] { waitpid((pid_t)pid, nullptr, 0); }).detach();
    return true;
}

std::string GetEnv(const char* name) { return GetEnvText(name); }

}  // namespace plat
