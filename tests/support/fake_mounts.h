#pragma once
// Removable devices mounted as the desktop mounts them, without a real device: a
// sysfs tree of USB disks, a mount list in the form of /proc/self/mountinfo, the
// udev links of /dev/disk/by-uuid, and a folder per mount standing for the file
// system. While it lives the platform reads these instead of the system's, the volume
// table file is off (the volumes are the mounted ones) and udisks2 is not asked,
// unless a test names a bus of its own for it.
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_dir.h"

namespace tdtest {

class FakeMounts {
public:
    FakeMounts();
    ~FakeMounts();
    FakeMounts(const FakeMounts&) = delete;
    FakeMounts& operator=(const FakeMounts&) = delete;

    // A USB stick or card reader: the block device /dev/<disk>.
    void addDisk(const std::string& disk);
    // The host folder of a mount point media/<name> (made when missing).
    std::string point(const std::string& name) const;
    // Mounts the file system of /dev/<disk> whose UUID is `uuid` ("" for one udev could
    // not read) at media/<name>, a mount of a new id: the folder.
    std::string mount(const std::string& disk, const std::string& name, const std::string& uuid,
                      const std::string& type = "vfat");
    // Unmounts /dev/<disk>; its folder stays as it is.
    void unmount(const std::string& disk);
    // The UUID a device's file system has while mounted ("" when not mounted).
    std::string uuidOf(const std::string& disk) const;
    // The mount point of a device ("" when not mounted).
    std::string pointOf(const std::string& disk) const;

private:
    struct Mount {
        int id;
        std::string disk, point, uuid, type;
    };
    void writeLocked();

    TempDir dir_;
    FakeSysfs sysfs_;
    mutable std::mutex mutex_;
    std::vector<Mount> mounts_;
    int nextId_ = 100;
};

}  // namespace tdtest
