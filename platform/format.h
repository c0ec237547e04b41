#pragma once
// Formatting a memory card, in place of the system's format command.
#include <string>

#include "platform/types.h"
#include "platform/volumes.h"

namespace plat {

enum FormatResult {
    kFormatOk = 0,
    kFormatRefused = -1,      // not a removable volume with media, a bad letter, an unknown file system
    kFormatFailed = -2,       // the format ran and failed, or its outcome is unknown
    kFormatUnavailable = -3,  // no way to format this device here (no udisks2, no tool for the file system)
    kFormatChanged = -4,      // the letter no longer names the volume that was checked
};

// Formats the volume with one of the file systems "FAT", "FAT32", "EXFAT" and "NTFS"
// (as the format command spells them). A folder-backed volume of the volume table is
// emptied (the folder stays) and gets the label and the file system's name; a real
// removable device is formatted through udisks2 with the file system's type (vfat,
// exfat, ntfs: mkfs.vfat picks FAT16 or FAT32 by the card's size) and mounted again,
// once the tool that makes the file system is installed. A quick format writes the
// file system only; without it the device is zeroed first. Fixed, remote and absent
// volumes are refused. `message` says why a call did not succeed. The wait for a real
// device is bounded by `timeoutMs`.
int FormatVolume(char letter, const std::string& label, const std::string& fileSystem, bool quick, DWORD timeoutMs,
                 std::string* message);
// The same on a volume as it was checked: it is formatted only while its letter still
// names that very volume (looked at again right before anything of it changes), and
// then its own folder or block device is formatted, whatever holds the letter later.
// On success *made (when given) is the volume the format made: a folder stays the
// volume it was; a device comes back with its new file system (a new UUID) mounted at
// the folder udisks2 chose, under whatever letter it was given.
int FormatVolume(const VolumeIdentity& checked, const std::string& label, const std::string& fileSystem, bool quick,
                 DWORD timeoutMs, std::string* message, VolumeIdentity* made = nullptr);
// A quick FAT32 format, as the card threads make it.
inline int FormatVolume(char letter, const std::string& label, DWORD timeoutMs, std::string* message) {
    return FormatVolume(letter, label, "FAT32", true, timeoutMs, message);
}

// The program that makes the file system on a device ("mkfs.exfat" for "EXFAT"), as
// found in the folders of PATH and the system's sbin folders. False with a message
// naming the program and its package when it is not installed or the file system is
// none of the four.
bool FindFormatTool(const std::string& fileSystem, std::string* path, std::string* message);
// Tests: the folders searched for the tools (':'-separated) instead of the real ones;
// "" restores them.
void SetFormatToolFoldersForTesting(const std::string& folders);

}  // namespace plat
