// The vehicle information screen as the user sees it: the format box with and without
// a card, the download folder and its chooser, the start button on a card that holds
// the latest update already, the progress bars, and a path shortened to its field.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/state/card_detect.h"
#include "app/state/short_path.h"
#include "app/window/window_life.h"
#include "base/registry.h"
#include "platform/registry.h"
#include "platform/volumes.h"
#include "tests/app/car_info_fixture.h"
#include "tests/support/kill_point.h"
#include "transfer/version_files.h"

namespace {

const char kFixedDiskOnly[] =
    "하드디스크에만 다운로드 위치를 지정할 수 있습니다.\n\n다운로드 위치를 다시 선택해 주시기 바랍니다.";
const char kAlreadyLatest[] = "SD 카드의 지도는 이미 최신 데이터로 업데이트 되었습니다.";
const char kFolderTooLong[] = "다운로드 폴더의 경로가 너무 깁니다.\n\n더 짧은 경로의 폴더를 선택해 주십시오.";
const char kNameNotCarried[] =
    "이름에 \\ : * ? \" < > | 문자나 제어 문자가 있는\n폴더는 사용할 수 없습니다.\n\n"
    "다운로드 위치를 다시 선택해 주시기 바랍니다.";

// ---- the shortened path ----

struct PathCase {
    std::string text;
    size_t budget;
    std::string shown;
};

TEST(ShortenPathText, KeepsTheHeadAndTheNameAndNeverSplitsACharacter) {
    const std::string p45 = "C:\\Users\\someone\\Downloads\\update12\\CT01_M01x";   // 45 bytes
    const std::string hangul = "C:\\" + std::string("\xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C\xEB\x93\x9C") + "\\ABC";
    const PathCase cases[] = {
        {"C:\\Users\\me\\Downloads\\ABC", 20, "C:\\Users\\me\\Do...ABC"},
        {p45, 45, p45},
        {p45 + "y", 45, "C:\\Users\\someone\\Downloads\\updat...CT01_M01xy"},
        // The name alone is too long: the head, "..." and the name's end.
        {"C:\\dl\\averyveryverylongname.bin", 16, "C:\\...ngname.bin"},
        // Hangul is three bytes a character: a cut inside one drops that character.
        {hangul, 15, "C:\\\xEB\x8B\xA4\xEC\x9A\xB4...ABC"},
        {hangul, 14, "C:\\\xEB\x8B\xA4...ABC"},
        {"C:\\dl\\" + std::string("\xEB\x8B\xA4\xEC\x9A\xB4\xEB\xA1\x9C"), 10, "C:\\...\xEB\xA1\x9C"},
    };
    for (const PathCase& c : cases) {
        const std::string shown = ShortenPathText(c.text, c.budget);
        EXPECT_EQ(shown, c.shown) << c.text << " in " << c.budget;
        EXPECT_LE(shown.size(), c.budget);
    }
    EXPECT_EQ(p45.size(), 45u);
    EXPECT_EQ(ShortenPathText(p45 + "y", 45).size(), 45u);
}

// Measured as ten pixels a byte: the largest budget whose form fits the width.
TEST(ShortenPathToWidth, TakesTheLargestBudgetThatFitsTheField) {
    const std::string p45 = "C:\\Users\\someone\\Downloads\\update12\\CT01_M01x";
    auto tenEach = [](const std::string& t) { return (int)t.size() * 10; };
    EXPECT_EQ(ShortenPathToWidth(p45, 45, 450, tenEach), p45);
    EXPECT_EQ(ShortenPathToWidth(p45, 45, 300, tenEach), ShortenPathText(p45, 30));
    EXPECT_EQ(ShortenPathToWidth(p45, 45, 305, tenEach).size(), 30u);
    // Nothing fits: the shortest form, the head and the ellipsis.
    EXPECT_EQ(ShortenPathToWidth(p45, 45, 10, tenEach), "C:\\...");
    EXPECT_EQ(ShortenPathToWidth("C:\\a", 45, 10, tenEach), "C:\\a");
}

TEST(TrimSplitDbcsChar, DropsThePartOfACharacterACutLeft) {
    const std::string da = "\xEB\x8B\xA4";   // 다
    EXPECT_EQ(TrimSplitDbcsChar("ab" + da.substr(0, 2), true), "ab");
    EXPECT_EQ(TrimSplitDbcsChar(da.substr(1) + "ab", false), "ab");
    EXPECT_EQ(TrimSplitDbcsChar("ab" + da, true), "ab" + da);
    EXPECT_EQ(TrimSplitDbcsChar(da + "ab", false), da + "ab");
}

// ---- the screen ----

class CarInfoScreenTest : public CarInfoTest {
protected:
    void TearDown() override {
        g_bExitRequested = 0;
        CarInfoTest::TearDown();
    }
    int CheckBoxLeft(DLG_CAR_INFO* s, int id) {
        RECT r{};
        s->CheckBox().GetItemRect(s->CheckBox().IndexOf(id, 1), &r);
        return r.left;
    }
    bool Visible(DLG_CAR_INFO* s, int id) { return s->CheckBox().HasItemFlag(id, UIBASE_VISIBLE) != 0; }
    std::string Caption(DLG_CAR_INFO* s, int id) {
        const char* c = s->CheckBox().GetItemCaption(id);
        return c ? c : "";
    }
};

TEST_F(CarInfoScreenTest, WithACardTheFormatBoxIsTicked) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
    EXPECT_STREQ(GetAppData()->m_latest.map, "22.1");
    EXPECT_STREQ(GetAppData()->m_latest.app, "1.0");
    EXPECT_EQ(s->SdRootText(), "E:\\");
    EXPECT_TRUE(Visible(s, kCarInfoFormatOn));
    EXPECT_FALSE(Visible(s, kCarInfoFormatOff));
    EXPECT_EQ(CheckBoxLeft(s, kCarInfoFormatOn), 722);
    EXPECT_EQ(Caption(s, kCarInfoFormatOn), "포맷(권장사항)");
    EXPECT_EQ(s->IsFormatSelected(), 1);
    Shot("car_info.png");

