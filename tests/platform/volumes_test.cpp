#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/paths.h"
#include "platform/volumes.h"
#include "tests/support/fake_mounts.h"
#include "tests/support/fake_sysfs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udisks_standin.h"

using tdtest::TempDir;
using tdtest::VolumeTable;

namespace {

// The card's identity from a sysfs tree: a card in a slot by its registers, a disk
// on USB with media by its inquiry strings and the USB serial; the first by name.
TEST(StorageCardIdentity, ReadFromTheBlockDevices) {
    struct Case {
        const char* name;
        void (*build)(tdtest::FakeSysfs& fs);
        bool found;
        const char* identity;
    } cases[] = {
        {"no block devices", [](tdtest::FakeSysfs&) {}, false, ""},
        {"an SD card in a slot",
         [](tdtest::FakeSysfs& fs) { fs.addMmcCard("mmcblk0", "SD", "0x000003", "SU08G", "0x1234abcd"); }, true,
         "0x000003-SU08G-0x1234abcd"},
        {"a card in a USB reader",
         [](tdtest::FakeSysfs& fs) { fs.addUsbDisk("sdb", true, "15564800", "Generic", "STORAGE DEVICE", "000000009744"); },
         true, "Generic-STORAGE DEVICE-000000009744"},
        {"a reader without a card, a fixed disk",
         [](tdtest::FakeSysfs& fs) {
             fs.addUsbDisk("sdb", true, "0", "Generic", "STORAGE DEVICE", "1");
             fs.addUsbDisk("sda", false, "976773168", "ATA", "Disk", "");
         },
         false, ""},
        {"a reader without a serial", [](tdtest::FakeSysfs& fs) { fs.addUsbDisk("sdc", true, "8", "Maker", "Reader", ""); },
         true, "Maker-Reader"},
        {"a slot card named before a reader",
         [](tdtest::FakeSysfs& fs) {
             fs.addUsbDisk("sdb", true, "15564800", "Generic", "STORAGE DEVICE", "9");
             fs.addMmcCard("mmcblk0", "MMC", "0x000002", "MMC02G", "0x0000beef");
         },
         true, "0x000002-MMC02G-0x0000beef"},
        {"an SDIO device is no card", [](tdtest::FakeSysfs& fs) { fs.addMmcCard("mmcblk1", "SDIO", "0x1", "wifi", "0x2"); },
         false, ""},
        {"a DVD drive with a disc is no card", [](tdtest::FakeSysfs& fs) { fs.addCdDrive("sr0", "HL-DT-ST", "DVDRAM"); },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::FakeSysfs fs;
        c.build(fs);
        std::string id = "old";
        EXPECT_EQ(plat::FindStorageCardIdentity(&id), c.found);
        EXPECT_EQ(id, c.identity);
    }
}

TEST(VolumeTableText, ParsesEveryKey) {
    std::vector<std::string> errors;
    auto t = plat::ParseVolumeTable(
        "# cards\n"
        "E: type=removable fs=FAT32 label=NAVICARD serial=1234ABCD free=2147483648 total=4000000000 root=/srv/my card\n"
        "F: type=fixed media=0 device=/dev/sdc1 root=/srv/f/\n",
        &errors);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(t[0].letter, 'E');
    EXPECT_EQ(t[0].type, plat::kDriveRemovable);
    EXPECT_EQ(t[0].fileSystem, "FAT32");
    EXPECT_EQ(t[0].label, "NAVICARD");
    EXPECT_EQ(t[0].serial, 0x1234ABCDu);
    EXPECT_TRUE(t[0].freeGiven);
    EXPECT_EQ(t[0].freeBytes, 2147483648ull);
    EXPECT_EQ(t[0].totalBytes, 4000000000ull);
    EXPECT_EQ(t[0].root, "/srv/my card");
    EXPECT_EQ(t[0].device, "");
    EXPECT_EQ(t[1].type, plat::kDriveFixed);
    EXPECT_FALSE(t[1].media);
    EXPECT_EQ(t[1].device, "/dev/sdc1");
}

TEST(VolumeTableText, BadLinesAreReportedWithTheirNumberAndSkipped) {
    const char* bad[] = {
        "E type=removable root=/x",          // no colon
        "E: type=floppy root=/x",            // unknown type
        "E: serial=XYZ root=/x",             // not hex
        "E: free=-5 root=/x",                // not a count
        "E: media=2 root=/x",
        "E: colour=red root=/x",             // unknown key
        "E: type=removable",                 // no root
        "E: root=relative/folder",
        "A: root=/x",                        // below C:
        "E: fs FAT32 root=/x",               // not key=value
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        std::vector<std::string> errors;
        auto t = plat::ParseVolumeTable(std::string("\nG: root=/ok\n") + line + "\n", &errors);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].letter, 'G');
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("line 3: ", 0), 0u) << errors[0];
    }
    std::vector<std::string> errors;
    auto t = plat::ParseVolumeTable("E: root=/a\nE: root=/b\n", &errors);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);
}

