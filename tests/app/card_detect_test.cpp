#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/state/app_data.h"
#include "app/state/card_detect.h"
#include "app/state/drive_scan.h"
#include "platform/paths.h"
#include "skin/ui_list.h"
#include "tests/support/card_fixture.h"

using cardtest::Removable;
using cardtest::WriteCard;

namespace {

class CardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAppDataForTesting();
        ResetCardFlags();
    }
    void TearDown() override { ResetAppDataForTesting(); }
    CAppData* app() { return GetAppData(); }
    // Host folders e, f, g, ... under the test folder.
    std::string folder(const char* name) {
        std::string d = dir.sub(name);
        tdtest::MakeHostDirs(d);
        return d;
    }
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
};

}  // namespace

// ---- the two drive rules over one scan ----

TEST_F(CardTest, FillDriveListSetsTheRootOnlyForOneDriveAndClearsItForNone) {
    struct Case {
        int drives;
        const char* root;   // m_sdRoot afterwards (it was "Q:\")
        bool textsKept;     // the card's sdversion and short software texts
    } cases[] = {{0, "", false}, {1, "E:\\", true}, {2, "Q:\\", true}, {3, "Q:\\", true}};
    for (const Case& c : cases) {
        std::string lines;
        for (int i = 0; i < c.drives; ++i) lines += Removable((char)('E' + i), folder(std::to_string(i).c_str()));
        lines += "D: type=fixed root=" + folder("fixed") + "\n";
        table.set(lines);
        strcpy(app()->m_sdRoot, "Q:\\");
        strcpy(app()->m_cardSdVersion, "VELMOR.VX1.1.0");
        strcpy(app()->m_cardSwShort, "VELMOR.VX1.1.0.0");
        EXPECT_EQ(FillDriveList(), c.drives) << c.drives;
        EXPECT_EQ(app()->m_driveList.GetCount(), c.drives);
        EXPECT_STREQ(app()->m_sdRoot, c.root) << c.drives;
        EXPECT_EQ(app()->m_cardSdVersion[0] != 0, c.textsKept) << c.drives;
        EXPECT_EQ(app()->m_cardSwShort[0] != 0, c.textsKept) << c.drives;
    }
}

TEST_F(CardTest, TheStartScreenScanPrefersTheDriveHoldingTheSoftwareFile) {
    std::string e = folder("e"), f = folder("f");
    table.set(Removable('E', e, "FIRST") + Removable('F', f, "SECOND") + "G: type=removable media=0 root=" +
              folder("g") + "\n");
    char root[16];
    // Neither holds it: the first drive.
    EXPECT_EQ(ScanRemovableDrives(root, sizeof root), 2);
    EXPECT_STREQ(root, "E:\\");
    // Only the second (higher letter) holds it: the second.
    WriteCard(f, "VELMOR.VX1.1.0.0");
    EXPECT_EQ(ScanRemovableDrives(root, sizeof root), 2);
    EXPECT_STREQ(root, "F:\\");
    EXPECT_TRUE(DetectSdCard());
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");
    // Both gone: no drive, and the card root is emptied.
    table.set("");
    EXPECT_EQ(ScanRemovableDrives(root, sizeof root), 0);
    EXPECT_STREQ(root, "");
    EXPECT_STREQ(app()->m_sdRoot, "");
    EXPECT_FALSE(DetectSdCard());
}

