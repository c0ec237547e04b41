/*
 * Runs a private dbus-daemon and answers on it under the udisks2 name for the devices of a
 * FakeMounts. The constructor starts the daemon, reads its address from a pipe and lets a thread
 * of its own connect and register in serve(); once that has worked, the platform is pointed at
 * this bus. Calls reach MethodCall and GetProperty on that thread's loop and go on to the member
 * functions, whose state mutex_ shares with the test's thread. The destructor undoes the steps in
 * reverse: platform, loop, connection, daemon.
 */
#include "tests/support/udisks_standin.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/udisks.h"
#include "tests/support/wait.h"

extern char** environ;

namespace tdtest {

namespace {

constexpr char kUdisksName[] = "org.freedesktop.UDisks2";
constexpr char kBlockDevices[] = "/org/freedesktop/UDisks2/block_devices";
// GDBus checks each call against this description before MethodCall sees it, so a new method must
// be declared here with its exact signature.
constexpr char kIntrospection[] =
    "<node>"
    " <interface name='org.freedesktop.UDisks2.Block'>"
    "  <method name='Format'><arg type='s' name='type' direction='in'/>"
    "   <arg type='a{sv}' name='options' direction='in'/></method>"
    "  <property name='IdUUID' type='s' access='read'/>"
    " </interface>"
    " <interface name='org.freedesktop.UDisks2.Filesystem'>"
    "  <method name='Mount'><arg type='a{sv}' name='options' direction='in'/>"
    "   <arg type='s' name='mount_path' direction='out'/></method>"
    "  <method name='Unmount'><arg type='a{sv}' name='options' direction='in'/></method>"
    " </interface>"
    "</node>";

GDBusNodeInfo* Introspection() {
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    return info;
}

// The first line the bus daemon writes (its address), within the bound; "" otherwise.
std::string ReadAddress(int fd) {
    std::string text;
    // One deadline for the whole line: each poll gets only the time still left, so output in small
    // pieces cannot stretch the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (text.find('\n') == std::string::npos) {
        struct pollfd p = {fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || poll(&p, 1, (int)left) <= 0) return "";
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return "";
        text.append(buf, (size_t)n);
    }
    return text.substr(0, text.find('\n'));
}

void MethodCall(GDBusConnection*, const gchar*, const gchar* object, const gchar* iface, const gchar* method,
                GVariant* args, GDBusMethodInvocation* invocation, gpointer self) {
    auto* standIn = static_cast<UdisksStandIn*>(self);
    // The last part of the object path names the device: .../block_devices/sdb gives sdb.
    const std::string path = object, disk = path.substr(path.rfind('/') + 1);
    std::string error, answer;
    bool ok = false;
    if (strcmp(method, "Unmount") == 0) {
        ok = standIn->unmount(disk, &error);
    } else if (strcmp(method, "Format") == 0) {
        const gchar* type = nullptr;
        GVariant* options = nullptr;
        // type is borrowed from args, but options is a new reference. label will point into
        // options, so options is released only after format() returns.
        g_variant_get(args, "(&s@a{sv})", &type, &options);
        const gchar* label = "";
        g_variant_lookup(options, "label", "&s", &label);
        ok = standIn->format(disk, type, label, &error);
        g_variant_unref(options);
    } else if (strcmp(method, "Mount") == 0) {
        ok = standIn->mount(disk, &answer, &error);
        // Mount alone has a result to send, so it answers here; a refused Mount goes on to the
        // error reply. An invocation is answered exactly once.
        if (ok) {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", answer.c_str()));
            return;
        }
    } else {
        error = std::string("no method ") + iface + "." + method;
    }
    if (ok)
        g_dbus_method_invocation_return_value(invocation, nullptr);
    else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.UDisks2.Error.Failed", error.c_str());
}

// A disk with no UUID set reads as an empty string, not as an error; a null return must come with
// the error set.
GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar* object, const gchar*, const gchar* name,
                      GError** error, gpointer self) {
    auto* standIn = static_cast<UdisksStandIn*>(self);
    const std::string path = object, disk = path.substr(path.rfind('/') + 1);
    if (strcmp(name, "IdUUID") != 0) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }
    return g_variant_new_string(standIn->uuidOf(disk).c_str());
}

