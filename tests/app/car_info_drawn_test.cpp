// What the vehicle information screen draws in each state a user meets: its texts
// (state, counters, sizes, the current file, the copy) at their places, and the
// whole screen against its golden picture.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "app/layout/car_info_layout.h"
#include "tests/app/car_info_fixture.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"
#include "transfer/ui_seam.h"

namespace {

// The fields of the screen.
constexpr RECT kStateRect{580, 386, 845, 430};
constexpr RECT kCurrentText{390, 475, 600, 487};
constexpr RECT kTotalText{390, 493, 600, 505};
constexpr RECT kCounterRect{838, 493, 900, 504};
constexpr RECT kFileNameRect{600, 506, 835, 521};
constexpr RECT kTotalBar{600, 495, 835, 503};
constexpr RECT kStartButton{385, 424, 845, 476};
constexpr RECT kTypeValue{523, 232, 817, 252};
constexpr RECT kSoftwareValue{523, 295, 876, 315};
constexpr RECT kMapValue{523, 314, 876, 334};
// The spinner's frame follows the ticks a real run took.
constexpr RECT kSpinner{550, 397, 576, 423};
constexpr COLORREF kLabel = 0xFF5D1000;
constexpr COLORREF kValue = 0xFFCD962D;
// Ticks while a real download or worker runs: a bound a loaded machine never reaches.
constexpr int kRealRunTicks = 30000;

// A copy that stops halfway through its first file until the test lets it go on.
struct HeldCopy {
    std::mutex lock;
    std::condition_variable changed;
    bool halfway = false;
    bool release = false;
};
HeldCopy* g_copy = nullptr;

// The worker's side: halfway, until the test lets it go on.
void HoldHalfway() {
    std::unique_lock<std::mutex> l(g_copy->lock);
    g_copy->halfway = true;
    g_copy->changed.notify_all();
    // Bounded: a test that fails before the release never leaves it hanging.
    g_copy->changed.wait_for(l, std::chrono::minutes(2), [] { return g_copy->release; });
}

int HeldCopyWorker(THREAD_PARAM*) {
    OnInstallEventCallback(INSTALL_EVENT_START, 0, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\NAVI/VANTREL/DATA/KOR/roads.bin");
    OnInstallEventCallback(INSTALL_EVENT_FILE_SIZE, 40000, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_BYTES, 16000, 0, nullptr);
    HoldHalfway();
    OnInstallEventCallback(INSTALL_EVENT_BYTES, 40000, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_FILE_RESULT, 40000, 0, "roads.bin");
    OnInstallEventCallback(INSTALL_EVENT_END, 0, 0, nullptr);
    SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopyFailed);
    UiPostCarInfoState(kStateCopyEnd);
    UiPostCarInfoState(kStateCopyFinish);
    ClearWorkerSlot(WORKER_SLOT_INSTALL);
    return 0;
}

// A clean-up that finds the card unreadable: the run waits for the start button.
int UnreadableCardClean(const char*) {
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, kSdCleanNoSpaceInfo);
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    return 0;
}

// A clean-up that holds until the test lets it go on, then finds the card done.
int HeldClean(const char*) {
    HoldHalfway();
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, kSdCleanDone);
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    return 0;
}

int DoneClean(const char*) {
    SetCardThreadResult(&CARD_THREAD_RESULTS::sdCleanResult, kSdCleanDone);
    ClearWorkerSlot(WORKER_SLOT_SDCLEAN);
    UiPostCarInfoState(kStateSdCleanEnd);
    UiCloseWaitPopup();
    return 0;
}