TEST(VolumeTableFile, IsReReadWhenItChangesAndKeepsTheHostRoot) {
    TempDir card;
    VolumeTable table;
    plat::VolumeInfo v;
    EXPECT_FALSE(plat::GetVolume('E', &v));
    ASSERT_TRUE(plat::GetVolume('C', &v));
    EXPECT_EQ(v.root, "/");

    table.set("E: type=removable fs=FAT32 free=1000 total=5000 root=" + card.path() + "\n");
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_TRUE(v.media);
    EXPECT_EQ(plat::GetDriveType("E:\\"), (UINT)plat::kDriveRemovable);
    EXPECT_EQ(plat::GetDriveType("Q:\\"), (UINT)plat::kDriveNoRootDir);
    EXPECT_EQ(plat::GetLogicalDriveMask() & (1u << ('E' - 'A')), 1u << ('E' - 'A'));
    uint64_t freeBytes = 0, total = 0;
    ASSERT_TRUE(plat::GetDiskSpace("E:\\NAVI", &freeBytes, &total));
    EXPECT_EQ(freeBytes, 1000u);
    EXPECT_EQ(total, 5000u);
    uint64_t totalFree = 0;
    ASSERT_TRUE(plat::GetDiskSpace("E:\\", nullptr, nullptr, &totalFree));
    EXPECT_EQ(totalFree, 1000u) << "given free bytes are everyone's";
    // From the file system: the reserved blocks count in the total free bytes only.
    table.set("E: type=removable fs=FAT32 root=" + card.path() + "\n");
    ASSERT_TRUE(plat::GetDiskSpace("E:\\", &freeBytes, &total, &totalFree));
    EXPECT_GE(totalFree, freeBytes);
    EXPECT_LE(totalFree, total);

    // A card folder that disappears leaves a reader without media.
    table.set("E: type=removable root=" + card.path() + "/gone\n");
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_FALSE(v.media);
    EXPECT_FALSE(plat::GetDiskSpace("E:\\", &freeBytes, &total));
}

