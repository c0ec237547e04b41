// The copy-progress dialog: its copy list, layout and the copy onto a folder card
// through the copy thread, with a good run, a failed file and a card pulled midway.
#include "account/copy_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "account/copy_list.h"
#include "app/state/app_data.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "tests/account/account_fixture.h"
#include "tests/support/card_fixture.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"
#include "tests/support/wait.h"
#include "skin/screen_buffer.h"
#include "skin/xdc.h"
#include "transfer/card_threads.h"
#include "transfer/legacy_records.h"
#include "transfer/transfer_control.h"

namespace {

// Records in order the results the copy dialog reports to the view that opened it, so a test can
// check both the value and that it came once. Ends of children other than UI_VIEW_COPY are
// ignored.
class ParentView : public RecordingView {
public:
    ParentView() : RecordingView(UI_VIEW_MAIN) {}
    void OnChildEnd(int childId, UI_VW*, int result) override {
        if (childId == UI_VIEW_COPY) ends.push_back(result);
    }
    std::vector<int> ends;
};

// Holds the copy thread at its first file result until the test lets it go.
struct WorkerGate {
    // Guards the three flags below, which the test and the copy thread both touch while a copy
    // runs.
    std::mutex mutex;
    std::condition_variable cv;
    // The test sets armed to ask for a hold, the hook sets reached when it stops, and the test
    // sets open to release it. Because reached stays set, the hold happens once per test and later
    // file results pass straight through.
    bool armed = false, reached = false, open = false;
};
WorkerGate g_gate;
// Counts the ticks at which the dialog showed more than 100 percent. Nothing resets it between
// tests, so a check for 0 also covers the tests run earlier in the same process.
std::atomic<int> g_percentOver{0};

// Installed as the copy event hook by SetUp. It stops its caller inside the first file result,
// which gives a test a fixed point at which one file is finished and the next has not begun.
void HoldAtFirstResult(int type, const char*) {
    if (type != INSTALL_EVENT_FILE_RESULT) return;
    std::unique_lock<std::mutex> lock(g_gate.mutex);
    // Tests that leave the gate unarmed, and results after the first hold, must not block here.
    if (!g_gate.armed || g_gate.reached) return;
    g_gate.reached = true;
    g_gate.cv.notify_all();
    // The wait gives up the mutex, so the test can take it to set open. The predicate covers an
    // open that came before the wait, and the time limit lets the thread go on even if the test
    // never releases it.
    g_gate.cv.wait_for(lock, std::chrono::milliseconds(tdtest::kEventWaitMs), [] { return g_gate.open; });
}

// Gives each test a set of three files on the host disk, a folder that plays the memory card as
// drive E, an active parent view and the gate hook. The tests then open the dialog themselves with
// Show, so they can still change the scan list or the card first.
class CopyDialogTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        RegisterCardThreads();
        SetCopyEndPauseForTesting(0);
        ResetCopyPathsForTesting();
        // The gate is a global and keeps the flags of the previous test, so it is put back before
        // the hook that reads it is installed.
        g_gate.armed = g_gate.reached = g_gate.open = false;
        SetCopyEventHookForTesting(HoldAtFirstResult);
        // The install set: three files, one of them empty, names in mixed case.
        set_ = dir_.sub("set");
        tdtest::MakeHostDirs(set_ + "/NAVI/Sub");
        // 1536 bytes is exactly 1.5 times 1024 and shows as "1.500KB", while the 1023 bytes of the
        // next file are the largest size still shown in bytes. With the empty file the set totals
        // 2559 bytes.
        tdtest::WriteHostFile(set_ + "/NAVI/Map.bin", std::string(1536, 'm'));
        tdtest::WriteHostFile(set_ + "/NAVI/Sub/Data.bin", std::string(1023, 'd'));
        tdtest::WriteHostFile(set_ + "/NAVI/Empty.bin", "");
        std::string windows;
        ASSERT_TRUE(plat::ToWindowsPath(set_, &windows));
        snprintf(GetCopyPaths()->installPath, sizeof GetCopyPaths()->installPath, "%s", windows.c_str());
        snprintf(GetCopyPaths()->cardFolder, sizeof GetCopyPaths()->cardFolder, "%s", "NAVI");
        // Scan list 0 is what the dialog fills its copy list from, so it must be loaded before
        // Show. The scan starts inside NAVI, and the rows later carry that folder in front, as in
        // "NAVI\MAP.BIN".
        ASSERT_EQ(LoadScanList(0, (windows + "\\NAVI").c_str()), 1);
        card_ = dir_.sub("card");
        tdtest::MakeHostDirs(card_);
        // Maps drive E to the host folder card_, so what the program writes below "E:\" can be
        // checked with plain host paths.
        table_.set(cardtest::Removable('E', card_));
        CAppData* app = GetAppData();
        snprintf(app->m_setting.installRoot, sizeof app->m_setting.installRoot, "%s", "E:\\");
        // This text is what a complete copy is expected to leave in swversion/swversion.info on
        // the card.
        snprintf(app->m_latest.firmware, sizeof app->m_latest.firmware, "%s", "VELMOR.V22.1.0");
        parent_.Open(nullptr);
        // With the parent active before the dialog opens, the tests can check that it becomes
        // active again once the dialog has gone.
        UI_SetActive(&parent_);
    }
    void TearDown() override {
        {
            // The gate opens before anything else, so a copy thread still held in the hook after a
            // failed assertion can run on. Setting the flag under the mutex keeps the wake-up from
            // falling between the waiter's check and its sleep.
            std::lock_guard<std::mutex> lock(g_gate.mutex);
            g_gate.open = true;
        }
        g_gate.cv.notify_all();
        // The test may already have closed the dialog, so it is looked up again here instead of
        // being kept in a member.
        if (DLG_COPY* d = GetCopyDialog()) Drop(d);
        StopAllThreads();
        // The hook is taken out after StopAllThreads, so it stays in place for as long as the copy
        // thread may still report through it.
        SetCopyEventHookForTesting(nullptr);
        parent_.Close();
        // A test may have pointed this at parent_, which goes with the fixture, while the
        // application data is global.
        GetAppData()->m_pCarInfo = nullptr;
        ResetCopyPathsForTesting();
        AccountScreenTest::TearDown();
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. Callers
    // therefore test the pointer themselves before using it.
    DLG_COPY* Show() {
        ShowCopyDialog(&parent_);
        DLG_COPY* d = GetCopyDialog();
        EXPECT_NE(d, nullptr);
        EXPECT_EQ(UI_GetActive(), d);
        return d;
    }
    // UI ticks, the copy thread running meanwhile, until done(); the bound is real time,
    // as the thread's pace is the machine's.
    template <class F>
    bool TickUntil(F done) {
        // Each round advances the simulated UI time, samples the percentage and then sleeps
        // briefly in real time so the copy thread gets to run. The result is false when done() has
        // not come true within the limit.
        return tdtest::WaitForPumping(done, tdtest::kEventWaitMs, [this] {
            ui.Advance(250);
            // The dialog is looked up anew each round because the tick just made may have closed
            // and deleted it.
            if (DLG_COPY* d = GetCopyDialog(); d && d->GetPercent() > 100) ++g_percentOver;
            plat::Sleep(5);
        });
    }
    // Takes a path relative to the card's root with forward slashes. The copy writes the set's
    // names in upper case, so a test asks for "NAVI/EMPTY.BIN" although the set holds "Empty.bin".
    bool OnCard(const std::string& rel) const { return tdtest::HostExists(card_ + "/" + rel); }

    std::string set_, card_;
    tdtest::VolumeTable table_;
    ParentView parent_;
};

}  // namespace

