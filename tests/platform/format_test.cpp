#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/format.h"
#include "platform/volumes.h"
#include "tests/support/fake_mounts.h"
#include "tests/support/temp_dir.h"
#include "tests/support/udisks_standin.h"

namespace {

TEST(FormatVolumeTest, AFolderCardIsEmptiedAndRelabelledNothingElseIsTouched) {
    tdtest::TempDir card, fixed, outside;
    tdtest::VolumeTable table;
    tdtest::MakeHostDirs(card.sub("NAVI/DATA"));
    tdtest::WriteHostFile(card.sub("NAVI/DATA/map.bin"), "map");
    tdtest::WriteHostFile(fixed.sub("precious"), "keep");
    tdtest::WriteHostFile(outside.sub("keep"), "keep");
    // The link leads out of the card. Emptying has to remove the link itself; following it would
    // delete the file in `outside`, which is checked after the format.
    symlink(outside.path().c_str(), card.sub("link").c_str());
    // G has the same root as E but no medium, so a format of G that wrongly went ahead would show
    // as a missing map.bin.
    table.set("E: type=removable fs=NTFS label=OLD serial=1 root=" + card.path() + "\n" +
              "F: type=fixed fs=FAT32 root=" + fixed.path() + "\n" +
              "G: type=removable media=0 root=" + card.path() + "\n");

    // F is fixed, G has no medium, Q has no line in the table and 1 is no drive letter.
    struct {
        char letter;
        int result;
    } refusals[] = {{'F', plat::kFormatRefused}, {'G', plat::kFormatRefused}, {'Q', plat::kFormatRefused},
                    {'1', plat::kFormatRefused}};
    for (const auto& r : refusals) {
        // Declared inside the loop so that a message from an earlier case can't stand in for a
        // missing one.
        std::string why;
        EXPECT_EQ(plat::FormatVolume(r.letter, "", 1000, &why), r.result) << r.letter;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(tdtest::HostExists(fixed.sub("precious")));
    EXPECT_TRUE(tdtest::HostExists(card.sub("NAVI/DATA/map.bin")));

    std::string why;
    ASSERT_EQ(plat::FormatVolume('E', "NAVICARD", 1000, &why), plat::kFormatOk) << why;
    // The root folder itself must survive, since the table line still points to it; just its
    // contents go.
    EXPECT_TRUE(tdtest::HostExists(card.path()));
    EXPECT_FALSE(tdtest::HostExists(card.sub("NAVI")));
    EXPECT_FALSE(tdtest::HostExists(card.sub("link")));
    EXPECT_TRUE(tdtest::HostExists(outside.sub("keep")));
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "NAVICARD");
    // This call names no file system, and the card listed as NTFS comes back as FAT32. The serial
    // of a folder card stays as it was, unlike that of a device.
    EXPECT_EQ(v.fileSystem, "FAT32");
    EXPECT_EQ(v.serial, 1u);

    // An empty label clears NAVICARD instead of keeping it. This also formats a card that is
    // already empty.
    ASSERT_EQ(plat::FormatVolume('E', "", 1000, &why), plat::kFormatOk);
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "");
}

// A volume formatted as it was checked: once another volume has its letter nothing
// is formatted, neither that volume nor the card at its new letter.
TEST(FormatVolumeTest, AVolumeAsCheckedIsFormattedOnlyWhileItsLetterNamesIt) {
    tdtest::TempDir card, other;
    tdtest::VolumeTable table;
    tdtest::WriteHostFile(card.sub("old.bin"), "old");
    tdtest::WriteHostFile(other.sub("photo.jpg"), "keep");
    table.set("E: type=removable fs=FAT32 serial=1 root=" + card.path() + "\n");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    const plat::VolumeIdentity checked = plat::IdentityOf(v);
    // Serial 2 now has the letter E and the checked card, serial 1, has moved to F. Going by the
    // letter would delete photo.jpg, following the card would delete old.bin; both must remain.
    table.set("E: type=removable fs=FAT32 serial=2 root=" + other.path() + "\nF: type=removable fs=FAT32 serial=1 root=" +
              card.path() + "\n");
    std::string why;
    EXPECT_EQ(plat::FormatVolume(checked, "", "FAT32", true, 1000, &why), plat::kFormatChanged);
    EXPECT_NE(why.find("no longer the volume that was checked"), std::string::npos) << why;
    EXPECT_TRUE(tdtest::HostExists(other.sub("photo.jpg")));
    EXPECT_TRUE(tdtest::HostExists(card.sub("old.bin")));

    // With the first line back, the same identity is accepted, so the refusal above came from the
    // swap and not from the identity.
    table.set("E: type=removable fs=FAT32 serial=1 root=" + card.path() + "\n");
    EXPECT_EQ(plat::FormatVolume(checked, "NAVI", "FAT32", true, 1000, &why), plat::kFormatOk) << why;
    EXPECT_FALSE(tdtest::HostExists(card.sub("old.bin")));
}