// A folder is measured on the file system that holds it (a folder not there yet by
// the nearest one above it): the table's bytes stand for the volume root's own.
TEST(VolumeTableFile, TheSpaceOfAFolderIsItsOwnFileSystems) {
    TempDir fixed;
    VolumeTable table;
    table.set("C: type=fixed free=1000 total=2000 root=/\n");
    std::string here;
    ASSERT_TRUE(plat::ToWindowsPath(fixed.sub("not/there/yet"), &here));
    uint64_t freeBytes = 0, total = 0;
    for (const char* path : {"C:\\", "C:", here.c_str()}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(plat::GetDiskSpace(path, &freeBytes, &total));
        EXPECT_EQ(freeBytes, 1000u);
        EXPECT_EQ(total, 2000u);
    }
    struct stat root, shm;
    if (stat("/", &root) != 0 || stat("/dev/shm", &shm) != 0 || root.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm on this machine";
    struct statvfs sv;
    ASSERT_EQ(statvfs("/dev/shm", &sv), 0);
    for (const char* path : {"C:\\dev\\shm", "C:\\dev\\shm\\td-not-there\\deeper"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(plat::GetDiskSpace(path, &freeBytes, &total));
        EXPECT_EQ(total, (uint64_t)sv.f_blocks * sv.f_frsize);
        EXPECT_NE(total, 2000u);
    }
}

// A folder of a fixed disk on a network file system is a network folder; the mount
// that holds a folder is the one with the longest mount point above it.
TEST(VolumeTableFile, AFolderIsTypedByItsFileSystem) {
    TempDir fixed, lists;
    VolumeTable table;
    const std::string real = std::filesystem::canonical(fixed.path()).string();
    table.set("C: type=fixed root=/\nE: type=removable fs=FAT32 root=" + fixed.sub("card") + "\n");
    tdtest::MakeHostDirs(fixed.sub("card"));
    tdtest::MakeHostDirs(fixed.sub("share/local"));
    tdtest::WriteHostFile(lists.sub("mounts"), "/dev/vda / ext4 rw 0 0\n"
                                               "server:/export " + real + "/share nfs4 rw 0 0\n"
                                               "/dev/vdb " + real + "/share/local ext4 rw 0 0\n"
                                               "host:/home " + real + "/sp\\040ace fuse.sshfs rw 0 0\n");
    plat::SetMountListForTesting(lists.sub("mounts"));
    struct Back {
        ~Back() { plat::SetMountListForTesting(""); }
    } back;
    auto typeOf = [&](const std::string& host) {
        std::string win;
        EXPECT_TRUE(plat::ToWindowsPath(host, &win)) << host;
        return plat::GetFolderDriveType(win.c_str());
    };
    tdtest::MakeHostDirs(fixed.sub("sp ace"));
    EXPECT_EQ(typeOf(fixed.sub("share")), (UINT)plat::kDriveRemote);
    EXPECT_EQ(typeOf(fixed.sub("share/not/there")), (UINT)plat::kDriveRemote);
    EXPECT_EQ(typeOf(fixed.sub("sp ace")), (UINT)plat::kDriveRemote);
    EXPECT_EQ(typeOf(fixed.sub("share/local/dl")), (UINT)plat::kDriveFixed);
    EXPECT_EQ(typeOf(fixed.sub("shared")), (UINT)plat::kDriveFixed);
    EXPECT_EQ(plat::GetFolderDriveType("E:\\"), (UINT)plat::kDriveRemovable);
    EXPECT_EQ(plat::GetFolderDriveType("Q:\\x"), (UINT)plat::kDriveNoRootDir);
    plat::SetMountListForTesting("");
    EXPECT_EQ(typeOf(fixed.sub("share")), (UINT)plat::kDriveFixed);
}

// A folder of a fixed volume that is a link, or lies below one, is typed by where it
// really lies: on the card a link leads to it is a removable folder, whether it is
// there yet or not.
TEST(VolumeTableFile, AFolderThroughALinkIsTypedWhereItLies) {
    TempDir fixed, card;
    VolumeTable table;
    table.set("C: type=fixed root=/\nE: type=removable fs=FAT32 root=" + card.path() + "\n");
    tdtest::MakeHostDirs(card.sub("dl"));
    tdtest::MakeHostDirs(fixed.sub("elsewhere"));
    ASSERT_EQ(symlink(card.sub("dl").c_str(), fixed.sub("to-card").c_str()), 0);
    ASSERT_EQ(symlink(card.path().c_str(), fixed.sub("to-card-root").c_str()), 0);
    ASSERT_EQ(symlink(fixed.sub("elsewhere").c_str(), fixed.sub("to-fixed").c_str()), 0);
    auto typeOf = [&](const std::string& host) {
        std::string win;
        EXPECT_TRUE(plat::ToWindowsPath(host, &win)) << host;
        EXPECT_EQ(win[0], 'C') << host;
        return plat::GetFolderDriveType(win.c_str());
    };
    const struct {
        const char* folder;
        UINT type;
    } cases[] = {
        {"to-card", plat::kDriveRemovable},
        {"to-card/not/there/yet", plat::kDriveRemovable},
        {"to-card-root", plat::kDriveRemovable},
        {"to-fixed", plat::kDriveFixed},
        {"to-fixed/new", plat::kDriveFixed},
        {"plain", plat::kDriveFixed},
    };
    for (const auto& c : cases) EXPECT_EQ(typeOf(fixed.sub(c.folder)), c.type) << c.folder;
}

// A pin holds a letter to the volume it had: on the pinning thread a look-up of the
// letter (a path of it too) finds that volume while it is the same one, and nothing
// once another volume has taken the letter; other threads see the table as it is.
TEST(VolumeTableFile, APinHoldsALetterToItsVolume) {
    TempDir a, b;
    VolumeTable table;
    table.set("E: type=removable fs=FAT32 serial=1 root=" + a.path() + "\n");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    const plat::VolumeIdentity id = plat::IdentityOf(v);
    std::string host;
    {
        plat::VolumePin pin(id);
        EXPECT_TRUE(plat::IsSameVolume(id));
        EXPECT_TRUE(plat::ToHostPath("E:\\x", &host));
        table.set("E: type=removable fs=FAT32 serial=2 root=" + b.path() + "\nF: type=removable fs=FAT32 serial=1 root=" +
                  a.path() + "\n");
        EXPECT_FALSE(plat::GetVolume('E', nullptr));
        EXPECT_FALSE(plat::ToHostPath("E:\\x", &host));
        EXPECT_FALSE(plat::IsSameVolume(id));
        std::string letters;
        for (const auto& w : plat::ListVolumes()) letters += w.letter;
        EXPECT_EQ(letters, "CF");
        DWORD seen = 0;
        std::thread other([&seen] {
            plat::VolumeInfo w;
            if (plat::GetVolume('E', &w)) seen = w.serial;
        });
        other.join();
        EXPECT_EQ(seen, 2u);
        // The same volume at its old letter again: found again.
        table.set("E: type=removable fs=FAT32 serial=1 root=" + a.path() + "\n");
        EXPECT_TRUE(plat::IsSameVolume(id));
    }
    table.set("E: type=removable fs=FAT32 serial=2 root=" + b.path() + "\n");
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.serial, 2u);
}

// Roots are taken at their real path; a card root that is the host root, holds the
// user's home or the program folder, or is itself a link, is refused (left out).
TEST(VolumeTableFile, RootsAreRealPathsAndDangerousOnesAreRefused) {
    TempDir card, home, program;
    tdtest::MakeHostDirs(card.sub("sub"));
    tdtest::MakeHostDirs(program.sub("bin"));
    ASSERT_EQ(symlink(card.path().c_str(), home.sub("link").c_str()), 0);
    const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.sub("user").c_str(), 1);
    tdtest::MakeHostDirs(home.sub("user"));
    plat::SetModulePathForTesting(program.sub("bin/TollivaneDunmere"));
    VolumeTable table;
    table.set("E: type=removable root=" + card.path() + "/sub/..\n"
              "F: type=removable root=/.\n"
              "G: type=removable root=/tmp/..\n"
              "H: type=removable root=" + home.path() + "/user/../user/..\n"
              "I: type=removable root=" + home.sub("user") + "\n"
              "J: type=removable root=" + program.path() + "/bin/..\n"
              "K: type=removable root=" + home.sub("link") + "\n"
              "L: type=fixed root=" + card.path() + "/sub/..\n"
              "M: type=removable root=" + card.path() + "/./sub/\n");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.root, card.path());
    EXPECT_TRUE(v.media);
    for (char letter : {'F', 'G', 'H', 'I', 'J', 'K'}) EXPECT_FALSE(plat::GetVolume(letter, &v)) << letter;
    ASSERT_TRUE(plat::GetVolume('L', &v));
    EXPECT_EQ(v.root, card.path());
    ASSERT_TRUE(plat::GetVolume('M', &v));
    EXPECT_EQ(v.root, card.sub("sub"));
    std::string win;
    ASSERT_TRUE(plat::ToWindowsPath(card.sub("sub/x.bin"), &win));
    EXPECT_EQ(win, "M:\\x.bin");

    // A card folder replaced by a link after the table was read has no media.
    ASSERT_EQ(rename(card.sub("sub").c_str(), card.sub("real").c_str()), 0);
    ASSERT_EQ(symlink(card.sub("real").c_str(), card.sub("sub").c_str()), 0);
    ASSERT_TRUE(plat::GetVolume('M', &v));
    EXPECT_FALSE(v.media);

    plat::SetModulePathForTesting("");
    if (oldHome.empty()) unsetenv("HOME"); else setenv("HOME", oldHome.c_str(), 1);
}