class CarInfoDrawnTest : public CarInfoTest {
protected:
    void TearDown() override {
        if (g_copy) {
            {
                std::lock_guard<std::mutex> l(g_copy->lock);
                g_copy->release = true;
            }
            g_copy->changed.notify_all();
        }
        CarInfoTest::TearDown();
        g_copy = nullptr;
    }
    // The texts of one repaint.
    void Repaint() {
        texts.clear();
        RedrawAll();
        ui.Pump();
    }
    // Text, colour and size drawn in a field.
    void ExpectField(const RECT& r, const std::string& text, COLORREF color, int size) {
        SCOPED_TRACE(tdtest::RectText(r));
        EXPECT_EQ(texts.at(r), text);
        const XDC_DRAWN_TEXT* d = texts.find(text);
        ASSERT_NE(d, nullptr) << text;
        EXPECT_TRUE(tdtest::DrawnTexts::SameRect(d->rect, r)) << tdtest::RectText(d->rect);
        EXPECT_EQ(d->color, color) << text;
        EXPECT_EQ(d->fontSize, size) << text;
    }
    // The screen compared with its golden picture. The download folder is a temporary
    // one with another name each run: the picture shows a fixed name in its place.
    std::string Golden(const std::string& name, const std::vector<RECT>& ignored = {}) {
        CAppData* app = GetAppData();
        std::string folder = app->m_downloadPath;
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", "C:\\Users\\driver\\Downloads");
        std::string why = ScreenGolden(ui, hwnd, "app/" + name, tdtest::kGoldenText, ignored);
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", folder.c_str());
        return why;
    }
    bool Settled(int state) {
        DLG_CAR_INFO* s = GetCarInfoScreen();
        return s && s->GetCurrentUpdateState() == state && s->QueuedItems() == 0 &&
               !IsWorkerRunning(WORKER_SLOT_DOWNLOAD) && !IsWorkerRunning(WORKER_SLOT_SDCLEAN) &&
               !IsWorkerRunning(WORKER_SLOT_FORMAT);
    }

    // Ticks until the held worker is halfway with the run in `state`, its queue drained.
    bool HeldIn(DLG_CAR_INFO* s, int state) {
        return TickUntil([&] {
            std::lock_guard<std::mutex> l(held.lock);
            return held.halfway && s->GetCurrentUpdateState() == state && s->QueuedItems() == 0;
        }, kRealRunTicks);
    }
    // Lets the held worker go on, and the run to the final screen.
    bool ReleaseHeldToTheEnd() {
        {
            std::lock_guard<std::mutex> l(held.lock);
            held.release = true;
        }
        held.changed.notify_all();
        return TickUntil([&] { return Finished(); }, kRealRunTicks);
    }

    tdtest::DrawnTexts texts;
    HeldCopy held;   // outlives the copy worker: released in TearDown at the latest
};

TEST_F(CarInfoDrawnTest, ReadyWithACard) {
    InsertCard();
    ASSERT_NE(Open(), nullptr);
    Repaint();
    ExpectField(kStateRect, "업데이트를 시작해주세요.", kLabel, 18);
    ExpectField(kTotalText, "전체: 0Byte/0Byte", kValue, 14);
    ExpectField(kCounterRect, "0/0", kValue, 14);
    ExpectField(kCurrentText, "현재: 0Byte/0Byte (0%)", kLabel, 14);
    ExpectField(kTypeValue, "차종 하나", kValue, 14);
    ExpectField(kSoftwareValue, "1.0", kValue, 14);
    ExpectField(kMapValue, "22.1", kValue, 14);
    EXPECT_EQ(Golden("car_info_ready"), "");
}

// The notice under the buttons is drawn, the whole of it: ink from its first glyph to
// its last, inside its field and above the footer.
TEST_F(CarInfoDrawnTest, TheNoticeUnderTheButtonsIsDrawnWhole) {
    const char kNotice[] = "※ 업데이트는 평균 30~50분 소요됩니다. (PC 및 네트워크 환경에 따라 다를 수 있습니다.)";
    constexpr RECT kNoticeRect{66, 525, 600, 543};
    InsertCard();
    ASSERT_NE(Open(), nullptr);
    Repaint();
    ExpectField(kNoticeRect, kNotice, kLabel, 14);
    XDC* xdc = GetScreenXDC();
    ASSERT_NE(xdc, nullptr);
    xdc->SetFontSize(14);
    const int width = xdc->MeasureText(kNotice).width;
    EXPECT_LE(width, kNoticeRect.right - kNoticeRect.left);
    // Columns of the field that hold ink of the text's colour (dark on the white body).
    auto inked = [&](int from, int to) {
        int columns = 0;
        for (int x = from; x < to; ++x)
            for (int y = kNoticeRect.top - 2; y < kNoticeRect.bottom; ++y)
                if ((Pixel(x, y) & 0xFF) < 0x80) {
                    ++columns;
                    break;
                }
        return columns;
    };
    EXPECT_GT(inked(kNoticeRect.left, kNoticeRect.left + 12), 0) << "the first glyph";
    EXPECT_GT(inked(kNoticeRect.left + width - 12, kNoticeRect.left + width), 0) << "the last glyphs";
    EXPECT_GT(inked(kNoticeRect.left, kNoticeRect.left + width), width / 2);
    // Nothing of it past its end, nor on the footer's first row.
    EXPECT_EQ(inked(kNoticeRect.left + width + 2, kNoticeRect.right), 0);
    for (int x = kNoticeRect.left; x < kNoticeRect.left + width; ++x) EXPECT_EQ(Pixel(x, 543), Pixel(30, 543)) << x;
}

