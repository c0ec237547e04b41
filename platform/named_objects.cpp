/*
 * Lets one user's processes find each other through files in a private folder: a locked file
 * stands for a single instance, and a datagram socket per process carries four-byte messages. A
 * listener binds a socket named after its name and pid and reads it on a thread; a sender scans
 * the folder for that name, so the directory itself is the registry. Processes meet only when they
 * arrive at the same folder, which the environment can change.
 */
#include "platform/named_objects.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/internal.h"

namespace plat {

namespace {

// The name becomes part of a file name, so slashes and dots are out: it cannot lead out of the
// folder, and the first dot ends it. A search for "app." thus cannot find "app-2.77.sock".
bool SafeName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name)
        if (!(isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

// A folder we own, that no one else can write into.
bool OwnedPrivateFolder(const std::string& dir) {
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link fails even when it points to a good
    // folder. Mode 0700 passes; 0750 fails, since 0750 & 0077 is 0050.
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0077) == 0;
}

std::string SocketPath(const std::string& name, long pid) {
    return NamedObjectFolder() + "/" + name + "." + std::to_string(pid) + ".sock";
}

bool FillAddress(const std::string& path, struct sockaddr_un* addr) {
    // The ending zero must fit too: with the 108 bytes Linux gives sun_path, a path of 107
    // characters passes and one of 108 is refused.
    if (path.size() >= sizeof addr->sun_path) return false;
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// A killed process leaves its socket behind: at each start the sockets no process
// listens on any more (the kernel refuses them) are removed.
void RemoveDeadSockets(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (probe < 0 || n.size() < 6 || n.compare(n.size() - 5, 5, ".sock") != 0) continue;
        std::string path = dir + "/" + n;
        struct stat st;
        struct sockaddr_un addr;
        if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || !FillAddress(path, &addr)) continue;
        // A datagram socket can be connected again and again, so one probe serves the whole
        // folder. Only a refusal counts as nobody listening; after other errors the file stays.
        if (connect(probe, (struct sockaddr*)&addr, sizeof addr) != 0 && errno == ECONNREFUSED) unlink(path.c_str());
    }
    if (probe >= 0) close(probe);
    closedir(d);
}

}  // namespace

#ifdef TD_TEST_HOOKS
std::string g_tempRoot = "/tmp";
void SetNamedObjectTempRootForTesting(const std::string& folder) { g_tempRoot = folder.empty() ? "/tmp" : folder; }
#else
const std::string g_tempRoot = "/tmp";
#endif

std::string NamedObjectFolder(std::string* why) {
    if (why) why->clear();
    std::string runtime = GetEnvText("XDG_RUNTIME_DIR");
    if (!runtime.empty() && OwnedPrivateFolder(runtime)) {
        std::string dir = runtime + "/TollivaneDunmere";
        // The result is ignored because the folder may exist already; the check after it decides.
        mkdir(dir.c_str(), 0700);
        if (OwnedPrivateFolder(dir)) return dir;
    }
    std::string dir = g_tempRoot + "/TollivaneDunmere-" + std::to_string((long)getuid());
    mkdir(dir.c_str(), 0700);
    if (OwnedPrivateFolder(dir)) return dir;
    // Somebody else made it first (or opened it to others): never used.
    if (why) *why = dir + " is not a private folder of this user";
    return "";
}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::acquire(const std::string& name) {
    release();
    std::string dir = NamedObjectFolder();
    if (dir.empty() || !SafeName(name)) return false;
    std::string path = dir + "/" + name + ".lock";
    // O_CLOEXEC matters here: a started program that inherited the descriptor would keep the lock
    // held after this process let go.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    // The file stays: if it were removed, one process could hold the old file locked while another
    // locks a new one of the same name.
    if (fd_ >= 0) close(fd_);  // closing drops the lock
    fd_ = -1;
}

// Shared by the listener and its thread, so that it outlives a stop made from the callback.
struct MessageListener::State {
    int sock = -1;
    int wake[2] = {-1, -1};
    std::string path;
    std::thread thread;
};

MessageListener::MessageListener() = default;
MessageListener::~MessageListener() { stop(); }