// The table file is read with a bound, and a FIFO in its place is never waited for.
TEST(VolumeTableFile, AHugeOrSpecialTableFileIsNotRead) {
    TempDir card, dir;
    const std::string line = "E: type=removable root=" + card.path() + "\n";
    tdtest::WriteHostFile(dir.sub("huge.txt"), line + std::string(2u << 20, '#') + "\n");
    plat::SetVolumeTableFile(dir.sub("huge.txt"));
    plat::VolumeInfo v;
    EXPECT_FALSE(plat::GetVolume('E', &v));
    EXPECT_TRUE(plat::GetVolume('C', &v));
    ASSERT_EQ(mkfifo(dir.sub("fifo").c_str(), 0600), 0);
    plat::SetVolumeTableFile(dir.sub("fifo"));
    EXPECT_FALSE(plat::GetVolume('E', &v));   // returns at once, with the host root only
    EXPECT_TRUE(plat::GetVolume('C', &v));
    tdtest::WriteHostFile(dir.sub("small.txt"), line);
    plat::SetVolumeTableFile(dir.sub("small.txt"));
    EXPECT_TRUE(plat::GetVolume('E', &v));
    plat::SetVolumeTableFile("");
}

TEST(VolumeTableFile, PollReportsArrivalAndRemoval) {
    TempDir a, b;
    VolumeTable table;
    plat::VolumeSnapshot snap;
    std::vector<char> arrived, removed;
    EXPECT_FALSE(plat::PollVolumeChanges(&snap, &arrived, &removed));

    table.set("E: root=" + a.path() + "\n");
    EXPECT_TRUE(plat::PollVolumeChanges(&snap, &arrived, &removed));
    EXPECT_EQ(arrived, std::vector<char>{'E'});
    EXPECT_TRUE(removed.empty());
    EXPECT_FALSE(plat::PollVolumeChanges(&snap, &arrived, &removed));

    table.set("E: root=" + b.path() + "\n");  // another card in the same reader
    EXPECT_TRUE(plat::PollVolumeChanges(&snap, &arrived, &removed));
    EXPECT_EQ(arrived, std::vector<char>{'E'});
    EXPECT_EQ(removed, std::vector<char>{'E'});

    table.set("");
    EXPECT_TRUE(plat::PollVolumeChanges(&snap, &arrived, &removed));
    EXPECT_EQ(removed, std::vector<char>{'E'});
}