TEST_F(CarInfoDrawnTest, ReadyWithoutACard) {
    ASSERT_NE(Open(), nullptr);
    Repaint();
    ExpectField(kStateRect, "다운로드를 시작해주세요.", kLabel, 18);
    EXPECT_NE(texts.find("포맷 불가능"), nullptr);
    EXPECT_NE(texts.find("(SD카드 없음)"), nullptr);
    EXPECT_EQ(Golden("car_info_ready_no_card"), "");
}

// Downloading and paused, with the counters a download reports.
struct ProgressCase {
    const char* name;
    int state;
    const char* stateText;
};

class CarInfoProgress : public CarInfoDrawnTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(CarInfoProgress, ShowsTheCountersOfTheDownload) {
    const ProgressCase& c = GetParam();
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    // As the run shows it: the pause face while the download runs.
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    s->ShowPauseButton(1);
    FeedADownloadUnderWay(s, "\\NAVI\\VANTREL\\DATA\\KOR\\roads.bin");
    if (c.state == CURRENT_STATE_DOWNLOAD_PAUSE) {
        s->SetCurrentUpdateState(c.state);
        s->ShowStartButton(1);
    }
    Repaint();
    ExpectField(kStateRect, c.stateText, kLabel, 18);
    ExpectField(kCounterRect, "1/4", kValue, 14);
    ExpectField(kTotalText, "전체: 1.91MB/4.77MB", kValue, 14);
    ExpectField(kCurrentText, "현재: 976.56KB/2.86MB (33%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "\\NAVI\\VANTREL\\DATA\\KOR\\roads.bin");
    EXPECT_EQ(Golden(std::string("car_info_") + c.name), "");
    // The name keeps clear of the total bar: the rows under the bar are the same
    // without it.
    auto underTheBar = [&] {
        std::vector<uint32_t> rows;
        for (int y = kTotalBar.bottom; y < kTotalBar.bottom + 3; ++y)
            for (int x = kTotalBar.left; x < kTotalBar.right; ++x) rows.push_back(Pixel(x, y));
        return rows;
    };
    const std::vector<uint32_t> withName = underTheBar();
    s->Events().OnDownloadEvent(DL_EVENT_FILE_TOTAL, 1000000, 0, "");
    Repaint();
    EXPECT_EQ(texts.at(kFileNameRect), "");
    EXPECT_TRUE(withName == underTheBar());
}

const ProgressCase kProgressCases[] = {
    {"downloading", CURRENT_STATE_DOWNLOAD_START, "다운로드 중 (40%)"},
    {"paused", CURRENT_STATE_DOWNLOAD_PAUSE, "다운로드 일시중지 (40%)"},
};
INSTANTIATE_TEST_SUITE_P(States, CarInfoProgress, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// The real download of the sample update, then a clean-up that cannot read the card:
// the whole download stays on screen and the start button tries the card again.
TEST_F(CarInfoDrawnTest, ACardStepThatFailedAfterTheDownload) {
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, UnreadableCardClean);
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return Settled(CURRENT_STATE_DOWNLOAD_END); }, kRealRunTicks));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"업데이트 할 SD 카드를 읽는데 실패했습니다."});
    EXPECT_STREQ(s->StartButtons().GetItemCaption(kCarInfoStart), "재시도");
    Repaint();
    ExpectField(kStateRect, "다운로드 완료 (100%)", kLabel, 18);
    ExpectField(kTotalText, "전체: 102.58KB/102.58KB", kValue, 14);
    ExpectField(kCounterRect, "5/5", kValue, 14);
    // The button says that it tries again, over the start face without its label.
    ExpectField(kStartButton, "재시도", 0xFFFFFFFF, 17);
    // The last file of the download is whole (the sample's last one is empty).
    ExpectField(kCurrentText, "현재: 0Byte/0Byte (100%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "empty.bin");
    EXPECT_EQ(Golden("car_info_failed"), "");
}