// The cases stand on both sides of each change of unit. 1073741823 is still divided by 1048576 and
// rounds up to "1024.000MB", while one byte more gives an empty text.
TEST(CopySizeTextTest, BytesKilobytesMegabytesAndNothingFromAGigabyte) {
    const struct {
        uint64_t size;
        const char* text;
    } cases[] = {{0, "0Byte"},          {1023, "1023Byte"},      {1024, "1.000KB"},
                 {1536, "1.500KB"},     {1048576, "1.000MB"},    {1073741823, "1024.000MB"},
                 {1073741824, ""},      {5368709120ull, ""}};
    for (const auto& c : cases) {
        // The buffer starts with a text of its own, so an empty result proves that the function
        // cleared it and did not merely leave it alone.
        char text[32] = "x";
        FormatCopySizeText(c.size, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.size;
    }
}

// The two arguments of 26 come back as the animation's size: 726 to 752 across and 318 to 344
// down. Both bars are 18 high with their text row directly above, and the second pair stands 48
// below the first.
TEST(CopyLayoutTest, RectanglesOfTheDefaultScreen) {
    COPY_LAYOUT l;
    LayoutCopyDialog(RECT{12, 56, 888, 538}, RECT{60, 59, 840, 268}, 26, 26, &l);
    const struct {
        const char* what;
        RECT got, want;
    } cases[] = {
        {"version panel", l.versionPanel, {60, 59, 390, 268}},
        {"list", l.list, {407, 69, 830, 258}},
        {"status", l.status, {60, 275, 840, 295}},
        {"progress frame", l.progressFrame, {60, 298, 840, 533}},
        {"progress text", l.progressText, {84, 396, 636, 416}},
        {"overall bar", l.overallBar, {84, 416, 636, 434}},
        {"second text", l.secondText, {84, 444, 636, 464}},
        {"file bar", l.fileBar, {84, 464, 636, 482}},
        {"animation", l.animation, {726, 318, 752, 344}},
    };
    for (const auto& c : cases) {
        // Names the rectangle in any failure below, since the four comparisons read the same for
        // each case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got.left, c.want.left);
        EXPECT_EQ(c.got.top, c.want.top);
        EXPECT_EQ(c.got.right, c.want.right);
        EXPECT_EQ(c.got.bottom, c.want.bottom);
    }
}

TEST_F(CopyDialogTest, TheListShowsEachFileWithItsSizeAndAPathOutsideIsRefused) {
    // An entry that climbs out of its folder, as a damaged scan could hold it.
    plat::FindData evil;
    // Joined to the scanned folder this gives "NAVI\..\..\EVIL.BIN", which leads out of NAVI and
    // then out of the set itself.
    evil.name = "../../Evil.bin";
    evil.size = 5;
    std::string windows;
    ASSERT_TRUE(plat::ToWindowsPath(set_ + "/NAVI", &windows));
    // The scan list accepts the entry, so the refusal checked below is the work of the dialog when
    // it fills its own list.
    ASSERT_EQ(GetLegacyLists()->scanLists[0].AddItem(windows.c_str(), evil), 1);

    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    plat::ui::HeadlessListView* list = lists.Find(kCopyListId);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsVisible());
    ASSERT_EQ(list->Columns().size(), 3u);
    EXPECT_EQ(list->Columns()[0].title, "파일명");
    // The three widths 211, 84 and 128 add up to 423, the width of the list rectangle from 407 to
    // 830 in the layout test.
    EXPECT_EQ(list->Columns()[0].width, 211);
    EXPECT_EQ(list->Columns()[1].align, plat::ui::kListAlignRight);
    EXPECT_EQ(list->Columns()[1].width, 84);
    EXPECT_EQ(list->Columns()[2].width, 128);
    // The scan list holds four entries by now; the one that leads outside is missing from the copy
    // list as well as from the rows.
    ASSERT_EQ(d->GetCopyCount(), 3);
    ASSERT_EQ(list->GetRowCount(), 3);
    // Rows are found by their text, so the test does not depend on the order in which the scan met
    // the files. FindRow gives -1 when there is no such row.
    const int map = list->FindRow("NAVI\\MAP.BIN");
    ASSERT_GE(map, 0);
    EXPECT_EQ(list->GetCell(map, 1), "1.500KB");
    EXPECT_EQ(list->GetCell(map, 2), "대기중");
    EXPECT_EQ(list->GetCell(list->FindRow("NAVI\\SUB\\DATA.BIN"), 1), "1023Byte");
    EXPECT_EQ(list->FindRow("NAVI\\..\\..\\EVIL.BIN"), -1);
    // The total is 2559: neither the empty file nor the 5 bytes of the refused entry add to it.
    EXPECT_EQ(d->GetTotalSize(), 1536u + 1023u);
    Shot("copy_dialog_ready.png");
    EXPECT_EQ(ScreenGolden(ui, hwnd, "account/copy_dialog_ready"), "");
}