// Another volume takes the letter while the folder is emptied: the new label and file
// system go on no line, least of all on the other volume's.
TEST(FormatVolumeTest, AVolumeSwappedDuringTheFormatKeepsItsLabel) {
    tdtest::TempDir card, other;
    tdtest::VolumeTable table;
    tdtest::WriteHostFile(card.sub("old.bin"), "old");
    tdtest::WriteHostFile(other.sub("photo.jpg"), "keep");
    table.set("E: type=removable fs=FAT32 label=OLD serial=1 root=" + card.path() + "\n");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    const plat::VolumeIdentity checked = plat::IdentityOf(v);
    const std::string swapped = "E: type=removable fs=NTFS label=OTHER serial=2 root=" + other.path() +
                                "\nF: type=removable fs=FAT32 label=OLD serial=1 root=" + card.path() + "\n";
    bool done = false;
    // Swaps the table at the first delete under the card's folder, which is after the identity was
    // accepted and before the label is written. `done` keeps it to one swap, and returning 0 lets
    // the delete go on.
    plat::SetFaultHookForTesting([&](const char* op, const std::string& host) -> DWORD {
        if (!done && strcmp(op, "delete") == 0 && host.compare(0, card.path().size(), card.path()) == 0) {
            done = true;
            table.set(swapped);
        }
        return 0;
    });
    std::string why;
    plat::VolumeIdentity made;
    // The result is kFormatFailed, not kFormatChanged as in the test before, because here the
    // emptying had already begun.
    EXPECT_EQ(plat::FormatVolume(checked, "NAVI", "FAT32", true, 1000, &why, &made), plat::kFormatFailed);
    // The hook holds references to locals of this test, so it must be gone before they are.
    plat::SetFaultHookForTesting(nullptr);
    EXPECT_TRUE(done);
    EXPECT_NE(why.find("another volume has it"), std::string::npos) << why;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "OTHER");
    EXPECT_EQ(v.fileSystem, "NTFS");
    EXPECT_TRUE(tdtest::HostExists(other.sub("photo.jpg")));
    // F is the checked card under its new letter; its line doesn't get the label NAVI either.
    ASSERT_TRUE(plat::GetVolume('F', &v));
    EXPECT_EQ(v.label, "OLD");
}

// A mounted device is formatted through udisks2 and comes back under another folder
// with a new file system: that volume is the one the format made, the same device.
// Without udisks2 nothing is formatted.
TEST(FormatVolumeTest, ADeviceComesBackAsTheVolumeTheFormatMade) {
    tdtest::TempDir bin;
    // The tool has to exist and be executable to be found; the script does nothing but succeed.
    tdtest::WriteHostFile(bin.sub("mkfs.vfat"), "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(bin.sub("mkfs.vfat").c_str(), 0755), 0);
    // A failed ASSERT returns from the test at once, so the reset sits in a destructor. Declared
    // after `bin`, it runs before that folder is removed.
    struct Undo {
        ~Undo() { plat::SetFormatToolFoldersForTesting(""); }
    } undo;
    plat::SetFormatToolFoldersForTesting(bin.path());
    tdtest::FakeMounts mounts;
    mounts.addDisk("sdb");
    mounts.addDisk("sdc");
    const std::string card = mounts.mount("sdb", "NAVICARD", "1111-AAAA");
    const std::string other = mounts.mount("sdc", "PHOTOS", "2222-BBBB");
    tdtest::WriteHostFile(card + "/old.bin", "old");
    tdtest::WriteHostFile(other + "/photo.jpg", "keep");
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('D', &v));
    const plat::VolumeIdentity checked = plat::IdentityOf(v);
    std::string why;
    EXPECT_EQ(plat::FormatVolume(checked, "", "FAT32", true, 60000, &why), plat::kFormatUnavailable);
    EXPECT_TRUE(tdtest::HostExists(card + "/old.bin"));

    tdtest::UdisksStandIn udisks(&mounts);
    ASSERT_TRUE(udisks.ready()) << udisks.error();
    plat::VolumeIdentity made;
    ASSERT_EQ(plat::FormatVolume(checked, "", "FAT32", true, 60000, &why, &made), plat::kFormatOk) << why;
    const std::string newPoint = mounts.pointOf("sdb");
    // The whole list is compared, so the order counts and a call for sdb too many, or one for sdc,
    // fails as well.
    EXPECT_EQ(udisks.calls(), (std::vector<std::string>{"Unmount sdb", "Format sdb vfat label=", "Mount sdb " + newPoint}));
    EXPECT_EQ(newPoint, mounts.point("F0F0-0001"));
    EXPECT_EQ(made.device, "/dev/sdb");
    EXPECT_EQ(made.root, newPoint);
    EXPECT_EQ(made.uuid, "F0F0-0001");
    // The serial is the id without its dash, read as hex: F0F0-0001 gives 0xF0F00001.
    EXPECT_EQ(made.serial, 0xF0F00001u);
    EXPECT_TRUE(plat::IsSameVolume(made));
    // The device is the same, but its root and id are new, so the identity from before the format
    // no longer fits; further work on the card needs `made`.
    EXPECT_FALSE(plat::IsSameVolume(checked));
    EXPECT_FALSE(tdtest::HostExists(card + "/old.bin"));
    EXPECT_TRUE(tdtest::HostExists(other + "/photo.jpg"));
}