const GDBusInterfaceVTable kVTable = {MethodCall, GetProperty, nullptr, {nullptr}};

// Lists no children: the flag serve() passes lets calls through to unlisted nodes, so a device
// needs no registration. GDBus frees the list, hence the allocation.
gchar** Enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer) {
    return g_new0(gchar*, 1);
}

// Each device node gets both interfaces, the block_devices path itself (null node) none. GDBus
// frees the array and drops its references, so each entry takes one.
GDBusInterfaceInfo** Introspect(GDBusConnection*, const gchar*, const gchar*, const gchar* node, gpointer) {
    if (!node) return nullptr;
    GPtrArray* out = g_ptr_array_new();
    for (GDBusInterfaceInfo** i = Introspection()->interfaces; *i; ++i) g_ptr_array_add(out, g_dbus_interface_info_ref(*i));
    g_ptr_array_add(out, nullptr);
    return (GDBusInterfaceInfo**)g_ptr_array_free(out, FALSE);
}

const GDBusInterfaceVTable* Dispatch(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* node,
                                     gpointer* userData, gpointer self) {
    if (!node) return nullptr;
    *userData = self;
    return &kVTable;
}

const GDBusSubtreeVTable kSubtree = {Enumerate, Introspect, Dispatch, {nullptr}};

}  // namespace

// A step that fails sets error_ and leaves ready_ false; the destructor then takes down only what
// was started. mounts is not owned and must outlive this object.
UdisksStandIn::UdisksStandIn(FakeMounts* mounts) : mounts_(mounts) {
    // With unix:dir the daemon picks the socket's name, so the address is known only once printed.
    // The own rule lets serve() take the udisks2 name.
    WriteHostFile(dir_.sub("bus.conf"), "<busconfig><type>session</type><listen>unix:dir=" + dir_.path() +
                                            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                            "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // A named string, because argv keeps a pointer into it until the spawn. --nofork keeps pid the
    // daemon's own, which the destructor signals.
    const std::string config = "--config-file=" + dir_.sub("bus.conf");
    // The daemon without its complaint about a descriptor limit it may not raise.
    char* argv[] = {(char*)TD_TEST_QUIET_DBUS_DAEMON, (char*)config.c_str(), (char*)"--nofork",
                    (char*)"--print-address=1", nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, TD_TEST_QUIET_DBUS_DAEMON, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this copy of the writing end is open, ReadAddress cannot see the pipe end if the
    // daemon exits early.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        error_ = "dbus-daemon cannot be started";
        return;
    }
    daemon_ = pid;
    const std::string address = ReadAddress(out[0]);
    close(out[0]);
    if (address.empty()) {
        error_ = "dbus-daemon gave no address";
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool up = false;
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([&, address] {
        // GDBus delivers calls to the context that is the thread's default at registration, so
        // this must come before serve().
        g_main_context_push_thread_default(context_);
        serve(address);
        {
            std::lock_guard<std::mutex> lock(m);
            // Set after a failed serve() too, or the constructor would wait forever.
            up = true;
        }
        cv.notify_all();
        if (ready_) g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return up; });
    if (ready_) plat::SetUdisksBusForTesting(address);
}

void UdisksStandIn::serve(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) {
        error_ = std::string("no connection: ") + (error ? error->message : "?");
        if (error) g_error_free(error);
        return;
    }
    // The objects come before the name, so a client that sees the name finds them answering.
    if (!g_dbus_connection_register_subtree(bus_, kBlockDevices, &kSubtree,
                                            G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, this, nullptr,
                                            &error)) {
        error_ = std::string("no objects: ") + (error ? error->message : "?");
        if (error) g_error_free(error);
        return;
    }
    GVariant* owned = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", kUdisksName, 0u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kEventWaitMs, nullptr, &error);
    if (!owned) {
        error_ = std::string("no name: ") + (error ? error->message : "?");
        if (error) g_error_free(error);
        return;
    }
    guint32 reply = 0;
    g_variant_get(owned, "(u)", &reply);
    g_variant_unref(owned);
    // The bus replies 1 to the new primary owner. With flags 0 a name already held could also
    // queue this connection, which counts as failure here.
    if (reply != 1) {
        error_ = "the name is taken";
        return;
    }
    ready_ = true;
}

UdisksStandIn::~UdisksStandIn() {
    // Done first, so the platform stops asking a bus that is about to go; it is not sent back to
    // the system's.
    if (ready_) plat::SetUdisksBusForTesting("unix:path=/nonexistent/td-tests-have-no-udisks");
    if (thread_.joinable()) {
        // Queued on the context, the quit runs inside the loop. Called directly, it would be lost
        // if the thread had reported ready but not yet entered g_main_loop_run.
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
    }
    if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        int status = 0;
        // Reaps the daemon, and lets it end before the members, dir_ among them, are destroyed.
        waitpid(daemon_, &status, 0);
    }
}