    ClickFormatBox();
    EXPECT_FALSE(Visible(s, kCarInfoFormatOn));
    EXPECT_TRUE(Visible(s, kCarInfoFormatOff));
    EXPECT_EQ(s->IsFormatSelected(), 0);
    ClickFormatBox();
    EXPECT_EQ(s->IsFormatSelected(), 1);
}

TEST_F(CarInfoScreenTest, WithoutACardTheFormatBoxCannotBeTickedUntilOneArrives) {
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(Visible(s, kCarInfoFormatOn));
    EXPECT_TRUE(Visible(s, kCarInfoFormatOff));
    EXPECT_EQ(CheckBoxLeft(s, kCarInfoFormatOff), 728);
    EXPECT_EQ(Caption(s, kCarInfoFormatOff), "포맷 불가능++(SD카드 없음)");
    Click(728 + 10, 348 + 10);
    EXPECT_FALSE(Visible(s, kCarInfoFormatOn));
    EXPECT_EQ(s->IsFormatSelected(), 0);
    Shot("car_info_no_card.png");

    // A card comes: the drive count changes and the next paint builds the box again.
    tdtest::MakeHostDirs(card.path());
    table.set(cardtest::Removable('E', card.path()));
    Tick(2);
    EXPECT_STREQ(GetAppData()->m_sdRoot, "E:\\");
    EXPECT_TRUE(Visible(s, kCarInfoFormatOn));
    EXPECT_EQ(CheckBoxLeft(s, kCarInfoFormatOn), 722);
    EXPECT_EQ(Caption(s, kCarInfoFormatOn), "포맷(권장사항)");
}

TEST_F(CarInfoScreenTest, TheFormatOptionChangesOnlyBeforeTheRun) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    ClickFormatBox();
    EXPECT_TRUE(Visible(s, kCarInfoFormatOn));
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_PAUSE);
    ClickFormatBox();
    EXPECT_TRUE(Visible(s, kCarInfoFormatOn));
}

