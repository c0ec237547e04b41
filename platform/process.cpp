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
#include "platform/time.h"

extern char** environ;

namespace plat {

namespace {

bool IsWindowsForm(const std::string& s) {
    return (s.size() >= 2 && s[1] == ':') || s.find('\\') != std::string::npos;
}

int Spawn(const std::string& program, const std::vector<std::string>& argv, bool searchPath) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int r = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, args.data(), environ)
                       : posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
    if (r != 0) {
        SetLastError(ErrorFromErrno(r));
        return -1;
    }
    return (int)pid;
}

// The started program sees its host path as its name (argv[0], what ps shows): the
// Windows form is ours alone. The other arguments go as given.
bool WithHostName(const std::vector<std::string>& argv, std::vector<std::string>* out) {
    *out = argv;
    if (!IsWindowsForm(argv[0])) return true;
    return ToHostPath(argv[0].c_str(), &(*out)[0]);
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
    std::vector<std::string> hostArgv;
    if (!WithHostName(argv, &hostArgv)) return -1;
    std::vector<char*> args;
    for (const auto& a : hostArgv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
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
        // A copy without close-on-exec, so that an interpreter can read a script
        // through it. Only async-signal-safe calls from here on.
        int fd = dup(file.fd());
        if (fd >= 0) fexecve(fd, args.data(), environ);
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
