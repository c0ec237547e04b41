/*
 * Builds the folders and attribute files of pretend disks in a temporary tree, which is the
 * platform's sysfs root while the object lives. Each add method chooses a device path for its bus,
 * has the disk's folder made and linked, then writes the attributes: those of the device in the
 * device folder, removable and size in the disk's own folder below it.
 */
#include "tests/support/fake_sysfs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/volumes.h"

namespace tdtest {

namespace {

// The disk's folder under devices/, linked from block/<name>, with its device link.
void LinkDisk(const TempDir& dir, const std::string& deviceDir, const std::string& name) {
    const std::string diskDir = deviceDir + "/block/" + name;
    MakeHostDirs(dir.sub(diskDir));
    MakeHostDirs(dir.sub("block"));
    // Link targets count from the folder holding the link: block/sdb points to
    // ../devices/.../block/sdb, and "../.." in the disk's folder climbs past block/ to the device
    // folder with its type and vendor. A name added twice fails the test, as symlink() does not
    // replace a link.
    if (symlink(("../" + diskDir).c_str(), dir.sub("block/" + name).c_str()) != 0 ||
        symlink("../..", dir.sub(diskDir + "/device").c_str()) != 0)
        ADD_FAILURE() << "cannot link the disk " << name;
}

}  // namespace

FakeSysfs::FakeSysfs() { plat::SetSysfsRootForTesting(dir_.path()); }

FakeSysfs::~FakeSysfs() { plat::SetSysfsRootForTesting(""); }

void FakeSysfs::addMmcCard(const std::string& name, const std::string& type, const std::string& manfid,
                           const std::string& product, const std::string& serial) {
    const std::string card = "devices/platform/sdhci.0/mmc_host/mmc0/mmc0:" + name;
    LinkDisk(dir_, card, name);
    WriteHostFile(dir_.sub(card + "/type"), type + "\n");
    WriteHostFile(dir_.sub(card + "/manfid"), manfid + "\n");
    WriteHostFile(dir_.sub(card + "/name"), product + "\n");
    WriteHostFile(dir_.sub(card + "/serial"), serial + "\n");
    WriteHostFile(dir_.sub(card + "/block/" + name + "/removable"), "0\n");
    // sysfs counts size in 512-byte sectors, so this card holds about 7.9 GB.
    WriteHostFile(dir_.sub(card + "/block/" + name + "/size"), "15523840\n");
}

void FakeSysfs::addUsbDisk(const std::string& name, bool removable, const std::string& size,
                           const std::string& vendor, const std::string& model, const std::string& serial) {
    // The counter gives each disk a USB device of its own (1-1, then 1-2), so their serial and
    // inquiry files stay apart although the rest of the path is the same.
    const std::string usb = "devices/pci0000:00/usb1/1-" + std::to_string(++usbCount_);
    const std::string scsi = usb + "/1-1:1.0/host0/target0:0:0/0:0:0:0";
    LinkDisk(dir_, scsi, name);
    // The serial belongs to the USB device, several levels above the disk. An empty one leaves the
    // file out altogether, which differs from a file with a blank line.
    if (!serial.empty()) WriteHostFile(dir_.sub(usb + "/serial"), serial + "\n");
    // Inquiry strings come padded with blanks.
    WriteHostFile(dir_.sub(scsi + "/vendor"), vendor + "  \n");
    WriteHostFile(dir_.sub(scsi + "/model"), model + "    \n");
    WriteHostFile(dir_.sub(scsi + "/block/" + name + "/removable"), removable ? "1\n" : "0\n");
    WriteHostFile(dir_.sub(scsi + "/block/" + name + "/size"), size + "\n");
    WriteHostFile(dir_.sub(scsi + "/type"), "0\n");
}

void FakeSysfs::addCdDrive(const std::string& name, const std::string& vendor, const std::string& model) {
    const std::string scsi = "devices/pci0000:00/ata1/host1/target1:0:0/1:0:0:0";
    LinkDisk(dir_, scsi, name);
    WriteHostFile(dir_.sub(scsi + "/type"), "5\n");
    WriteHostFile(dir_.sub(scsi + "/vendor"), vendor + "  \n");
    WriteHostFile(dir_.sub(scsi + "/model"), model + "    \n");
    WriteHostFile(dir_.sub(scsi + "/block/" + name + "/removable"), "1\n");
    WriteHostFile(dir_.sub(scsi + "/block/" + name + "/size"), "1433600\n");
}

}  // namespace tdtest