// ---- the download folder ----

struct FolderCase {
    const char* name;
    const char* volumes;     // D:'s line of the volume table, with the root added
    bool cancel;
    int result;
    const char* root;        // the download root afterwards ("" = unchanged)
    const char* stored;      // DOWNLOAD_PATH afterwards ("" = not written)
    bool refused;
    const char* mountType = nullptr;   // the chosen folder mounted with this file system
};

class FolderChoice : public CarInfoScreenTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderChoice, OnlyAFixedDiskTakesTheDownloads) {
    const FolderCase& c = GetParam();
    tdtest::TempDir d;
    table.set(std::string(c.volumes) + " root=" + d.path() + "\n");
    tdtest::TempDir mounts;
    if (c.mountType) {
        tdtest::WriteHostFile(mounts.sub("mounts"), "/dev/vda / ext4 rw 0 0\nserver:/share " +
                                                        std::filesystem::canonical(d.path()).string() + " " +
                                                        c.mountType + " rw 0 0\n");
        plat::SetMountListForTesting(mounts.sub("mounts"));
    }
    struct MountListBack {
        ~MountListBack() { plat::SetMountListForTesting(""); }
    } back;
    const std::string before = GetAppData()->m_downloadPath;
    DLG_CAR_INFO* s = Open();
    if (c.cancel)
        picker.PushCancel();
    else
        picker.PushChoice(d.path());
    server->ClearRequests();
    EXPECT_EQ(s->SelectDownloadFolder(), c.result);
    ASSERT_EQ(picker.AskedPickers().size(), 1u);
    EXPECT_EQ(picker.AskedPickers()[0].title, "복사할 디렉토리를 선택하세요");
    EXPECT_EQ(GetAppData()->m_downloadPath, std::string(*c.root ? c.root : before.c_str()));
    char stored[512] = "";
    np_Vantrel::CRegistry reg;
    if (reg.Open(plat::kHkeyCurrentUser, kSettingsKey)) reg.ReadString("DOWNLOAD_PATH", stored, sizeof stored);
    EXPECT_STREQ(stored, c.stored);
    EXPECT_EQ(BoxTexts(), c.refused ? std::vector<std::string>{kFixedDiskOnly} : std::vector<std::string>{});
    // A new folder asks for the latest versions again.
    EXPECT_EQ(server->Requests(upd::Route::kLatest).size(), *c.root ? 1u : 0u);
}