TEST_F(CopyDialogTest, EveryFileCopiedEndsWithOneOnceAndMarksTheCard) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    d->OnCommand(kCopyStartButton, UI_NOTIFY_CLICKED, nullptr);
    // Starting first asks one question, which warns against removing the card. The recorder
    // answers it, so the copy goes on without a user.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "파일 복사");
    EXPECT_NE(Boxes()[0].text.find("메모리카드를 제거하면"), std::string::npos);
    ASSERT_TRUE(TickUntil([&] { return !parent_.ends.empty(); }));
    for (int i = 0; i < 8; ++i) ui.Advance(250);   // more ticks: still one end
    // Comparing the whole list checks the value 1 and also that no second end came during the
    // eight extra ticks.
    EXPECT_EQ(parent_.ends, std::vector<int>{1});
    EXPECT_EQ(d->GetEndModalCount(), 1);
    EXPECT_FALSE(d->HasFailed());
    EXPECT_EQ(d->GetPercent(), 100);
    EXPECT_EQ(d->GetCopiedSize(), d->GetTotalSize()) << "the empty file adds nothing";
    EXPECT_EQ(g_percentOver.load(), 0);
    plat::ui::HeadlessListView* list = lists.Find(kCopyListId);
    for (int i = 0; i < list->GetRowCount(); ++i) EXPECT_EQ(list->GetCell(i, 2), "복사완료") << list->GetCell(i, 0);
    EXPECT_EQ(tdtest::ReadHostFile(card_ + "/NAVI/MAP.BIN"), std::string(1536, 'm'));
    EXPECT_TRUE(OnCard("NAVI/EMPTY.BIN"));
    // The version file lies at the root of the card beside NAVI, and its text is the firmware set
    // in SetUp. It is written only when the whole set went over, as the failing test below shows.
    EXPECT_EQ(tdtest::ReadHostFile(card_ + "/swversion/swversion.info"), "VELMOR.V22.1.0");
    Shot("copy_dialog_done.png");
    // The busy frame follows the ticks the copy took.
    EXPECT_EQ(ScreenGolden(ui, hwnd, "account/copy_dialog_done", tdtest::kGoldenText, {d->Layout().animation}), "");
}

