#pragma once
// The volume table: drive letters and the host folders behind them.
//
// By default C: is the host root and removable media mounted by the desktop get D:
// onward: each in the order it was mounted gets the first letter that no mounted
// volume has, and keeps it while it stays mounted, so that another stick coming or
// going never moves a letter. When TOLLIVANE_VOLUMES names a file, that file
// describes the volumes instead (C: stays the host root unless the file says
// otherwise); the file is re-read whenever it changes. One volume a line, '#' starts
// a comment, "key=value" words, root= last so that it may hold blanks:
//   E: type=removable fs=FAT32 label=NAVICARD serial=1234ABCD free=2147483648 root=/srv/card
// Keys: type (fixed, removable, remote, cdrom, none), fs, label, serial (hex),
// media (1, or 0 for a reader without a card), free and total (bytes; statvfs of
// the root when absent), device (the block device it stands for, "" when absent).
// A bad line is reported with its number and skipped.
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace plat {

enum DriveType : UINT {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdrom = 5,
};

struct VolumeInfo {
    char letter = 0;                 // 'C' .. 'Z', upper case
    UINT type = kDriveUnknown;
    bool media = true;               // a card is in the reader
    std::string label;
    std::string fileSystem;          // "FAT32", "NTFS", ...
    DWORD serial = 0;                // the file system's volume serial (0 when unknown)
    std::string uuid;                // a mounted file system's UUID ("" when it cannot be read)
    std::string root;                // host folder, no trailing '/' except "/"
    bool freeGiven = false;          // free/total from the table, not statvfs
    bool totalGiven = false;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    std::string device;              // block device of a mounted volume ("" for a table folder)
    bool fromTable = false;          // described by the volume-table file
    // The folder the root was last found to be (its device and inode), so that a
    // look-up need not resolve the root's path again while it names that folder.
    bool rootKnown = false;
    uint64_t rootDevice = 0;
    uint64_t rootInode = 0;
};

// Parses volume-table text. Bad lines are skipped; each adds "line N: why" to errors.
std::vector<VolumeInfo> ParseVolumeTable(const std::string& text, std::vector<std::string>* errors);

// The current table (re-read when the override file changed).
std::vector<VolumeInfo> ListVolumes();
bool GetVolume(char letter, VolumeInfo* out);
// What names one volume: its file system (serial and UUID), its folder and its block
// device. A letter names it only while it stays; once it went, another volume may be
// given the same letter.
struct VolumeIdentity {
    char letter = 0;       // its letter when it was looked at
    DWORD serial = 0;
    std::string uuid;      // "" when the file system's UUID cannot be read
    std::string root;      // host folder
    std::string device;    // block device of a mounted volume ("" for a table folder)
};
VolumeIdentity IdentityOf(const VolumeInfo& v);
// True while the letter of `id` names that very volume (the same root, serial, UUID
// and device), with media.
bool IsSameVolume(const VolumeIdentity& id);
// The volume of a block device mounted at a host folder, whatever letter it has (a
// card mounted again after its format, say). False when none is.
bool FindMountedVolume(const std::string& device, const std::string& root, VolumeInfo* out);
// While it lives, on the thread that made it, the letter of `id` names that volume
// only: a look-up of the letter (and so every path of it) finds the volume while it
// is the same one and nothing once another volume has taken the letter. A step that
// acts on a volume it checked holds one, so that none of its paths reaches a volume
// that took the letter meanwhile. Pins nest.
class VolumePin {
public:
    explicit VolumePin(const VolumeIdentity& id);
    ~VolumePin();
    VolumePin(const VolumePin&) = delete;
    VolumePin& operator=(const VolumePin&) = delete;
};

// Bit 0 = A: ... bit 25 = Z:, for every letter in the table.
DWORD GetLogicalDriveMask();
// Drive type of a root such as "E:\" or "E:"; kDriveNoRootDir when unknown.
UINT GetDriveType(const char* root);
// The drive type of a folder: its volume's, but a folder of a fixed volume is typed
// by where it really lies: one reached through a link by the volume the link leads
// to, one on a network file system (NFS, SMB, SSHFS, ...) is remote. A folder that is
// not there yet is typed by the nearest folder above it that is.
UINT GetFolderDriveType(const char* path);
// Tests: a file read in place of the system's mount list when a folder's file system
// is looked up; "" for the system's own.
void SetMountListForTesting(const std::string& hostPath);
// Free and total bytes of the file system that holds `path`: a root ("E:\") or any
// folder of its volume (one not there yet by the nearest folder above it that is).
// The table's free and total bytes stand for the volume root's own file system;
// elsewhere, and when the table gives none, statvfs.
bool GetDiskSpace(const char* path, uint64_t* freeBytes, uint64_t* totalBytes);
// The same with the volume's total free bytes, the reserved blocks included (the
// free bytes are what this user may take); any output may be null.
bool GetDiskSpace(const char* path, uint64_t* freeBytes, uint64_t* totalBytes, uint64_t* totalFreeBytes);

// A test (or a tool) may name the table file directly; an empty name falls back to
// the environment. Takes effect at the next query.
void SetVolumeTableFile(const std::string& hostPath);
#ifdef TD_TEST_HOOKS
// Tests: runs right after each look-up of a letter's volume (GetVolume, and so every
// path of the letter), outside the table's lock and never from inside itself, so that
// a test may change the table between a look-up and what its caller does next. An
// empty hook ends it.
void SetVolumeLookupHookForTesting(std::function<void(char letter)> hook);
#endif

// Rewrites the label and file-system name of a volume of the table file (after a
// folder-backed volume was formatted). False when the volume is not in the file.
bool SetTableVolumeLabel(char letter, const std::string& label, const std::string& fileSystem);

// Changes of the table since the previous call with the same snapshot.
struct VolumeSnapshot {
    std::vector<VolumeInfo> volumes;
    bool taken = false;
};
// Fills the letters whose volume (with media) arrived or went away. Returns true when
// anything changed. The first call only takes the snapshot.
bool PollVolumeChanges(VolumeSnapshot* snapshot, std::vector<char>* arrived, std::vector<char>* removed);

// The device identity of the first memory card the system knows, by disk name: an SD
// or MMC card in a slot (its maker id, product name and serial) or a removable disk
// with media, such as a card in a USB reader (vendor, model and the USB serial); the
// known parts joined with '-'. False when no card is there. Read from sysfs.
bool FindStorageCardIdentity(std::string* identity);
// Tests give it a tree of their own; "" goes back to /sys.
void SetSysfsRootForTesting(const std::string& root);
// Tests: a file in the form of /proc/self/mountinfo read in its place for the mounted
// removable volumes (re-read when the file is replaced); "" goes back to the system's.
void SetMountInfoForTesting(const std::string& hostPath);
// Tests: a folder that stands for /dev (its disk/by-uuid links and the devices they
// lead to); "" goes back to /dev.
void SetDeviceFolderForTesting(const std::string& folder);

}  // namespace plat