const FolderCase kFolderCases[] = {
    {"ADriveRootOfAFixedDisk", "D: type=fixed", false, 1, "D:", "D:\\", false},
    {"ARemovableDisk", "D: type=removable fs=FAT32", false, 0, "", "", true},
    {"ANetworkFolder", "D: type=remote", false, 0, "", "", true},
    // A network file system mounted on a fixed disk is a network folder all the same.
    {"AnNfsFolderOfAFixedDisk", "D: type=fixed", false, 0, "", "", true, "nfs4"},
    {"AnSshfsFolderOfAFixedDisk", "D: type=fixed", false, 0, "", "", true, "fuse.sshfs"},
    {"ALocalFileSystemOfAFixedDisk", "D: type=fixed", false, 1, "D:", "D:\\", false, "ext4"},
    {"Cancelled", "D: type=fixed", true, 1, "", "", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, FolderChoice, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A folder of the fixed disk that leads onto the card (a link to one of its folders,
// or a folder below a link to it) is a folder of the card: refused as the card is,
// and the download root stays.
TEST_F(CarInfoScreenTest, AFolderThatLeadsOntoTheCardIsRefused) {
    InsertCard();
    tdtest::MakeHostDirs(card.sub("dl/inner"));
    tdtest::TempDir fixed;
    ASSERT_EQ(symlink(card.sub("dl").c_str(), fixed.sub("to-card").c_str()), 0);
    ASSERT_EQ(symlink(card.path().c_str(), fixed.sub("to-card-root").c_str()), 0);
    const std::string before = GetAppData()->m_downloadPath;
    DLG_CAR_INFO* s = Open();
    for (const char* folder : {"to-card", "to-card-root/dl/inner"}) {
        SCOPED_TRACE(folder);
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        picker.PushChoice(fixed.sub(folder));
        EXPECT_EQ(s->SelectDownloadFolder(), 0);
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kFixedDiskOnly});
        EXPECT_EQ(GetAppData()->m_downloadPath, before);
    }
}

// The folder as DOWNLOAD_PATH holds it, "" when nothing was written.
std::string StoredDownloadPath() {
    char stored[1024] = "";
    np_Vantrel::CRegistry reg;
    if (reg.Open(plat::kHkeyCurrentUser, kSettingsKey)) reg.ReadString("DOWNLOAD_PATH", stored, sizeof stored);
    return stored;
}

// A folder of a fixed disk whose path does not fit the download root (512 bytes and
// more in the program's form) is refused as too long, not as another disk; one byte
// less is taken.
TEST_F(CarInfoScreenTest, AFolderTooLongForTheDownloadRootIsRefusedAsTooLong) {
    tdtest::TempDir d;
    table.set("D: type=fixed root=" + d.path() + "\n");
    const std::string before = GetAppData()->m_downloadPath;
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    for (size_t length : {512u, 600u, 511u}) {
        SCOPED_TRACE(length);
        // "D:\" and folders of at most 200 bytes up to `length` bytes.
        std::string rel;
        while (3 + rel.size() < length) {
            if (!rel.empty()) rel += "/";
            rel += std::string(std::min<size_t>(200, length - 3 - rel.size()), char('a' + rel.size() % 26));
        }
        ASSERT_EQ(3 + rel.size(), length);
        tdtest::MakeHostDirs(d.sub(rel));
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        picker.PushChoice(d.sub(rel));
        std::string win = "D:\\" + rel;
        std::replace(win.begin(), win.end(), '/', '\\');
        if (length < 512) {
            EXPECT_EQ(s->SelectDownloadFolder(), 1);
            EXPECT_TRUE(BoxTexts().empty());
            EXPECT_EQ(GetAppData()->m_downloadPath, win);
            EXPECT_EQ(StoredDownloadPath(), win);
        } else {
            EXPECT_EQ(s->SelectDownloadFolder(), 0);
            ASSERT_EQ(BoxTexts(), std::vector<std::string>{kFolderTooLong});
            EXPECT_EQ(carinfotest::Record().boxes[0].caption, "톨리베인");
            EXPECT_EQ(carinfotest::Record().boxes[0].flags, 16u);
            EXPECT_EQ(GetAppData()->m_downloadPath, before);
            EXPECT_EQ(StoredDownloadPath(), "");
        }
    }
}

// A folder whose name, or whose parent's, the program's form of a path cannot carry
// back to it: a backslash would make it another folder, one that may well be there;
// ':', '*', '?' and the like, or a control character, name no folder at all, so that
// every download into it would fail. Refused at the choice, the download root stays.
TEST_F(CarInfoScreenTest, AFolderWhoseNameThePathsCannotCarryIsRefused) {
    tdtest::TempDir d;
    table.set("D: type=fixed root=" + d.path() + "\n");
    tdtest::MakeHostDirs(d.sub("maps/2024"));   // the folder it would become
    const std::string before = GetAppData()->m_downloadPath;
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    for (const char* folder : {"maps\\2024", "a\\b/inner", "maps 12:30", "what?", "all*", "x\"y", "a<b>", "a|b",
                               "tab\there", "line\nbreak", "parent:x/inner"}) {
        SCOPED_TRACE(folder);
        tdtest::MakeHostDirs(d.sub(folder));
        {
            std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
            carinfotest::Record().boxes.clear();
        }
        picker.PushChoice(d.sub(folder));
        EXPECT_EQ(s->SelectDownloadFolder(), 0);
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{kNameNotCarried});
        EXPECT_EQ(carinfotest::Record().boxes[0].caption, "톨리베인");
        EXPECT_EQ(carinfotest::Record().boxes[0].flags, 16u);
        EXPECT_EQ(GetAppData()->m_downloadPath, before);
        EXPECT_EQ(StoredDownloadPath(), "");
    }
    // The same folder without the backslash is taken.
    picker.PushChoice(d.sub("maps/2024"));
    EXPECT_EQ(s->SelectDownloadFolder(), 1);
    EXPECT_EQ(GetAppData()->m_downloadPath, std::string("D:\\maps\\2024"));
}