// ---- mounted removable volumes -----------------------------------------------------

// The letters and labels of the mounted volumes, "D:NAVICARD E:SPARE".
std::string Letters() {
    std::string out;
    for (const auto& v : plat::ListVolumes()) {
        if (v.letter == 'C') continue;
        if (!out.empty()) out += ' ';
        out += std::string(1, v.letter) + ":" + v.label;
    }
    return out;
}

// Each mounted stick keeps its letter while it stays mounted, whatever the names of
// the folders of the others: a stick mounted later takes the first free letter, and
// a letter is given again only once its volume went.
TEST(MountedVolumes, EachKeepsItsLetterWhileItStaysMounted) {
    tdtest::FakeMounts mounts;
    for (const char* disk : {"sdb", "sdc", "sdd", "sde"}) mounts.addDisk(disk);
    mounts.mount("sdb", "NAVICARD", "1111-AAAA");
    mounts.mount("sdc", "SPARE", "2222-BBBB");
    EXPECT_EQ(Letters(), "D:NAVICARD E:SPARE");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.device, "/dev/sdc");
    EXPECT_EQ(v.type, (UINT)plat::kDriveRemovable);
    const std::string steps[][2] = {
        {"mount sdd PHOTOS", "D:NAVICARD E:SPARE F:PHOTOS"},   // its folder sorts between the two
        {"mount sde ARCHIVE", "D:NAVICARD E:SPARE F:PHOTOS G:ARCHIVE"},
        {"unmount sdb", "E:SPARE F:PHOTOS G:ARCHIVE"},
        {"unmount sdd", "E:SPARE G:ARCHIVE"},
        {"mount sdd PHOTOS", "D:PHOTOS E:SPARE G:ARCHIVE"},
        {"mount sdb NAVICARD", "D:PHOTOS E:SPARE F:NAVICARD G:ARCHIVE"},
    };
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step[0]);
        char what[16], disk[8], name[16] = "";
        ASSERT_GE(sscanf(step[0].c_str(), "%15s %7s %15s", what, disk, name), 2);
        if (std::string(what) == "mount")
            mounts.mount(disk, name, std::to_string(++n) + "000-CCCC");
        else
            mounts.unmount(disk);
        EXPECT_EQ(Letters(), step[1]);
    }
}