// While the card is cleaned, the screen behind the wait popup shows the download as
// it ended: done, every file in, the last file whole.
TEST_F(CarInfoDrawnTest, BehindTheCardStepsPopupTheDownloadShowsAsItEnded) {
    g_copy = &held;
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, HeldClean);
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(HeldIn(s, CURRENT_STATE_SDCARD_DROP_START));
    Tick(4);
    // The latest texts drawn in the fields: the screen is not drawn again behind the popup.
    ExpectField(kStateRect, "다운로드 완료 (100%)", kLabel, 18);
    ExpectField(kTotalText, "전체: 102.58KB/102.58KB", kValue, 14);
    ExpectField(kCounterRect, "5/5", kValue, 14);
    ExpectField(kCurrentText, "현재: 0Byte/0Byte (100%)", kLabel, 14);
    // The download folder was drawn with its real (temporary) name.
    EXPECT_EQ(Golden("car_info_clean_up", {kCarInfoPathRect}), "");

    ASSERT_TRUE(ReleaseHeldToTheEnd());
}

// A file that fails at its start (a 5xx answer): the current file's line shows that
// file with its size and none of the bytes of the file before; a percent error is
// logged once for a file, not on every repaint.
TEST_F(CarInfoDrawnTest, TheCurrentFileLineShowsOneFileOnly) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    CTransferEvents& e = s->Events();
    e.SetListTotals(20000000, 3, 3);
    e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 7077888, 0, "C:\\dl\\CT01_M01\\DATA\\roads.bin");
    e.OnDownloadEvent(DL_EVENT_BYTES, 7077888, 0, nullptr);
    e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 7077888, 0, "roads.bin");
    e.OnDownloadEvent(DL_EVENT_FILE_RESULT, 0, 0, "C:\\dl\\CT01_M01\\DATA\\roads.bin");
    Repaint();
    // Between two files the last one stays, whole.
    ExpectField(kCurrentText, "현재: 6.75MB/6.75MB (100%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "roads.bin");

    e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 3177185, 0, "C:\\dl\\CT01_M01\\swupdate\\app.bin");
    for (int i = 0; i < 4; ++i) Repaint();
    ExpectField(kCurrentText, "현재: 0Byte/3.03MB (0%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "app.bin");
    auto errors = [&] {
        std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
        int n = 0;
        for (const auto& line : carinfotest::Record().logs) n += line.find("DrawProgress_current Percent Error") != std::string::npos;
        return n;
    };
    EXPECT_EQ(errors(), 0);

    // More bytes than the file's size: logged once for it, then for the next file again.
    e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 4000000, 0, "app.bin");
    for (int i = 0; i < 4; ++i) Repaint();
    ExpectField(kCurrentText, "현재: 3.81MB/3.03MB (100%)", kLabel, 14);
    EXPECT_EQ(errors(), 1);
    e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 1000, 0, "C:\\dl\\CT01_M01\\swupdate\\x.bin");
    e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 2000, 0, "x.bin");
    for (int i = 0; i < 4; ++i) Repaint();
    EXPECT_EQ(errors(), 2);
}

// The copy, held halfway through its first file; then its end and the box that says so.
TEST_F(CarInfoDrawnTest, CopyingAndTheCopyDone) {
    g_copy = &held;
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, DoneClean);
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, HeldCopyWorker);
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(HeldIn(s, CURRENT_STATE_COPY_START));
    Repaint();
    ExpectField(kStateRect, "SD 카드 복사 중 (15%)", kLabel, 18);
    ExpectField(kTotalText, "전체: 15.62KB/102.58KB", kValue, 14);
    ExpectField(kCounterRect, "0/5", kValue, 14);
    ExpectField(kCurrentText, "15.62KB/39.06KB(40%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "roads.bin");
    EXPECT_EQ(Golden("car_info_copying", {kSpinner}), "");

    ASSERT_TRUE(ReleaseHeldToTheEnd());
}

// The download folder's line is as long as its field allows, whatever its bytes: a
// folder of wide glyphs is shortened to the field, with its ellipsis and the model
// folder's name; a Korean folder that fits is shown whole, however many bytes its
// letters take; one beyond what a line can hold is shortened all the same.
TEST_F(CarInfoDrawnTest, TheDownloadFolderIsShortenedToItsFieldOnly) {
    ASSERT_NE(Open(), nullptr);
    CAppData* app = GetAppData();
    struct Case {
        std::string folder;
        bool whole;
    } cases[] = {
        {"C:\\WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", false},   // with the model folder: 45 bytes
        {"C:\\dl", true},
        // 17 letters, 51 bytes: 63 with the model folder.
        {"C:\\업데이트지도데이터다운로드폴더모음", true},
        {"C:\\" + std::string(300, 'a'), false},
    };
    const int field = kCarInfoPathRect.right - kCarInfoPathRect.left;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        snprintf(app->m_downloadPath, sizeof app->m_downloadPath, "%s", c.folder.c_str());
        const std::string full = c.folder + "\\CT01_M01";
        Repaint();
        const std::string shown = texts.at(kCarInfoPathRect);
        XDC* xdc = GetScreenXDC();
        ASSERT_NE(xdc, nullptr);
        xdc->SetFontSize(14);
        const int width = xdc->MeasureText(shown.c_str()).width;
        EXPECT_LE(width, field) << shown;
        if (c.whole) {
            EXPECT_EQ(shown, full);
        } else {
            // As much as fits: nearly the whole field, never a text too long to be drawn.
            EXPECT_GT(width, field * 3 / 4) << shown;
            EXPECT_EQ(shown.substr(0, 4), full.substr(0, 4));
            EXPECT_EQ(shown.substr(shown.size() - 11), "...CT01_M01") << shown;
        }
    }
}