bool MessageListener::start(const std::string& name, std::function<void(uint32_t)> onMessage) {
    stop();
    if (!SafeName(name) || NamedObjectFolder().empty()) return false;
    RemoveDeadSockets(NamedObjectFolder());
    auto s = std::make_shared<State>();
    s->path = SocketPath(name, (long)getpid());
    struct sockaddr_un addr;
    if (!FillAddress(s->path, &addr)) return false;
    s->sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s->sock < 0) return false;
    // bind fails on a path that exists, and a process that once had the same pid may have left
    // one.
    unlink(s->path.c_str());
    if (bind(s->sock, (struct sockaddr*)&addr, sizeof addr) != 0 || pipe2(s->wake, O_CLOEXEC) != 0) {
        close(s->sock);
        return false;
    }
    s->thread = std::thread([s, onMessage] {
        for (;;) {
            struct pollfd fds[2] = {{s->sock, POLLIN, 0}, {s->wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The wake pipe is looked at first, so a stop wins over messages still queued.
            if (fds[1].revents) return;
            uint8_t buf[4];
            ssize_t n = recv(s->sock, buf, sizeof buf, 0);
            // A shorter datagram is ignored; of a longer one recv keeps the first four bytes.
            if (n == 4 && onMessage) {
                uint32_t v = (uint32_t)buf[0] | (uint32_t)buf[1] << 8 | (uint32_t)buf[2] << 16 | (uint32_t)buf[3] << 24;
                onMessage(v);
            }
        }
    });
    state_ = s;
    return true;
}

void MessageListener::stop() {
    if (!state_) return;
    auto s = state_;
    state_.reset();
    // The byte ends the poll, which has no timeout; without it the join below could wait for ever.
    if (write(s->wake[1], "x", 1) < 0) {
    }
    if (s->thread.joinable()) {
        if (s->thread.get_id() == std::this_thread::get_id())
            s->thread.detach();  // stopped from its own callback
        else
            s->thread.join();
    }
    close(s->sock);
    close(s->wake[0]);
    close(s->wake[1]);
    unlink(s->path.c_str());
}

int SendToListeners(const std::string& name, uint32_t value) {
    std::string dir = NamedObjectFolder();
    if (dir.empty() || !SafeName(name)) return 0;
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    // Taken before the first send, so that the scan and the waiting share one bound: after a scan
    // of 300 ms, at most 700 are left to wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListenerSendBoundMs);
    std::string prefix = name + ".", own = name + "." + std::to_string((long)getpid()) + ".sock";
    int reached = 0;
    // Low byte first, whatever the machine's order: 0x01020304 goes out as 04 03 02 01, and the
    // listener puts it together the same way.
    const uint8_t msg[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    // A listener that does not read (a stopped process, a full queue) would hold a
    // blocking send for ever: each goes on a socket of its own, connected to its
    // listener, that never blocks; those that find the queue full wait together for
    // room, up to the bound.
    std::vector<int> waiting;
    while (struct dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.compare(0, prefix.size(), prefix) != 0 || n == own || n.size() < 5 ||
            n.compare(n.size() - 5, 5, ".sock") != 0)
            continue;
        std::string path = dir + "/" + n;
        struct sockaddr_un addr;
        if (!FillAddress(path, &addr)) continue;
        int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (sock < 0) continue;
        if (connect(sock, (struct sockaddr*)&addr, sizeof addr) != 0) {
            if (errno == ECONNREFUSED || errno == ENOENT) unlink(path.c_str());  // its process is gone
            close(sock);
            continue;
        }
        const ssize_t sent = send(sock, msg, sizeof msg, MSG_NOSIGNAL);
        if (sent == (ssize_t)sizeof msg) {
            ++reached;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waiting.push_back(sock);
            continue;
        }
        close(sock);
    }
    closedir(d);
    while (!waiting.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        std::vector<struct pollfd> fds;
        for (int sock : waiting) fds.push_back({sock, POLLOUT, 0});
        const int ready = poll(fds.data(), fds.size(), (int)left.count());
        if (ready < 0 && errno != EINTR) break;
        std::vector<int> still;
        for (const struct pollfd& p : fds) {
            if (!p.revents) {
                still.push_back(p.fd);
                continue;
            }
            // revents is also set for an error or hang-up; the send then fails with another error
            // and the socket is closed uncounted.
            const ssize_t sent = send(p.fd, msg, sizeof msg, MSG_NOSIGNAL);
            if (sent == (ssize_t)sizeof msg) ++reached;
            // Another sender may have taken the room first: back to waiting.
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                still.push_back(p.fd);
                continue;
            }
            close(p.fd);
        }
        waiting.swap(still);
    }
    // Past the bound: those listeners are not reached.
    for (int sock : waiting) close(sock);
    return reached;
}

}  // namespace plat