// ---- the start button on a card that has the update already ----

struct LatestCase {
    const char* name;
    const char* sdVersion;   // the card's sdversion line ("" = none)
    const char* oldFirmware;
    const char* cardMap;
    const char* newFirmware;
    const char* newMap;
    bool latest;
};

class AlreadyLatest : public CarInfoScreenTest, public ::testing::WithParamInterface<LatestCase> {};

TEST_P(AlreadyLatest, EndsTheProgramOrStartsTheRun) {
    const LatestCase& c = GetParam();
    InsertCard("fs=FAT32 free=1073741824", c.sdVersion);
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    CAppData* app = GetAppData();
    snprintf(app->m_oldFirmware, sizeof app->m_oldFirmware, "%s", c.oldFirmware);
    // The card's version as read, and its short copy cut to 49 bytes.
    snprintf(app->m_cardMapVersionLong, sizeof app->m_cardMapVersionLong, "%s", c.cardMap);
    snprintf(app->m_cardMapVersion, sizeof app->m_cardMapVersion, "%s", c.cardMap);
    snprintf(app->m_newFirmware, sizeof app->m_newFirmware, "%s", c.newFirmware);
    snprintf(app->m_newMap, sizeof app->m_newMap, "%s", c.newMap);
    ClickFormatBox();
    // A run that starts stops at its first box: the lists do not come.
    upd::RouteFaults faults;
    faults.status = 503;
    server->SetRouteFaults(upd::Route::kFileList, faults);
    ClickStart();
    if (c.latest) {
        ASSERT_EQ(BoxTexts(), std::vector<std::string>{kAlreadyLatest});
        EXPECT_EQ(carinfotest::Record().boxes[0].caption, "SD 업데이트");
        EXPECT_TRUE(IsQuitRequested());
        EXPECT_EQ(g_bExitRequested, 1);
        EXPECT_EQ(GetCarInfoScreen(), nullptr);
        EXPECT_TRUE(server->Requests(upd::Route::kSessionStatus).empty());
    } else {
        EXPECT_FALSE(IsQuitRequested());
        EXPECT_FALSE(server->Requests(upd::Route::kFileList).empty());
    }
}