// The copy's last file is done: the counters and sizes say the whole update.
TEST_F(CarInfoDrawnTest, TheCopyEndShowsTheWholeUpdate) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    CTransferEvents& e = s->Events();
    e.SetListTotals(5000000, 4, 4);
    s->SetCurrentUpdateState(CURRENT_STATE_COPY_END);
    Repaint();
    ExpectField(kStateRect, "SD 카드 복사 완료", kLabel, 18);
    ExpectField(kCounterRect, "4/4", kValue, 14);
    ExpectField(kTotalText, "용량: 4.77MB/4.77MB", kValue, 14);
}

// The copy's texts of one moment agree: a file done is shown whole until the next one
// begins; a file begun without its size (the card pulled) shows nothing of the last.
TEST_F(CarInfoDrawnTest, TheCopyTextsOfOneMomentAgree) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetCurrentUpdateState(CURRENT_STATE_COPY_START);
    s->Events().SetListTotals(2097152, 2, 2);
    OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\NAVI\\a.bin");
    OnInstallEventCallback(INSTALL_EVENT_FILE_SIZE, 2097152, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_BYTES, 1048576, 0, nullptr);
    Repaint();
    ExpectField(kCurrentText, "1.00MB/2.00MB(50%)", kLabel, 14);
    OnInstallEventCallback(INSTALL_EVENT_BYTES, 2097152, 0, nullptr);
    OnInstallEventCallback(INSTALL_EVENT_FILE_RESULT, 2097152, 0, "a.bin");
    Repaint();
    ExpectField(kCurrentText, "2.00MB/2.00MB(100%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "a.bin");
    // The next file, and the card goes before its size is known.
    OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\NAVI\\b.bin");
    OnInstallEventCallback(INSTALL_EVENT_FILE_RESULT, 0, 0, "b.bin");
    Repaint();
    ExpectField(kCurrentText, "0Byte/0Byte(0%)", kLabel, 14);
    EXPECT_EQ(texts.at(kFileNameRect), "b.bin");
    ExpectField(kCounterRect, "1/2", kValue, 14);
}

// The bars drawn outside a paint: into the screen's context and out to the window,
// the rest of the screen as it was.
TEST_F(CarInfoDrawnTest, TheProgressAloneIsDrawnWithoutAPaint) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    Repaint();
    const uint32_t outside = Pixel(100, 300);
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    s->Events().SetListTotals(5000000, 4, 4);
    s->Events().OnDownloadEvent(DL_EVENT_BYTES, 2500000, 0, nullptr);
    texts.clear();
    s->DrawProgress(nullptr);
    ExpectField(kStateRect, "다운로드 중 (50%)", kLabel, 18);
    ExpectField(kTotalText, "전체: 2.38MB/4.77MB", kValue, 14);
    // Nothing else was drawn: no labels, no path.
    EXPECT_EQ(texts.find("차종 하나"), nullptr);
    EXPECT_EQ(Pixel(100, 300), outside);
    // The bar's fill reached the window: half of the total bar in the fill colour.
    EXPECT_NE(Pixel(kTotalBar.left + 50, (kTotalBar.top + kTotalBar.bottom) / 2),
              Pixel(kTotalBar.right - 20, (kTotalBar.top + kTotalBar.bottom) / 2));
}

// The live screen's progress back to 0 from outside it; nothing without a screen.
TEST_F(CarInfoDrawnTest, TheLiveScreensProgressIsResetFromOutside) {
    EXPECT_EQ(UI_ResetProgress(), 0);
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->Events().SetListTotals(5000000, 4, 4);
    s->Events().OnDownloadEvent(DL_EVENT_BYTES, 2500000, 0, nullptr);
    s->Events().OnDownloadEvent(DL_EVENT_FILE_RESULT, 0, 0, "\\a.bin");
    EXPECT_EQ(UI_ResetProgress(), 0);
    TRANSFER_COUNTERS c;
    s->Events().GetCounters(&c);
    EXPECT_EQ(c.sessionBytes, 0u);
    EXPECT_EQ(c.filesDone, 0);
    EXPECT_EQ(c.totalBytes, 5000000u);   // the list's totals stay
    EXPECT_EQ(GetCopyDoneAlwaysOne(), 1);
}