TEST_F(CopyDialogTest, OneFailedFileEndsWithThreeAndLeavesNoVersionFiles) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    // Gone after the list was made.
    std::remove((set_ + "/NAVI/Sub/Data.bin").c_str());
    // The copy list still names the deleted file, so the copy meets a missing source in the middle
    // of its run.
    d->OnCommand(kCopyStartButton, UI_NOTIFY_CLICKED, nullptr);
    ASSERT_TRUE(TickUntil([&] { return !parent_.ends.empty(); }));
    // An end of 3 tells the parent that the run finished with at least one file failed, where 1
    // means that all of them went over.
    EXPECT_EQ(parent_.ends, std::vector<int>{3});
    EXPECT_TRUE(d->HasFailed());
    plat::ui::HeadlessListView* list = lists.Find(kCopyListId);
    EXPECT_EQ(list->GetCell(list->FindRow("NAVI\\SUB\\DATA.BIN"), 2), "복사실패");
    // Without these two files a card with a gap in its set is not marked with the new version.
    EXPECT_FALSE(OnCard("swversion/swversion.info"));
    EXPECT_FALSE(OnCard("swversion/sdversion.info"));
    // Only 1536 of the 2559 bytes can arrive, which is about 60 percent.
    EXPECT_LT(d->GetPercent(), 100);
}

