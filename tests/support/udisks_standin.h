#pragma once
// A stand-in for udisks2 on a message bus of the test's own (a private dbus-daemon),
// acting on the devices of a FakeMounts: each device's file system has a UUID (IdUUID);
// Unmount takes its mount away, Format empties the folder it was mounted at and gives
// it a new UUID, and Mount mounts it again at a folder named by that UUID, as udisks2
// names the folder of a file system without a label, answering that folder. While it
// lives the platform asks it in place of the system's udisks2.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_mounts.h"
#include "tests/support/temp_dir.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace tdtest {

class UdisksStandIn {
public:
    explicit UdisksStandIn(FakeMounts* mounts);
    ~UdisksStandIn();
    UdisksStandIn(const UdisksStandIn&) = delete;
    UdisksStandIn& operator=(const UdisksStandIn&) = delete;

    // The bus is up and the stand-in answers on it; else why not.
    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    // The file system's UUID of /dev/<disk> (mounted or not).
    void setUuid(const std::string& disk, const std::string& uuid);
    std::string uuidOf(const std::string& disk);
    // Runs in each Format, once the device's file system is gone and before the answer
    // (on the stand-in's thread): what happens meanwhile, as another stick mounted.
    void DuringFormat(std::function<void(const std::string& disk)> hook);
    // The calls it took, in order: "Unmount sdb", "Format sdb vfat label=NAVI",
    // "Mount sdb /tmp/.../media/F0F0-0001".
    std::vector<std::string> calls();

    // The method calls, on the stand-in's own thread (public for its dispatch table).
    bool unmount(const std::string& disk, std::string* error);
    bool format(const std::string& disk, const std::string& type, const std::string& label, std::string* error);
    bool mount(const std::string& disk, std::string* path, std::string* error);

private:
    void serve(const std::string& address);

    FakeMounts* mounts_;
    RuntimeDir dir_;   // the bus socket lies in it: a short path whatever the temporary folder
    int daemon_ = -1;   // the bus daemon's pid
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    std::atomic<bool> ready_{false};
    std::string error_;
    std::mutex mutex_;
    std::map<std::string, std::string> uuids_;      // disk -> UUID
    std::map<std::string, std::string> lastPoint_;  // disk -> the folder it was mounted at
    std::vector<std::string> calls_;
    std::function<void(const std::string&)> duringFormat_;
    int formats_ = 0;
};

}  // namespace tdtest
