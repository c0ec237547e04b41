#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/format.h"
#include "platform/volumes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FormatVolumeTest, AFolderCardIsEmptiedAndRelabelledNothingElseIsTouched) {
    tdtest::TempDir card, fixed, outside;
    tdtest::VolumeTable table;
    tdtest::MakeHostDirs(card.sub("NAVI/DATA"));
    tdtest::WriteHostFile(card.sub("NAVI/DATA/map.bin"), "map");
    tdtest::WriteHostFile(fixed.sub("precious"), "keep");
    tdtest::WriteHostFile(outside.sub("keep"), "keep");
    symlink(outside.path().c_str(), card.sub("link").c_str());
    table.set("E: type=removable fs=NTFS label=OLD serial=1 root=" + card.path() + "\n" +
              "F: type=fixed fs=FAT32 root=" + fixed.path() + "\n" +
              "G: type=removable media=0 root=" + card.path() + "\n");

    struct {
        char letter;
        int result;
    } refusals[] = {{'F', plat::kFormatRefused}, {'G', plat::kFormatRefused}, {'Q', plat::kFormatRefused},
                    {'1', plat::kFormatRefused}};
    for (const auto& r : refusals) {
        std::string why;
        EXPECT_EQ(plat::FormatVolume(r.letter, "", 1000, &why), r.result) << r.letter;
        EXPECT_FALSE(why.empty());
    }
    EXPECT_TRUE(tdtest::HostExists(fixed.sub("precious")));
    EXPECT_TRUE(tdtest::HostExists(card.sub("NAVI/DATA/map.bin")));

    std::string why;
    ASSERT_EQ(plat::FormatVolume('E', "NAVICARD", 1000, &why), plat::kFormatOk) << why;
    EXPECT_TRUE(tdtest::HostExists(card.path()));
    EXPECT_FALSE(tdtest::HostExists(card.sub("NAVI")));
    EXPECT_FALSE(tdtest::HostExists(card.sub("link")));
    EXPECT_TRUE(tdtest::HostExists(outside.sub("keep")));
    plat::VolumeInfo v;
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "NAVICARD");
    EXPECT_EQ(v.fileSystem, "FAT32");
    EXPECT_EQ(v.serial, 1u);

    ASSERT_EQ(plat::FormatVolume('E', "", 1000, &why), plat::kFormatOk);
    ASSERT_TRUE(plat::GetVolume('E', &v));
    EXPECT_EQ(v.label, "");
}

}  // namespace