const LatestCase kLatestCases[] = {
    {"CardVersionsEqualTheLatest", "CT01.M01.2.0", "x", "23.0", "CT01.M01.2.0", "23.0", true},
    {"CardSoftwareOlder", "CT01.M01.1.9", "x", "23.0", "CT01.M01.2.0", "23.0", false},
    {"CardMapOlder", "CT01.M01.2.0", "x", "22.0", "CT01.M01.2.0", "23.0", false},
    // Only swversion.info, the half of a mark that a write cut short leaves: not the
    // latest, whatever it says.
    {"NoSdVersionOldFirmwareEqual", "", "CT01.M01.2.0", "23.0", "CT01.M01.2.0", "23.0", false},
    {"NoSdVersionOldFirmwareOlder", "", "CT01.M01.1.0", "23.0", "CT01.M01.2.0", "23.0", false},
    {"NoSdVersionEmptyTexts", "", "", "", "", "", false},
    // A card version longer than the latest one's field: equal in its first 49 bytes
    // only, so not the latest.
    {"CardMapLongerThanItsShortCopy", "CT01.M01.2.0", "x", "2024.01.0000000000000000000000000000000000000000-rev2",
     "CT01.M01.2.0", "2024.01.0000000000000000000000000000000000000000-", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, AlreadyLatest, ::testing::ValuesIn(kLatestCases),
                         [](const ::testing::TestParamInfo<LatestCase>& info) { return std::string(info.param.name); });

// A kill at the open, the write or the rename of either version file of a card that
// holds every file of the latest update, then the next start: the card is read as
// the start screen reads it and is never taken for one that has the update, and what
// the kill left under a temporary name goes with the next run's clean-up.
TEST_F(CarInfoScreenTest, AHalfWrittenMarkIsNeverTakenForTheLatest) {
    upd::RouteFaults faults;
    faults.status = 503;   // a run that starts stops at its first box
    server->SetRouteFaults(upd::Route::kFileList, faults);
    const char* latest = "CT01.M01.2.0";
    const std::string swversion = card.sub("swversion/swversion.info");
    // Read as the start screen does, then the start button.
    auto startSays = [&]() {
        CARD_READ_STATE state{};
        ReadSwVersionInfo("E:\\swversion\\swversion.info", "E:\\swversion\\sdversion.info", &state);
        carinfotest::Record().boxes.clear();
        Open();
        // The latest versions of the answer, the card's map as new as they are.
        CAppData* app = GetAppData();
        snprintf(app->m_oldFirmware, sizeof app->m_oldFirmware, "%s", app->m_cardSwLine);
        snprintf(app->m_cardMapVersion, sizeof app->m_cardMapVersion, "%s", "23.0");
        snprintf(app->m_cardMapVersionLong, sizeof app->m_cardMapVersionLong, "%s", "23.0");
        snprintf(app->m_newFirmware, sizeof app->m_newFirmware, "%s", latest);
        snprintf(app->m_newMap, sizeof app->m_newMap, "%s", "23.0");
        ClickFormatBox();
        ClickStart();
        std::vector<std::string> boxes = BoxTexts();
        HideCarInfoScreen();
        StopAllThreads();
        ResetQuitFlagForTesting();
        g_bExitRequested = 0;
        return std::find(boxes.begin(), boxes.end(), kAlreadyLatest) != boxes.end();
    };
    for (const char* file : {"sdversion.info", "swversion.info"}) {
        for (const tdtest::AtomicStep& step : tdtest::AtomicWriteSteps(card.sub(std::string("swversion/") + file))) {
            SCOPED_TRACE(std::string(file) + " at " + step.op);
            InsertCard();
            ASSERT_EQ(DeleteVersionInfoFiles("E:\\"), 1);   // as the copy does before its first file
            std::string why;
            ASSERT_TRUE(tdtest::KillAtFileStep(step.op, tdtest::EndsWith(step.path.substr(step.path.rfind('/'))),
                                               [&] { WriteVersionInfoFiles("E:\\", latest); }, &why))
                << why;
            EXPECT_FALSE(startSays());
            ASSERT_EQ(DeleteVersionInfoFiles("E:\\"), 1);
            EXPECT_TRUE(tdtest::HostTree(card.sub("swversion")).empty());
        }
    }
    // The whole mark: the card has the update.
    InsertCard();
    ASSERT_EQ(WriteVersionInfoFiles("E:\\", latest), 1);
    EXPECT_TRUE(startSays());
}

// ---- the bars ----

TEST_F(CarInfoScreenTest, BarsAreClampedAndAStartedFileShowsAtLeastItsCorners) {
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    CTransferEvents& e = s->Events();
    e.SetListTotals(1000, 3, 3);
    e.OnDownloadEvent(DL_EVENT_BYTES, 1500, 0, nullptr);   // more than the total
    e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 1000, 0, nullptr);
    e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 10, 0, "roads.bin");   // 1 %
    Shot("car_info_bars.png");
    EXPECT_TRUE(Logged("DrawProgress_total Percent Error: 150"));
    // The total bar (600..835 at y 499) is full; the current one (600..835 at y 481)
    // is filled over its rounded corners only.
    EXPECT_EQ(Pixel(610, 499), Pixel(825, 499));
    EXPECT_NE(Pixel(610, 481), Pixel(700, 481));
    EXPECT_EQ(Pixel(700, 481), Pixel(825, 481));
}

}  // namespace