// The tool that makes a file system on a device is looked for where the system keeps
// programs; a missing one is named with its package, an unknown file system refused.
TEST(FormatVolumeTest, EachFileSystemNeedsItsToolOnADevice) {
    tdtest::TempDir bin, empty;
    for (const char* tool : {"mkfs.vfat", "mkfs.exfat"}) {
        tdtest::WriteHostFile(bin.sub(tool), "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(chmod(bin.sub(tool).c_str(), 0755), 0);
    }
    tdtest::WriteHostFile(bin.sub("mkfs.ntfs"), "not runnable");   // no execute bit
    struct Undo {
        ~Undo() { plat::SetFormatToolFoldersForTesting(""); }
    } undo;
    // The list is split at colons. A relative entry and a folder without tools come first, and the
    // search must pass over both to reach `bin`.
    plat::SetFormatToolFoldersForTesting("relative:" + empty.path() + ":" + bin.path());
    // FAT and FAT32 share one tool, names are matched with their case, and a tool file that can't
    // be executed counts as not installed.
    const struct {
        const char* fileSystem;
        bool found;
        const char* text;   // the path found, or the start of the message
    } cases[] = {
        {"FAT", true, "mkfs.vfat"},
        {"FAT32", true, "mkfs.vfat"},
        {"EXFAT", true, "mkfs.exfat"},
        {"NTFS", false, "mkfs.ntfs is not installed (Debian package ntfs-3g)"},
        {"fat32", false, "no file system \"fat32\""},
        {"EXT4", false, "no file system \"EXT4\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileSystem);
        std::string path, message;
        EXPECT_EQ(plat::FindFormatTool(c.fileSystem, &path, &message), c.found);
        if (c.found) {
            EXPECT_EQ(path, bin.sub(c.text));
        } else {
            EXPECT_EQ(message.compare(0, strlen(c.text), c.text), 0) << message;
        }
    }
    // EXFAT was found a moment ago; with the folders changed it must be missing, so an earlier
    // find may not be reused.
    plat::SetFormatToolFoldersForTesting(empty.path());
    std::string message;
    EXPECT_FALSE(plat::FindFormatTool("EXFAT", nullptr, &message));
    EXPECT_EQ(message, "mkfs.exfat is not installed (Debian package exfatprogs): no EXFAT can be made");

    // An unknown file system is refused before any volume is looked at.
    tdtest::TempDir card;
    tdtest::VolumeTable table;
    tdtest::WriteHostFile(card.sub("keep"), "k");
    // A removable card like those formatted above, which leaves the name EXT4 as the reason for
    // the refusal.
    table.set("E: type=removable fs=FAT32 serial=1 root=" + card.path() + "\n");
    EXPECT_EQ(plat::FormatVolume('E', "", "EXT4", true, 1000, &message), plat::kFormatRefused);
    EXPECT_TRUE(tdtest::HostExists(card.sub("keep")));
}

}  // namespace