// The file system's identity of a mounted volume comes from udev's links: its UUID,
// and the volume serial that stands for it. A volume whose UUID cannot be read has
// none, and is told apart by its device and folder only.
TEST(MountedVolumes, TheFileSystemsIdentityIsRead) {
    const struct {
        const char* uuid;
        DWORD serial;
    } cases[] = {
        {"1234-ABCD", 0x1234ABCDu},                      // FAT and exFAT
        {"0123456789ABCDEF", 0x89ABCDEFu},               // NTFS
        {"", 0u},                                        // none readable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uuid);
        tdtest::FakeMounts mounts;
        mounts.addDisk("sdb");
        const std::string folder = mounts.mount("sdb", "NAVI", c.uuid);
        plat::VolumeInfo v;
        ASSERT_TRUE(plat::GetVolume('D', &v));
        EXPECT_EQ(v.uuid, c.uuid);
        EXPECT_EQ(v.serial, c.serial);
        EXPECT_EQ(v.root, folder);
    }
    // Without udev's links, udisks2 says it.
    {
        tdtest::FakeMounts mounts;
        tdtest::UdisksStandIn udisks(&mounts);
        ASSERT_TRUE(udisks.ready()) << udisks.error();
        udisks.setUuid("sdb", "4321-DCBA");
        mounts.addDisk("sdb");
        mounts.mount("sdb", "NAVI", "");
        plat::VolumeInfo v;
        ASSERT_TRUE(plat::GetVolume('D', &v));
        EXPECT_EQ(v.uuid, "4321-DCBA");
        EXPECT_EQ(v.serial, 0x4321DCBAu);
    }
    // Another kind of UUID is kept whole; its serial is not 0.
    tdtest::FakeMounts mounts;
    mounts.addDisk("sdb");
    mounts.mount("sdb", "NAVI", "5f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "ext4");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('D', &v));
    EXPECT_EQ(v.uuid, "5f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    EXPECT_NE(v.serial, 0u);
}

// Two cards of one label in turn in one reader, mounted at one folder: the second is
// not the volume the first was, by its file system's identity; two cards without a
// readable one cannot be told apart.
TEST(MountedVolumes, AnotherCardAtTheSamePointIsAnotherVolume) {
    const struct {
        const char* first;
        const char* second;
        bool same;
    } cases[] = {{"1111-AAAA", "2222-BBBB", false}, {"1111-AAAA", "1111-AAAA", true}, {"", "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        tdtest::FakeMounts mounts;
        mounts.addDisk("sdb");
        mounts.mount("sdb", "NAVI", c.first);
        plat::VolumeInfo v;
        ASSERT_TRUE(plat::GetVolume('D', &v));
        const plat::VolumeIdentity first = plat::IdentityOf(v);
        EXPECT_TRUE(plat::IsSameVolume(first));
        mounts.unmount("sdb");
        EXPECT_FALSE(plat::IsSameVolume(first));
        mounts.mount("sdb", "NAVI", c.second);
        ASSERT_TRUE(plat::GetVolume('D', &v));
        EXPECT_EQ(plat::IsSameVolume(first), c.same);
        plat::VolumePin pin(first);
        EXPECT_EQ(plat::GetVolume('D', nullptr), c.same);
        // The mounted volume of the device at its folder, whatever its letter.
        plat::VolumeInfo found;
        ASSERT_TRUE(plat::FindMountedVolume("/dev/sdb", mounts.pointOf("sdb"), &found));
        EXPECT_EQ(found.uuid, c.second);
        EXPECT_FALSE(plat::FindMountedVolume("/dev/sdc", mounts.pointOf("sdb"), nullptr));
    }
}

}  // namespace