TEST_F(CopyDialogTest, PullingTheCardCancelsTheCopyAndTheDialogCloses) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    // Set before the start command, while no copy thread exists yet, so no lock is needed.
    g_gate.armed = true;
    d->OnCommand(kCopyStartButton, UI_NOTIFY_CLICKED, nullptr);
    {
        std::unique_lock<std::mutex> lock(g_gate.mutex);
        // Waits until the thread stands in the hook. Pulling the card earlier could meet a copy
        // that has not begun, and pulling it without a hold could meet one that is already over.
        ASSERT_TRUE(g_gate.cv.wait_for(lock, std::chrono::milliseconds(tdtest::kEventWaitMs),
                                       [] { return g_gate.reached; }))
            << "the copy thread never came to its first file";
    }
    // The first file is done; the card goes before the thread reaches the next.
    table_.set("");
    // One tick is enough for the dialog to notice the missing drive. As the thread is still held,
    // the cancel request checked next must come from the UI side.
    ui.Advance(250);
    EXPECT_TRUE(IsInstallState(INSTALL_STATE_CANCEL_REQUEST));
    {
        std::lock_guard<std::mutex> lock(g_gate.mutex);
        g_gate.open = true;
    }
    g_gate.cv.notify_all();
    ASSERT_TRUE(TickUntil([&] { return GetCopyDialog() == nullptr; }));
    // The dialog may be deleted by now, so the old pointer is only handed to UI_IsLiveView and
    // never followed.
    EXPECT_FALSE(UI_IsLiveView(d));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, "복사가 취소 되었습니다.");
    EXPECT_EQ(Boxes().back().caption, "파일 복사");
    EXPECT_EQ(UI_GetActive(), &parent_);
    // A cancelled copy closes the dialog without reporting an end to the parent, unlike both the
    // good and the failed run.
    EXPECT_TRUE(parent_.ends.empty());
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    EXPECT_FALSE(OnCard("swversion/swversion.info"));
}

TEST_F(CopyDialogTest, NoCopyWithoutTheInstallSetOrTheCardOrBesideTheVehicleScreen) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    // Only a non-null value matters here. While it is set, the start command returns without a
    // question and without a thread.
    GetAppData()->m_pCarInfo = reinterpret_cast<DLG_CAR_INFO*>(&parent_);   // stands for a live one
    d->OnCommand(kCopyStartButton, UI_NOTIFY_CLICKED, nullptr);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
    // Has to be cleared before the cases below, which would otherwise be turned away silently for
    // this reason and show no box.
    GetAppData()->m_pCarInfo = nullptr;

    const struct {
        const char* what;
        const char* installPath;
        const char* cardRoot;
    } cases[] = {{"no install set", "C:\\no\\such\\folder", "E:\\"}, {"no card", GetCopyPaths()->installPath, "F:\\"}};
    // The path is kept aside because the first case overwrites the global buffer; it is put back
    // at the end of each round, so the second case has a good install set and lacks only the card.
    const std::string installPath = GetCopyPaths()->installPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxtest::Boxes().clear();
        // In the second case c.installPath points into the very buffer that is written next. The
        // copy keeps snprintf from reading and writing the same memory.
        const std::string path = c.installPath;
        snprintf(GetCopyPaths()->installPath, sizeof GetCopyPaths()->installPath, "%s", path.c_str());
        snprintf(GetAppData()->m_setting.installRoot, sizeof GetAppData()->m_setting.installRoot, "%s", c.cardRoot);
        d->OnCommand(kCopyStartButton, UI_NOTIFY_CLICKED, nullptr);
        // Both causes give the same single message, and the question before a copy is not reached.
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "설치 경로가 설정되어 있지 않습니다.\n설치 경로를 확인하여 주시기 바랍니다.");
        EXPECT_FALSE(IsWorkerRunning(WORKER_SLOT_INSTALL));
        snprintf(GetCopyPaths()->installPath, sizeof GetCopyPaths()->installPath, "%s", installPath.c_str());
    }
    // The close button while the dialog is active takes it away.
    d->OnCommand(kCopyCloseButton, UI_NOTIFY_CLICKED, nullptr);
    EXPECT_EQ(GetCopyDialog(), nullptr);
    EXPECT_EQ(UI_GetActive(), &parent_);
}