// A drive the user chose is the card for both rules while it is listed, whichever
// drive holds the software file; while it is not, no drive is the card. Given up, the
// rules pick as before.
TEST_F(CardTest, TheChosenDriveIsTheCardForBothRules) {
    std::string e = folder("e"), f = folder("f");
    WriteCard(e, "VELMOR.VX1.1.0.0");
    const std::string both = Removable('E', e) + Removable('F', f, "OTHER");
    table.set(both);
    char root[16];
    ChooseCard("f:");
    EXPECT_STREQ(app()->m_chosenCard, "F:\\");
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");
    EXPECT_STREQ(app()->m_setting.installRoot, "F:\\");
    EXPECT_EQ(ScanRemovableDrives(root, sizeof root), 2);
    EXPECT_STREQ(root, "F:\\");
    EXPECT_TRUE(DetectSdCard());
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");
    strcpy(app()->m_sdRoot, "E:\\");
    EXPECT_EQ(FillDriveList(), 2);
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");

    // F: goes: the other drive does not take its place, even alone.
    table.set(Removable('E', e));
    strcpy(app()->m_cardSdVersion, "VELMOR.VX1.1.0");
    strcpy(app()->m_cardSwShort, "VELMOR.VX1.1.0.0");
    EXPECT_EQ(FillDriveList(), 1);
    EXPECT_STREQ(app()->m_sdRoot, "");
    EXPECT_STREQ(app()->m_cardSdVersion, "");
    EXPECT_STREQ(app()->m_cardSwShort, "");
    EXPECT_EQ(ScanRemovableDrives(root, sizeof root), 1);
    EXPECT_STREQ(root, "");
    EXPECT_FALSE(DetectSdCard());
    EXPECT_STREQ(app()->m_sdRoot, "");
    // Back, it is the card again.
    table.set(both);
    EXPECT_EQ(FillDriveList(), 2);
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");

    // Given up: the drive holding the software file, and one drive alone.
    ForgetChosenCard();
    EXPECT_TRUE(DetectSdCard());
    EXPECT_STREQ(app()->m_sdRoot, "E:\\");
    table.set(Removable('F', f));
    EXPECT_EQ(FillDriveList(), 1);
    EXPECT_STREQ(app()->m_sdRoot, "F:\\");

    // A choice that names no drive of the list (a fixed disk, a folder) gives no card.
    table.set(both + "D: type=fixed root=" + folder("fixed") + "\n");
    for (const char* other : {"D:\\", "E:\\NAVI", "G:\\"}) {
        SCOPED_TRACE(other);
        ChooseCard(other);
        EXPECT_STREQ(app()->m_sdRoot, "");
        EXPECT_EQ(FillDriveList(), 2);
        EXPECT_STREQ(app()->m_sdRoot, "");
        EXPECT_FALSE(DetectSdCard());
    }
    EXPECT_TRUE(IsSameDriveRoot("e:\\", "E:\\"));
    EXPECT_FALSE(IsSameDriveRoot("E:\\", "E:"));
    EXPECT_FALSE(IsSameDriveRoot("", ""));
}

TEST_F(CardTest, DriveRowsKeepTheirRootsAcrossARefill) {
    table.set(Removable('E', folder("e")) + Removable('H', folder("h"), "OTHER"));
    ASSERT_EQ(FillDriveList(), 2);
    UILIST list;
    ASSERT_EQ(AddDriveRows(&list), 2);
    char root[16];
    ASSERT_EQ(GetDriveRowRoot(&list, 1, root, sizeof root), 1);
    EXPECT_STREQ(root, "H:\\");
    EXPECT_STREQ(list.GetRow(1)->text[0], "H:\\ [OTHER] - 1.00 GB / 2.00 GB");
    // The drive list is refilled (and emptied) under the rows: they keep their copy.
    table.set("");
    EXPECT_EQ(FillDriveList(), 0);
    ASSERT_EQ(GetDriveRowRoot(&list, 1, root, sizeof root), 1);
    EXPECT_STREQ(root, "H:\\");
    EXPECT_EQ(GetDriveRowRoot(&list, 2, root, sizeof root), 0);
    EXPECT_STREQ(root, "");
    EXPECT_EQ(AddDriveRows(&list), 0);
}

// ---- the card's version files ----

TEST_F(CardTest, TheSoftwareLineGivesCarTypeAndModel) {
    cardtest::AddSampleModels();
    const std::string longLine = "VELMOR.VX2.1.0.0." + std::string(300, 'x');
    struct Case {
        std::string sw, sd;
        const char* type;
        const char* model;
        int matched;
        const char* folder;   // the chosen vehicle's model folder
    } cases[] = {
        {"VELMOR.VX1.1.0.0\r\nsecond line", "VELMOR.VX1.1.0\n", "VELMOR", "VX1", 1, "VELMOR_VX1"},
        {"\xEF\xBB\xBFQUINDAR.Q1", "", "QUINDAR", "Q1", 1, "QUINDAR_Q1"},
        {"VELMOR.VX9.1.0.0", "x", "VELMOR", "VX9", 0, ""},   // type found, model not
        {"SOVRENNA", "", "SOVRENNA", "", 0, ""},
        {longLine, "", "VELMOR", "VX2", 1, "VELMOR_VX2"},
    };
    for (const Case& c : cases) {
        tdtest::TempDir card;
        WriteCard(card.path(), c.sw, c.sd);
        memset(&app()->m_selectedCar, 0, sizeof app()->m_selectedCar);
        CARD_READ_STATE state;
        std::string sw, sd;
        ASSERT_TRUE(plat::ToWindowsPath(card.sub("swversion/swversion.info"), &sw));
        ASSERT_TRUE(plat::ToWindowsPath(card.sub("swversion/sdversion.info"), &sd));
        EXPECT_EQ(ReadSwVersionInfo(sw.c_str(), sd.c_str(), &state), 1) << c.sw;
        EXPECT_STREQ(app()->m_cardTypeCode, c.type);
        EXPECT_STREQ(app()->m_cardModelCode, c.model);
        EXPECT_EQ(state.modelMatched, c.matched) << c.sw;
        EXPECT_STREQ(app()->m_selectedCar.modelFolder, c.folder);
        EXPECT_STREQ(app()->m_cardSdVersion, c.sd.substr(0, c.sd.find('\n')).c_str());
    }
    // The long line: 199 bytes kept, the short copy 49.
    EXPECT_EQ(strlen(app()->m_cardSwLine), 199u);
    EXPECT_EQ(strlen(app()->m_cardSwShort), 49u);
    EXPECT_EQ(std::string(app()->m_cardSwLine), longLine.substr(0, 199));
    // The chosen vehicle of the last match.
    EXPECT_STREQ(app()->m_selectedCar.carTypeName, "벨모어");
    EXPECT_STREQ(app()->m_selectedCar.modelName, "벨모어 VX2");
    EXPECT_EQ(app()->m_selectedCar.generation, 2);

    // No software file: not read; the sdversion text is emptied.
    CARD_READ_STATE state;
    strcpy(app()->m_cardSdVersion, "old");
    EXPECT_EQ(ReadSwVersionInfo("C:\\nowhere\\swversion.info", "C:\\nowhere\\sdversion.info", &state), 0);
    EXPECT_STREQ(app()->m_cardSdVersion, "");
}

