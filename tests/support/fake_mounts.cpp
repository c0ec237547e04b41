/*
 * Keeps a pretend set of mounts in a temporary folder and points the platform's lookups at it. The
 * public calls change a list of mounts under a mutex, and every change writes the UUID links and
 * the mount list out again from that list; the files are never read back here. Mounting makes
 * neither a sysfs entry nor a device file, so a test that needs those adds the disk first.
 */
#include "tests/support/fake_mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/udisks.h"
#include "platform/volumes.h"

namespace tdtest {

namespace {

// A bus address that leads nowhere: udisks2 is not reachable.
constexpr char kNoUdisks[] = "unix:path=/nonexistent/td-tests-have-no-udisks";

}  // namespace

FakeMounts::FakeMounts() {
    MakeHostDirs(dir_.sub("dev/disk/by-uuid"));
    MakeHostDirs(dir_.sub("media"));
    {
        // writeLocked() expects the mutex to be held. It runs before the platform is pointed at
        // the folder, so the first read already finds a list, holding just the /proc line.
        std::lock_guard<std::mutex> lock(mutex_);
        writeLocked();
    }
    plat::SetVolumeTableFile("");
    plat::SetDeviceFolderForTesting(dir_.sub("dev"));
    plat::SetUdisksBusForTesting(kNoUdisks);
    plat::SetMountInfoForTesting(dir_.sub("mountinfo"));
}

FakeMounts::~FakeMounts() {
    // The destructor's body runs before the members are destroyed, so these paths are replaced
    // while dir_ still exists.
    plat::SetMountInfoForTesting("");
    plat::SetUdisksBusForTesting("");
    plat::SetDeviceFolderForTesting("");
}

void FakeMounts::addDisk(const std::string& disk) {
    // The serial is built from the disk's name ("sdb" gives "0000sdb"), so two disks never share
    // one.
    sysfs_.addUsbDisk(disk, true, "15564800", "Generic", "STORAGE DEVICE", "0000" + disk);
    WriteHostFile(dir_.sub("dev/" + disk), "");
}

std::string FakeMounts::point(const std::string& name) const {
    const std::string folder = dir_.sub("media/" + name);
    MakeHostDirs(folder);
    return folder;
}

std::string FakeMounts::mount(const std::string& disk, const std::string& name, const std::string& uuid,
                              const std::string& type) {
    const std::string folder = point(name);
    std::lock_guard<std::mutex> lock(mutex_);
    // A disk has at most one entry. Mounting sdb twice leaves a single mount, with id 101 instead
    // of 100, which shows as a new mount even at the same folder.
    for (auto it = mounts_.begin(); it != mounts_.end(); ++it) {
        if (it->disk == disk) {
            mounts_.erase(it);
            break;
        }
    }
    mounts_.push_back({nextId_++, disk, folder, uuid, type});
    writeLocked();
    return folder;
}

void FakeMounts::unmount(const std::string& disk) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = mounts_.begin(); it != mounts_.end(); ++it) {
        if (it->disk == disk) {
            mounts_.erase(it);
            break;
        }
    }
    writeLocked();
}

std::string FakeMounts::uuidOf(const std::string& disk) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Mount& m : mounts_)
        if (m.disk == disk) return m.uuid;
    return "";
}

std::string FakeMounts::pointOf(const std::string& disk) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Mount& m : mounts_)
        if (m.disk == disk) return m.point;
    return "";
}

void FakeMounts::writeLocked() {
    // The links first, then the list: a device the list names has its link.
    namespace fs = std::filesystem;
    const std::string links = dir_.sub("dev/disk/by-uuid");
    std::error_code ignored;
    // Old links go first: symlink() fails on a name that exists, and an unmounted UUID must not
    // linger.
    for (const auto& e : fs::directory_iterator(links, ignored)) fs::remove(e.path(), ignored);
    std::string text = "21 1 0:20 / /proc rw,relatime - proc proc rw\n";
    for (const Mount& m : mounts_) {
        // The target is relative to dev/disk/by-uuid, so "../../sdb" is dev/sdb in the temporary
        // tree. A mount without a UUID gets no link but is still listed below.
        if (!m.uuid.empty() && symlink(("../../" + m.disk).c_str(), (links + "/" + m.uuid).c_str()) != 0)
            ADD_FAILURE() << "cannot link the UUID " << m.uuid;
        text += std::to_string(m.id) + " 1 8:16 / " + m.point + " rw,relatime shared:1 - " + m.type + " /dev/" +
                m.disk + " rw\n";
    }
    // A new file (new inode) so the platform notices the change at once.
    const std::string file = dir_.sub("mountinfo");
    // Written under another name and renamed over the old list, so a reader sees either the whole
    // old list or the whole new one.
    WriteHostFile(file + ".new", text);
    if (rename((file + ".new").c_str(), file.c_str()) != 0) ADD_FAILURE() << "cannot write the mount list";
}

}  // namespace tdtest