// Filling the list loads the set's .EXT list from the card: "NAVI.EXT" beside the
// set's folder there; without one (or without a card root) the list stays empty.
TEST_F(CopyDialogTest, FillingTheListLoadsTheSetsExtListFromTheCard) {
    SCAN_FILE_ITEM a{}, b{};
    std::snprintf(a.path, sizeof a.path, "%s", "/MAP.BIN");
    std::snprintf(b.path, sizeof b.path, "%s", "/SUB/DATA.BIN");
    // Written through drive E, so the file lands in the host folder of the card, where the test
    // later deletes it by its host path.
    ASSERT_EQ(WriteExtFile("E:\\NAVI.EXT", "/NAVI", {a, b}), 1);
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    // A reference to the global list, so the later checks see what each new fill left in it.
    const CExtFileList& ext = GetLegacyLists()->extList;
    ASSERT_EQ(ext.GetCount(), 2);
    EXPECT_STREQ(ext.GetHeader()->rootPath, "/NAVI");
    EXPECT_NE(ext.FindItem("/SUB/DATA.BIN"), nullptr);
    EXPECT_EQ(d->GetCopyCount(), 3) << "the copy list is filled as before";

    std::remove((card_ + "/NAVI.EXT").c_str());
    // The fill still returns 1 without an .EXT file: that list is an extra and its absence does
    // not fail the copy list.
    EXPECT_EQ(d->FillCopyList(), 1);
    EXPECT_EQ(ext.GetCount(), 0) << "no list of an earlier fill stays";
    ASSERT_EQ(WriteExtFile("E:\\NAVI.EXT", "/NAVI", {a}), 1);
    EXPECT_EQ(LoadCopyExtList("E:\\"), 1);
    // With an empty root nothing is loaded, and the one entry read by the call before is dropped
    // as well.
    EXPECT_EQ(LoadCopyExtList(""), 0);
    EXPECT_EQ(ext.GetCount(), 0);
}