// The format question, as the skinned box draws it, names the drive it erases: the
// card of the run, here F:.
TEST_F(CarInfoDrawnTest, TheFormatQuestionNamesTheDriveItErases) {
    InsertCard();
    table.set("F: type=removable label=NAVICARD serial=1234ABCD fs=FAT32 free=1073741824 root=" + card.path() + "\n");
    snprintf(GetAppData()->m_sdRoot, sizeof GetAppData()->m_sdRoot, "%s", "F:\\");
    SetMessageBoxAnswererForTesting(nullptr);
    int boxes = 0;
    ui.SetModalScript([&](HWND box) {
        ++boxes;
        ui.InjectKey(box, plat::ui::kKeyEscape, true);   // not Yes: nothing starts
    });
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->IsFormatSelected(), 1);
    texts.clear();
    ClickStart();
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(texts.find("SD 카드 포맷"), nullptr);
    EXPECT_NE(texts.find("SD 카드 (F:\\)의 저장된 데이터가 모두 삭제됩니다."), nullptr);
    EXPECT_NE(texts.find("계속 진행하시겠습니까?"), nullptr);
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
}

// The box at the end of a good copy: its text, the program's caption and the error
// icon's flag.
TEST_F(CarInfoDrawnTest, TheCopyDoneBoxHasTheProgramsCaptionAndFlag0x10) {
    SetDriveWorkerRoutine(WORKER_SLOT_SDCLEAN, DoneClean);
    SetListWorkerRoutine(WORKER_SLOT_INSTALL, [](THREAD_PARAM*) {
        SetCardThreadResult(&CARD_THREAD_RESULTS::copyResult, kCopySucceeded);
        UiPostCarInfoState(kStateCopyEnd);
        UiPostCarInfoState(kStateCopyFinish);
        ClearWorkerSlot(WORKER_SLOT_INSTALL);
        return 0;
    });
    InsertCard();
    ASSERT_NE(Open(), nullptr);
    ClickFormatBox();
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return Finished(); }, kRealRunTicks));
    std::lock_guard<std::mutex> lock(carinfotest::RecordLock());
    ASSERT_EQ(carinfotest::Record().boxes.size(), 1u);
    const carinfotest::Box& box = carinfotest::Record().boxes[0];
    EXPECT_EQ(box.text, "SD 카드 복사 완료.");
    EXPECT_EQ(box.caption, "톨리베인");
    EXPECT_EQ(box.flags, 0x10u);
}

// The last events of a download with a file that failed its check, then its end: the
// question about the failed files stands over the end of the download, every file in,
// not over the picture of the last tick.
TEST_F(CarInfoDrawnTest, TheFailedFilesQuestionStandsOverTheEndCounters) {
    InsertCard();
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetCurrentUpdateState(CURRENT_STATE_DOWNLOAD_START);
    s->ShowPauseButton(1);
    FeedADownloadUnderWay(s, "\\NAVI\\VANTREL\\DATA\\KOR\\roads.bin");
    Repaint();
    ExpectField(kCounterRect, "1/4", kValue, 14);

    // The rest: roads.bin whole with a bad CRC, two more files good, then the end as
    // the download thread hands it over.
    CTransferEvents& e = s->Events();
    e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 3000000, 0, "roads.bin");
    e.OnDownloadEvent(DL_EVENT_BYTES, 2000000, 0, nullptr);
    e.OnDownloadEvent(DL_EVENT_FILE_RESULT, TRANSFER_CRC_DIFFERS, 0, downloads.sub("nowhere/roads.bin").c_str());
    for (const char* name : {"a.bin", "b.bin"}) {
        const std::string path = std::string("C:\\dl\\CT01_M01\\DATA\\") + name;
        e.OnDownloadEvent(DL_EVENT_FILE_SIZE, 500000, 0, path.c_str());
        e.OnDownloadEvent(DL_EVENT_BYTES, 500000, 0, nullptr);
        e.OnDownloadEvent(DL_EVENT_FILE_TOTAL, 500000, 0, name);
        e.OnDownloadEvent(DL_EVENT_FILE_RESULT, 0, 0, path.c_str());
    }
    OnDownloadEventCallback(DL_EVENT_END, 0, 0, nullptr);

    std::map<std::string, std::string> behind;   // field -> the text the box stands over
    carinfotest::Record().onBox = [&](const carinfotest::Box& box) {
        if (box.text.find("다운로드에 실패한 파일이 존재합니다.") == std::string::npos) return;
        behind["state"] = texts.at(kStateRect);
        behind["counter"] = texts.at(kCounterRect);
        behind["total"] = texts.at(kTotalText);
        behind["current"] = texts.at(kCurrentText);
        behind["name"] = texts.at(kFileNameRect);
    };
    Answers({7});
    Tick();
    ASSERT_FALSE(behind.empty()) << "the question was not asked";
    EXPECT_EQ(behind["state"], "다운로드 중 (100%)");
    EXPECT_EQ(behind["counter"], "3/4");
    EXPECT_EQ(behind["total"], "전체: 4.77MB/4.77MB");
    EXPECT_EQ(behind["current"], "현재: 488.28KB/488.28KB (100%)");
    EXPECT_EQ(behind["name"], "b.bin");
}