void UdisksStandIn::setUuid(const std::string& disk, const std::string& uuid) {
    std::lock_guard<std::mutex> lock(mutex_);
    uuids_[disk] = uuid;
}

std::string UdisksStandIn::uuidOf(const std::string& disk) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = uuids_.find(disk);
    return it == uuids_.end() ? std::string() : it->second;
}

void UdisksStandIn::DuringFormat(std::function<void(const std::string& disk)> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    duringFormat_ = std::move(hook);
}

std::vector<std::string> UdisksStandIn::calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool UdisksStandIn::unmount(const std::string& disk, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the check, so calls() shows refused calls as well.
    calls_.push_back("Unmount " + disk);
    const std::string point = mounts_->pointOf(disk);
    if (point.empty()) {
        *error = disk + " is not mounted";
        return false;
    }
    // format() needs the folder after the mount is gone.
    lastPoint_[disk] = point;
    mounts_->unmount(disk);
    return true;
}

bool UdisksStandIn::format(const std::string& disk, const std::string& type, const std::string& label,
                           std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Format " + disk + " " + type + " label=" + label);
    if (!mounts_->pointOf(disk).empty()) {
        *error = disk + " is mounted";
        return false;
    }
    // The file system that was there goes with everything on it.
    namespace fs = std::filesystem;
    std::error_code ignored;
    const std::string point = lastPoint_[disk];
    // Only a disk unmounted through this object has a folder here; for others nothing is deleted.
    // The folder itself stays, just its contents go. A missing folder gives an empty range.
    if (!point.empty())
        for (const auto& e : fs::directory_iterator(point, ignored)) fs::remove_all(e.path(), ignored);
    char uuid[16];
    // One counter for all disks: the first format gives F0F0-0001, the tenth F0F0-000A.
    snprintf(uuid, sizeof uuid, "F0F0-%04X", ++formats_);
    uuids_[disk] = uuid;
    // Runs with mutex_ held, so the hook must not call setUuid, uuidOf, calls or DuringFormat on
    // this object: the mutex is not recursive.
    if (duringFormat_) duringFormat_(disk);
    return true;
}

bool UdisksStandIn::mount(const std::string& disk, std::string* path, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!mounts_->pointOf(disk).empty()) {
        *error = disk + " is mounted already";
        calls_.push_back("Mount " + disk);
        return false;
    }
    // Without a label, udisks2 names the folder by the file system's UUID.
    const std::string uuid = uuids_[disk];
    *path = mounts_->mount(disk, uuid, uuid);
    // Recorded only now because the entry includes the folder; a refused Mount is recorded above
    // without one, as "Mount sdb".
    calls_.push_back("Mount " + disk + " " + *path);
    return true;
}

}  // namespace tdtest