// The row of three buttons for the 876-pixel-wide screen: each 2 x (871 / 16) = 108
// wide and 40 high, from the bottom right corner leftwards, 5 pixels apart.
TEST_F(CopyDialogTest, TheThreeButtonRowStandsAtTheBottomRight) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    // Called directly, as the row is then read back through Buttons() by position. Install and
    // backup share the id 113, so looking them up by id could not tell them apart.
    d->LayoutCopyButtons();
    UICC& row = d->Buttons();
    ASSERT_EQ(row.GetCount(), 3);
    const struct {
        int id;
        const char* caption;
        RECT rect;
    } want[3] = {{112, "취소", {780, 498, 888, 538}}, {113, "설치", {667, 498, 775, 538}}, {113, "백업", {554, 498, 662, 538}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(want[i].caption);
        UIBTN* b = row.GetItem(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetId(), want[i].id);
        EXPECT_STREQ(b->GetCaption(), want[i].caption);
        EXPECT_EQ(b->GetAlignment(), 0x25);
        EXPECT_EQ(b->GetFontSize(0), 15);
        const RECT r = b->GetRect();
        EXPECT_EQ(tdtest::RectText(r), tdtest::RectText(want[i].rect));
    }
    // Install and backup share their id as the row gives it; neither starts a copy.
    EXPECT_EQ(d->OnCommand(113, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_EQ(d->OnCommand(112, UI_NOTIFY_CLICKED, nullptr), 0);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(d->GetState(), 0);
}

// The file bar: the current file's name at size 10 in the row above it, and the bar
// filled by the file's share (one pixel before its bytes are in).
TEST_F(CopyDialogTest, TheFileBarShowsTheCurrentFileAtSizeTen) {
    DLG_COPY* d = Show();
    ASSERT_NE(d, nullptr);
    const COPY_LAYOUT& l = d->Layout();
    const int middle = (l.fileBar.left + l.fileBar.right) / 2, y = (l.fileBar.top + l.fileBar.bottom) / 2;
    // Painted into the back buffer and read there: a repaint of the window would draw
    // the screen without it, as nothing of the dialog calls it.
    auto paint = [&] {
        // ASSERT returns only from this lambda, so a failure here does not stop the test itself.
        // Preparing and releasing the screen context frame the painting.
        ASSERT_TRUE(PrepareScreenDC(nullptr));
        d->PaintFileBar(GetScreenXDC());
        ReleaseScreenDC();
    };
    auto back = [](int x, int y) {
        // The back buffer holds three bytes per pixel in the order blue, green, red. They are put
        // together as 0xRRGGBB so that they compare with ordinary colour values.
        const uint8_t* p = GetBackBufferBitmap()->rows[y] + 3 * x;
        return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    };
    // The events are handed to the dialog directly, so the bar can be examined between two steps
    // with no copy thread running.
    d->OnInstallEvent(INSTALL_EVENT_FILE_BEGIN, 0, "NAVI\\MAP.BIN");
    tdtest::DrawnTexts texts;
    paint();
    ASSERT_EQ(texts.all().size(), 1u);
    const XDC_DRAWN_TEXT& name = texts.all()[0];
    EXPECT_EQ(name.text, "NAVI\\MAP.BIN");
    EXPECT_EQ(name.fontSize, 10);
    EXPECT_EQ(tdtest::RectText(name.rect), tdtest::RectText(l.secondText));
    EXPECT_EQ(back(middle, y), 0xE5E5E5u) << "nothing of the file in yet";
    EXPECT_NE(back(l.fileBar.left, y), 0xE5E5E5u) << "the one pixel";
    // 1536 is the full size of MAP.BIN, so the share goes from nothing to the whole file in one
    // event.
    d->OnInstallEvent(INSTALL_EVENT_FILE_RESULT, 1536, "NAVI\\MAP.BIN");
    paint();
    EXPECT_NE(back(middle, y), 0xE5E5E5u) << "the whole file in";
    EXPECT_NE(back(l.fileBar.right - 6, y), 0xE5E5E5u);
}

// The return value is the index of the new row, 0 and then 1, and -1 without a list. An empty text
// and a null text both leave their column empty, and the last argument is kept as the row's data.
TEST(ListCtrlInsertItemTest, AppendsTheRowAndOnlyTheColumnsThatHaveText) {
    plat::ui::HeadlessUi ui;
    plat::ui::WindowSpec desc;
    desc.width = 900;
    desc.height = 600;
    const HWND wnd = ui.CreateWindow(desc);
    plat::ui::HeadlessListViews lists;
    plat::ui::ListViewSpec view;
    view.parent = wnd;
    view.rect = RECT{0, 0, 300, 200};
    auto list = lists.CreateListView(view);
    ASSERT_NE(list, nullptr);
    for (const char* title : {"a", "b", "c"}) list->AddColumn(title, plat::ui::kListAlignLeft, 100);
    EXPECT_EQ(ListCtrlInsertItem(list.get(), "one", "1KB", "", 42), 0);
    EXPECT_EQ(ListCtrlInsertItem(list.get(), "two", nullptr, "대기중", 0), 1);
    EXPECT_EQ(list->GetCell(0, 1), "1KB");
    EXPECT_EQ(list->GetCell(0, 2), "");
    EXPECT_EQ(list->GetCell(1, 2), "대기중");
    EXPECT_EQ(list->GetRowData(0), 42);
    EXPECT_EQ(ListCtrlInsertItem(nullptr, "x", "", "", 0), -1);
}