TEST_F(CardTest, TheMapVersionFile) {
    const std::string bigObject = "{\"map_data_version\": \"2024.01\", \"pad\": \"" + std::string(2048, 'p') + "\"}";
    struct Case {
        std::string bytes;
        int result;
        const char* version;
    } cases[] = {
        {"\xEF\xBB\xBF{\"map_data_version\":\"2023.01\"}", 1, "2023.01"},
        {"{\"map_data_version\": 5}", 1, ""},
        {"{\"other\": \"x\"}", 1, ""},
        {"{\"map_data_version\": ", 0, "알 수 없음."},
        {"[\"2023.01\"]", 0, "알 수 없음."},
        {bigObject, 1, "2024.01"},   // 2 KB: read whole, not cut at 1023 bytes
        {"{\"map_data_version\":\"" + std::string(kCardFileLimit, '9') + "\"}", 0, "알 수 없음."},  // over the bound
    };
    tdtest::TempDir card;
    std::string path;
    ASSERT_TRUE(plat::ToWindowsPath(card.sub("map_version.set"), &path));
    for (const Case& c : cases) {
        tdtest::WriteHostFile(card.sub("map_version.set"), c.bytes);
        EXPECT_EQ(ReadMapVersionSet(path.c_str()), c.result) << c.bytes.substr(0, 40);
        EXPECT_STREQ(app()->m_cardMapVersionLong, c.version);
        EXPECT_STREQ(app()->m_cardMapVersion, c.version);
    }
    tdtest::WriteHostFile(card.sub("map_version.set"), bigObject);
    ReadMapVersionSet(path.c_str());
    EXPECT_EQ(std::string(app()->m_cardMapText), bigObject.substr(0, 259));
    EXPECT_EQ(ReadMapVersionSet("C:\\nowhere\\map_version.set"), 0);
    EXPECT_STREQ(app()->m_cardMapVersion, "알 수 없음.");
}

TEST_F(CardTest, TheCardIsReadFromItsRootOnceAndOnlyFromARemovableDrive) {
    cardtest::AddSampleModels();
    std::string e = folder("e");
    WriteCard(e, "VELMOR.VX1.1.0.0", "VELMOR.VX1.1.0", "{\"map_data_version\":\"2023.01\"}");
    table.set(Removable('E', e) + "D: type=fixed root=" + folder("d") + "\n");
    CARD_READ_STATE state;
    strcpy(app()->m_sdRoot, "D:\\");
    EXPECT_EQ(ReadSdCardInfo(&state), 0);   // a fixed drive is never read
    ASSERT_TRUE(DetectSdCard());
    EXPECT_EQ(ReadSdCardInfo(&state), 1);
    EXPECT_EQ(state.mapResult, 1);
    EXPECT_EQ(state.modelMatched, 1);
    EXPECT_STREQ(app()->m_cardMapVersion, "2023.01");
    EXPECT_STREQ(app()->m_cardSdVersion, "VELMOR.VX1.1.0");
    // Read once: a changed card file is not read again while the results stand.
    WriteCard(e, "QUINDAR.Q1", "", "{\"map_data_version\":\"2099.01\"}");
    EXPECT_EQ(ReadSdCardInfo(&state), 1);
    EXPECT_STREQ(app()->m_cardTypeCode, "VELMOR");
    EXPECT_STREQ(app()->m_cardMapVersion, "2023.01");
    // A card without a map file leaves the map texts as they are.
    CARD_READ_STATE fresh;
    std::error_code ec;
    std::filesystem::remove_all(e + "/NAVI", ec);
    EXPECT_EQ(ReadSdCardInfo(&fresh), 1);
    EXPECT_EQ(fresh.mapResult, 0);
    EXPECT_STREQ(app()->m_cardMapVersion, "2023.01");
    EXPECT_STREQ(app()->m_cardTypeCode, "QUINDAR");
    EXPECT_EQ(ReadSdCardInfo(nullptr), 0);
}