// "예" to fetching the failed files again, and then the new run stops before its
// download: the lists cannot be fetched, or the download folder's disk is full. The
// screen is back at its start, as before the run, with every button to use again.
struct NewRunStop {
    const char* name;
    const char* box;
};

class CarInfoNewRunStop : public CarInfoDrawnTest, public ::testing::WithParamInterface<NewRunStop> {};

TEST_P(CarInfoNewRunStop, LeavesTheScreenAsBeforeTheRun) {
    const char kRetryQuestion[] =
        "다운로드에 실패한 파일이 존재합니다. \n해당 파일에 대하여 다시 다운로드를 진행하시겠습니까?";
    const NewRunStop& c = GetParam();
    InsertCard();
    const std::string cardLine = tdtest::ReadHostFile(table.file());
    upd::DownloadFaults faults;
    faults.wrongBytes = true;
    faults.times = 1;
    server->SetDownloadFaults(faults);
    carinfotest::Record().onBox = [&](const carinfotest::Box& box) {
        if (box.text != kRetryQuestion) return;
        if (c.name == std::string("lists")) {
            upd::RouteFaults lists;
            lists.badJson = true;
            server->SetRouteFaults(upd::Route::kFileList, lists);
        } else {
            std::string root;
            ASSERT_TRUE(plat::ToWindowsPath(downloads.path(), &root));
            table.set(std::string(1, root[0]) + ": type=fixed free=1000 total=2000 root=/\n" + cardLine);
        }
    };
    Answers({6, 6, 1});   // format, fetch again, the failure
    DLG_CAR_INFO* s = Open();
    ASSERT_NE(s, nullptr);
    ClickStart();
    ASSERT_TRUE(TickUntil([&] { return BoxTexts().size() == 3u && Settled(CURRENT_STATE_READY); }, kRealRunTicks))
        << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts()[1], kRetryQuestion);
    EXPECT_EQ(BoxTexts()[2], c.box);
    Tick(2);
    EXPECT_TRUE(s->StartButtons().IsActive());
    EXPECT_TRUE(s->StartButtons().HasItemFlag(kCarInfoStart, UIBASE_ENABLED));
    EXPECT_TRUE(s->BackFolder().IsActive());
    EXPECT_TRUE(s->BackFolder().HasItemFlag(kCarInfoBack, UIBASE_ENABLED));
    EXPECT_TRUE(s->BackFolder().HasItemFlag(kCarInfoFolder, UIBASE_ENABLED));
    EXPECT_TRUE(s->TitleBar().HasItemFlag(kCarInfoRedetect, UIBASE_VISIBLE));
    Repaint();
    ExpectField(kStateRect, "업데이트를 시작해주세요.", kLabel, 18);
    EXPECT_EQ(texts.find("재시도"), nullptr);
    const XDC_DRAWN_TEXT* caption = texts.find("포맷(권장사항)");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->color, kLabel);
    // The start face, the back and folder buttons as they were, the box still ticked,
    // the counters at nothing.
    EXPECT_EQ(Golden("car_info_ready"), "");
    // The start button begins a run again: its first step is the format question.
    server->ClearFaults();
    table.set(cardLine);
    Answers({7});
    ClickStart();
    EXPECT_EQ(BoxTexts().size(), 4u);
    EXPECT_EQ(s->GetCurrentUpdateState(), CURRENT_STATE_READY);
    carinfotest::Record().onBox = nullptr;
}

