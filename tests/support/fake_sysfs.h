#pragma once
// A small sysfs tree of block devices in a temporary folder, laid out as the kernel
// does (block/<name> and its device links into devices/), which the platform reads
// instead of /sys for the test's life.
#include <string>

#include "tests/support/temp_dir.h"

namespace tdtest {

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    // An SD (or MMC) card in a card slot: its type and registers.
    void addMmcCard(const std::string& name, const std::string& type, const std::string& manfid,
                    const std::string& product, const std::string& serial);
    // A disk on USB: its removable flag and size (0 = no media), its inquiry vendor and
    // model, and the USB device's serial ("" = none).
    void addUsbDisk(const std::string& name, bool removable, const std::string& size, const std::string& vendor,
                    const std::string& model, const std::string& serial);
    // A CD or DVD drive (SCSI type 5) with a disc in it.
    void addCdDrive(const std::string& name, const std::string& vendor, const std::string& model);
    const std::string& root() const { return dir_.path(); }

private:
    TempDir dir_;
    int usbCount_ = 0;
};

}  // namespace tdtest