const NewRunStop kNewRunStops[] = {
    {"lists", "MAP LIST JSON 정보 받기 실패 하였습니다.\n\n잠시 후에 다시 이용해 주세요."},
    {"disk", "다운로드 받을 로컬 디스크의 남은 용량이 부족합니다."},
};
INSTANTIATE_TEST_SUITE_P(Stops, CarInfoNewRunStop, ::testing::ValuesIn(kNewRunStops),
                         [](const ::testing::TestParamInfo<NewRunStop>& info) { return std::string(info.param.name); });

// What a worker delivers while a paint is under way: the next file begins between the
// current file's line and its name. One paint shows one file: the name that goes with
// the bytes drawn, never the next file's over them.
std::vector<XDC_DRAWN_TEXT> g_drawn;
std::string g_midPaintAt;                 // the text whose drawing lets the events in
std::function<void()> g_midPaintEvents;   // run once
void NoteAndDeliver(const XDC_DRAWN_TEXT& d) {
    g_drawn.push_back(d);
    if (g_midPaintEvents && d.text == g_midPaintAt) {
        std::function<void()> deliver;
        deliver.swap(g_midPaintEvents);
        deliver();
    }
}

TEST_F(CarInfoDrawnTest, ThePaintShowsTheNameOfTheFileWhoseBytesItDraws) {
    struct Case {
        const char* name;
        int state;
        std::function<void()> under;      // poi.dat, 768 KB of 1 MB done
        const char* line;                 // its current-file line
        std::function<void()> next;       // roads.dat begins
    } cases[] = {
        {"download", CURRENT_STATE_DOWNLOAD_START,
         [] {
             OnDownloadEventCallback(DL_EVENT_FILE_SIZE, 1048576, 0, "C:\\dl\\CT01_M01\\DATA\\poi.dat");
             OnDownloadEventCallback(DL_EVENT_BYTES, 786432, 0, nullptr);
             OnDownloadEventCallback(DL_EVENT_FILE_TOTAL, 786432, 0, "poi.dat");
         },
         "현재: 768.00KB/1.00MB (75%)",
         [] {
             OnDownloadEventCallback(DL_EVENT_FILE_TOTAL, 1048576, 0, "poi.dat");
             OnDownloadEventCallback(DL_EVENT_FILE_RESULT, 0, 0, "C:\\dl\\CT01_M01\\DATA\\poi.dat");
             OnDownloadEventCallback(DL_EVENT_FILE_SIZE, 2097152, 0, "C:\\dl\\CT01_M01\\DATA\\roads.dat");
         }},
        {"copy", CURRENT_STATE_COPY_START,
         [] {
             OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\DATA\\poi.dat");
             OnInstallEventCallback(INSTALL_EVENT_FILE_SIZE, 1048576, 0, nullptr);
             OnInstallEventCallback(INSTALL_EVENT_BYTES, 786432, 0, nullptr);
         },
         "768.00KB/1.00MB(75%)",
         [] {
             OnInstallEventCallback(INSTALL_EVENT_BYTES, 1048576, 0, nullptr);
             OnInstallEventCallback(INSTALL_EVENT_FILE_RESULT, 1048576, 0, "poi.dat");
             OnInstallEventCallback(INSTALL_EVENT_FILE_BEGIN, 0, 0, "E:\\DATA\\roads.dat");
         }},
    };
    InsertCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DLG_CAR_INFO* s = Open();
        ASSERT_NE(s, nullptr);
        s->SetCurrentUpdateState(c.state);
        s->Events().SetListTotals(8388608, 4, 4);
        c.under();
        // The name one paint of the bars draws.
        auto paintedName = [&] {
            g_drawn.clear();
            SetXdcTextObserverForTesting(NoteAndDeliver);
            s->DrawProgress(nullptr);
            SetXdcTextObserverForTesting(nullptr);
            std::string name = "(nothing)";
            for (const XDC_DRAWN_TEXT& d : g_drawn)
                if (tdtest::DrawnTexts::SameRect(d.rect, kFileNameRect)) name = d.text;
            return name;
        };
        g_midPaintAt = c.line;
        g_midPaintEvents = c.next;
        EXPECT_EQ(paintedName(), "poi.dat");
        EXPECT_FALSE(g_midPaintEvents) << "the line was not drawn: " << c.line;
        // The next paint shows the next file.
        EXPECT_EQ(paintedName(), "roads.dat");
        HideCarInfoScreen();
    }
}

}  // namespace
