/*
 * Two tests check the text splitter and the button layout as plain functions, and the rest run
 * real modal boxes on the test window system. A script set with SetModalScript before
 * ShowMessageBox receives the box's window while the modal loop runs, injects clicks or keys
 * there, and the id that ShowMessageBox returns is then compared. Scripts ask LayoutMessageBox for
 * the button places, with the same size and flags as the box. Boxes asked for by worker threads
 * need BindTransferUi first and pumping on the test's own thread, unless the quit flag answers
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/dialogs/message_box.h"
#include "app/shell/app_transfer_ui.h"
#include "app/widgets/app_skin.h"
#include "base/folders.h"
#include "platform/time.h"
#include "skin/font_engine.h"
#include "skin/xbmp.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/skin_fixture.h"
#include "tests/support/wait.h"
#include "transfer/ui_seam.h"

using plat::ui::kButtonLeft;

// The text before a "++" stays one line even if it holds a newline, and only what follows is cut
// at newlines: "a\nb++c" gives two lines, "one++two\nthree" gives three. An empty line between two
// newlines counts as a line, and lines after the fifth are dropped.
TEST(MessageTextTest, SplitsAtPlusPlusFirstThenAtNewlines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오.",
         {"서버 연결이 원활치 않습니다.", "", "잠시후 다시 시도해 주십시오."}},
        {"a\nb++c", {"a\nb", "c"}},
        {"1\n2\n3\n4\n5\n6\n7", {"1", "2", "3", "4", "5"}},
        {"one++two\nthree", {"one", "two", "three"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        char lines[kMessageBoxLines][kMessageBoxLineSize];
        int n = SplitMessageText(c.text, lines);
        // A wrong count must stop the test here, because the loop below indexes c.lines by n.
        ASSERT_EQ(n, static_cast<int>(c.lines.size())) << c.text;
        for (int i = 0; i < n; ++i) EXPECT_EQ(lines[i], c.lines[i]) << c.text;
    }
    // A long Korean line is cut to 255 bytes on a character boundary.
    std::string longLine;
    // Each syllable takes three bytes in UTF-8, so 100 of them make 300 bytes, and the 255 that
    // are kept are 85 whole syllables.
    for (int i = 0; i < 100; ++i) longLine += "가";
    char lines[kMessageBoxLines][kMessageBoxLineSize];
    ASSERT_EQ(SplitMessageText(longLine.c_str(), lines), 1);
    EXPECT_EQ(strlen(lines[0]), 255u);
    // A null text is accepted and yields no lines.
    EXPECT_EQ(SplitMessageText(nullptr, lines), 0);
}

// The low bits of the flags choose the buttons: 0x34 ends in 4 and gives ids 6 and 7, while 0x10
// and 0x20 end in 0 and give the single id 1. 0x3 gives the same pair as 0x1.
TEST(MessageLayoutTest, ButtonsByFlags) {
    struct Case {
        int width;
        UINT flags;
        std::vector<int> ids;
        // Buttons are 210 wide with 30 between them. A single one is centred: (500 - 210) / 2 =
        // 145. A centred pair takes 450, so it starts at (500 - 450) / 2 = 25 and its second
        // button at 25 + 240 = 265. With Cancel centred at width 700, (700 - 210) / 2 = 245, OK
        // goes 240 to its left, at 5; at width 500 that would be 145 - 240 = -95.
        std::vector<int> xs;
    } cases[] = {
        {500, 0x34, {6, 7}, {25, 265}},
        {500, 0x10, {1}, {145}},
        {500, 0x20, {1}, {145}},
        {700, 0x3, {1, 2}, {5, 245}},
        // Too narrow for OK left of a centred Cancel: the pair is centred instead.
        {500, 0x1, {1, 2}, {25, 265}},
    };
    for (const Case& c : cases) {
        MESSAGE_BOX_LAYOUT l;
        LayoutMessageBox(c.width, 320, c.flags, &l);
        ASSERT_EQ(l.buttonCount, static_cast<int>(c.ids.size())) << c.flags;
        for (int i = 0; i < l.buttonCount; ++i) {
            EXPECT_EQ(l.ids[i], c.ids[i]);
            EXPECT_EQ(l.buttons[i].left, c.xs[i]) << c.width << " " << c.flags;
            // The row is placed from the bottom edge: 80 above a height of 320.
            EXPECT_EQ(l.buttons[i].top, 240);
            EXPECT_EQ(l.buttons[i].right - l.buttons[i].left, 210);
            EXPECT_GE(l.buttons[i].left, 0);
        }
    }
}

class MessageBoxTest : public ShellTest {
protected:
    // What the box window shows, as RGBA rows; written to the output folder when named.
    std::vector<uint8_t> shotOf(HWND box, int w, int h, const std::string& file = "") {
        std::vector<uint8_t> rgba;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Reset for each pixel, so one that cannot be read comes out black rather than
                // repeating its neighbour.
                uint32_t rgb = 0;
                ui.ReadWindowPixel(box, x, y, &rgb);
                // The pixel is 0xRRGGBB, so 0x2D96CD becomes the bytes 2D, 96, CD and a full
                // alpha.
                rgba.insert(rgba.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF});
            }
        if (!file.empty()) {
            EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath(file), w, h, rgba));
        }
        return rgba;
    }
    // The box window the modal loop runs for.
    HWND boxWindow() {
        // Relies on a new window getting a handle shortly after the main window's; the 19 handles
        // that follow it are tried and the first live one is returned.
        for (HWND h = hwnd + 1; h < hwnd + 20; ++h)
            if (ui.IsWindow(h)) return h;
        return 0;
    }
    // Clicks the centre of button i of a box laid out like the one shown.
    void clickButton(HWND box, UINT flags, int i) {
        RECT r;
        ASSERT_TRUE(ui.GetWindowRect(box, &r));
        MESSAGE_BOX_LAYOUT l;
        // The size is read from the live window, so this works for a skinned box and for the
        // fallback size; the flags must choose the same buttons as those passed to ShowMessageBox.
        LayoutMessageBox(r.right - r.left, r.bottom - r.top, flags, &l);
        int x = (l.buttons[i].left + l.buttons[i].right) / 2, y = (l.buttons[i].top + l.buttons[i].bottom) / 2;
        // Press and release fall on the same point, because a release away from the button gives
        // no answer.
        ui.InjectButton(box, kButtonLeft, true, x, y);
        ui.InjectButton(box, kButtonLeft, false, x, y);
    }
};

// Esc and the close button answer Cancel even when the box has no Cancel button, as with flags 0x4
// and 0x10. Enter answers nothing: in the -2 row the box is still there for the Esc after it, and
// the result is Cancel, not OK.
TEST_F(MessageBoxTest, AnsweredByClicksAndKeysWithoutASkin) {
    struct Case {
        UINT flags;
        int button;   // -1: Esc, -2: Enter then Esc, -3: the close button
        int expect;
    } cases[] = {
        {0x34, 0, plat::ui::kIdYes}, {0x34, 1, plat::ui::kIdNo}, {0x4, -1, plat::ui::kIdCancel},
        {0x0, 0, plat::ui::kIdOk},   {0x0, -2, plat::ui::kIdCancel}, {0x1, 1, plat::ui::kIdCancel},
        {0x1, 0, plat::ui::kIdOk},   {0x10, -3, plat::ui::kIdCancel},
    };
    for (const Case& c : cases) {
        // Filled by the script while the box exists, because its window is gone once
        // ShowMessageBox returns. If the script never ran, it stays zero and the size checks fail.
        RECT seen{};
        ui.SetModalScript([&](HWND box) {
            ui.GetWindowRect(box, &seen);
            // The main window takes no input meanwhile.
            EXPECT_FALSE(ui.IsWindowEnabled(hwnd));
            if (c.button >= 0) {
                clickButton(box, c.flags, c.button);
            } else if (c.button == -3) {
                ui.InjectClose(box);
            } else {
                if (c.button == -2) ui.InjectKey(box, plat::ui::kKeyReturn, true);
                ui.InjectKey(box, plat::ui::kKeyEscape, true);
            }
        });
        EXPECT_EQ(ShowMessageBox("질문입니다.", "톨리베인", c.flags), c.expect) << c.flags << " " << c.button;
        // Without the skin's picture the box keeps a usable size.
        EXPECT_EQ(seen.right - seen.left, kMessageBoxFallbackWidth);
        EXPECT_EQ(seen.bottom - seen.top, kMessageBoxFallbackHeight);
        EXPECT_TRUE(ui.IsWindowEnabled(hwnd));
        // The box's window must be destroyed with each answer, not just hidden.
        EXPECT_EQ(boxWindow(), 0u);
    }
}

// ShowMessageBox called on a worker blocks that thread while the box itself runs on the UI thread,
// here the test's own, whenever it pumps.
TEST_F(MessageBoxTest, AWorkerWaitsForTheAnswerGivenOnTheUiThread) {
    BindTransferUi();
    ui.SetModalScript([&](HWND box) {
        EXPECT_TRUE(ui.IsUiThread());
        clickButton(box, 0x4, 0);
    });
    // Zero means not answered yet; the answers expected here are not zero, so the wait below can
    // tell them apart.
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox("계속 진행하시겠습니까?", "SD 카드 포맷", 0x34); });
    auto answered = [&] {
        // This thread has to pump while it waits: joining the worker straight away would block
        // both threads, as the box could never be shown.
        const bool got =
            tdtest::WaitForPumping([&] { return answer != 0; }, tdtest::kEventWaitMs, [&] { ui.RunFor(10); });
        if (!got) SetQuitFlag(1);   // lets the worker go
        return got;
    };
    EXPECT_TRUE(answered()) << "the worker's box was never answered";
    worker.join();
    EXPECT_EQ(answer, plat::ui::kIdYes);
    // The seam's own entry takes the same road.
    std::thread seam([&] { answer = UiMessageBox("끝", "", 0); });
    // The seam thread is already running, but its box comes up only while this thread pumps in
    // answered(), so the new script and the reset of the answer still come before it.
    ui.SetModalScript([&](HWND box) { clickButton(box, 0, 0); });
    // Without this the kIdYes left from the first box would end the wait at once.
    answer = 0;
    EXPECT_TRUE(answered()) << "the seam's box was never answered";
    seam.join();
    EXPECT_EQ(answer, plat::ui::kIdOk);
    UnbindTransferUi();
}

// The negative answer depends on the buttons: No for a Yes/No box, Cancel for OK/Cancel. It is the
// same on the UI thread and on a worker.
TEST_F(MessageBoxTest, AfterTheQuitFlagEveryBoxAnswersNegativelyAtOnce) {
    BindTransferUi();
    int shown = 0;
    ui.SetModalScript([&](HWND) { ++shown; });
    SetQuitFlag(1);
    EXPECT_EQ(ShowMessageBox("a", "b", 0x34), plat::ui::kIdNo);
    EXPECT_EQ(ShowMessageBox("a", "b", 0x1), plat::ui::kIdCancel);
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox("a", "b", 0x4); });
    worker.join();   // no pumping: it must not wait for the UI thread
    EXPECT_EQ(answer, plat::ui::kIdNo);
    // Gives a request that was queued in spite of the flag its chance to show a box, so that the
    // zero below means something.
    ui.Pump();
    EXPECT_EQ(shown, 0);
    UnbindTransferUi();
}

TEST_F(MessageBoxTest, AWorkerWaitingOnABoxIsReleasedByTheQuitFlag) {
    BindTransferUi();
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = ShowMessageBox("a", "b", 0x4); });
    // The UI thread never gets to it; the exit sets the flag.
    plat::Sleep(50);
    // The pause makes it likely that the worker is already waiting. Should it start late, it finds
    // the flag set and answers No as well, so the expected result does not depend on timing.
    SetQuitFlag(1);
    worker.join();
    EXPECT_EQ(answer, plat::ui::kIdNo);
    UnbindTransferUi();
}

TEST_F(MessageBoxTest, TheSkinnedBoxTakesItsPictureSizeAndDrawsItsLines) {
    // An ASSERT that fails inside a helper returns only from that helper; the wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
    XBMP* background = GetSkinImage(4);
    ASSERT_TRUE(background->IsLoaded());
    const int W = background->GetWidth(), H = background->GetHeight();
    // Counts the scanned rows that hold a white pixel. The break allows one per row, so 3 means
    // that the caption and both text lines were drawn.
    int white = 0;
    std::vector<uint8_t> shot;
    ui.SetModalScript([&](HWND box) {
        RECT r;
        ui.GetWindowRect(box, &r);
        EXPECT_EQ(r.right - r.left, W);
        EXPECT_EQ(r.bottom - r.top, H);
        // Lines at 88 and 116 (the empty one takes no room), caption above them.
        for (int y : {88 + 14, 116 + 14, 27})
            for (int x = 30; x < W - 10; ++x) {
                uint32_t rgb = 0;
                if (ui.ReadWindowPixel(box, x, y, &rgb) && rgb == 0xFFFFFFu) {
                    ++white;
                    break;
                }
            }
        // Copied out while the window exists; the file is written after the box has closed.
        shot = shotOf(box, W, H);
        ui.InjectKey(box, plat::ui::kKeyEscape, true);
    });
    EXPECT_EQ(ShowMessageBox("서버 연결이 원활치 않습니다.\n\n잠시후 다시 시도해 주십시오.", "톨리베인", 0x34),
              plat::ui::kIdCancel);
    EXPECT_EQ(white, 3);
    // Left in the output folder for a look.
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("message_box.png"), W, H, shot));
    FreeSkin();
}

// For each set of buttons the script checks the resting faces, presses the first button, checks
// again, lets go elsewhere and closes with Esc. Pixels are read back from the window, so the
// drawing and the layout are compared with each other.
TEST_F(MessageBoxTest, ButtonsKeepTheirPlacesCaptionsAndPressedFace) {
    ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
    struct Case {
        UINT flags;
        const char* name;
    } cases[] = {{0x0, "ok"}, {0x1, "ok_cancel"}, {0x34, "yes_no"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.SetModalScript([&](HWND box) {
            RECT w;
            ui.GetWindowRect(box, &w);
            const int W = w.right - w.left, H = w.bottom - w.top;
            MESSAGE_BOX_LAYOUT l;
            LayoutMessageBox(W, H, c.flags, &l);
            auto shot = [&](const std::string& file) { shotOf(box, W, H, file); };
            // Every button shows the same face at rest and a white caption in its
            // middle; pressing the first one changes its face until the release, and
            // its caption takes the skin's pressed colour (yellow).
            auto corner = [&](int i) {
                // Ten pixels in from the left edge at mid height is button face, clear of the
                // centred caption.
                uint32_t rgb = 0;
                EXPECT_TRUE(ui.ReadWindowPixel(box, l.buttons[i].left + 10, (l.buttons[i].top + l.buttons[i].bottom) / 2, &rgb));
                return rgb;
            };
            // Taken from the last button, so in a two-button box the first is compared with its
            // neighbour. A single button is compared with its own face before the press.
            const uint32_t rest = corner(l.buttonCount - 1);
            // Cell 0 is the resting face and cell 1 the pressed one.
            auto check = [&](int i, int cell) {
                const RECT& r = l.buttons[i];
                uint32_t rgb = 0;
                if (cell == 0) EXPECT_EQ(corner(i), rest) << "button " << i;
                else EXPECT_NE(corner(i), rest) << "button " << i << " pressed";
                ASSERT_TRUE(ui.ReadWindowPixel(box, r.left - 2, r.top + 3, &rgb));
                EXPECT_NE(rgb, 0u) << "the background left of the button";
                // The range starts inside out, so if no pixel matches, minX stays above maxX and
                // the ASSERT_LE below fails.
                int minX = W, maxX = -1;
                // The 8 pixel margin keeps the button's edges out of the search. White and yellow
                // both have high red and green, so blue decides: above 0xC0 for a resting caption,
                // below 0x40 for a pressed one.
                for (int y = r.top + 8; y < r.bottom - 8; ++y)
                    for (int x = r.left + 8; x < r.right - 8; ++x)
                        if (ui.ReadWindowPixel(box, x, y, &rgb) && (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xC0 &&
                            (cell == 0 ? (rgb & 0xFF) > 0xC0 : (rgb & 0xFF) < 0x40)) {
                            minX = std::min(minX, x);
                            maxX = std::max(maxX, x);
                        }
                ASSERT_LE(minX, maxX) << (cell == 0 ? "a white" : "a yellow") << " caption on button " << i;
                EXPECT_NEAR((minX + maxX) / 2, (r.left + r.right) / 2, 3) << "centred: " << minX << ".." << maxX;
            };
            for (int i = 0; i < l.buttonCount; ++i) check(i, 0);
            shot(std::string("message_box_") + c.name + ".png");
            const int x = (l.buttons[0].left + l.buttons[0].right) / 2;
            const int y = (l.buttons[0].top + l.buttons[0].bottom) / 2;
            ui.InjectButton(box, kButtonLeft, true, x, y);
            check(0, 1);
            // Pressing one button must leave the other at rest.
            if (l.buttonCount > 1) check(1, 0);
            shot(std::string("message_box_") + c.name + "_pressed.png");
            ui.InjectButton(box, kButtonLeft, false, 2, 2);   // released elsewhere: no answer
            check(0, 0);
            ui.InjectKey(box, plat::ui::kKeyEscape, true);
        });
        EXPECT_EQ(ShowMessageBox("첫째 줄++둘째 줄", "톨리베인", c.flags), plat::ui::kIdCancel);
    }
    FreeSkin();
}

// A press holds the mouse for the box: released outside it, over the main window, the
// release still reaches the box, which lets the button go without an answer.
TEST_F(MessageBoxTest, APressHoldsTheMouseUntilItsRelease) {
    ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
    ASSERT_NE(hwnd, 0u);
    // Raised at the end of the script, to prove that the box was still open after the stray
    // release.
    int answerless = 0;
    ui.SetModalScript([&](HWND box) {
        MESSAGE_BOX_LAYOUT l;
        RECT w;
        ui.GetWindowRect(box, &w);
        LayoutMessageBox(w.right - w.left, w.bottom - w.top, 0, &l);
        const RECT& b = l.buttons[0];
        auto face = [&] {
            uint32_t rgb = 0;
            EXPECT_TRUE(ui.ReadWindowPixel(box, b.left + 10, (b.top + b.bottom) / 2, &rgb));
            return rgb;
        };
        const uint32_t rest = face();
        EXPECT_EQ(ui.GetCapture(), 0u);
        ui.InjectButton(box, kButtonLeft, true, (b.left + b.right) / 2, (b.top + b.bottom) / 2);
        EXPECT_EQ(ui.GetCapture(), box);
        EXPECT_NE(face(), rest);
        // Sent to the main window on purpose: the capture has to redirect it to the box.
        ui.InjectButton(hwnd, kButtonLeft, false, 5, 5);   // over the main window
        EXPECT_EQ(ui.GetCapture(), 0u);
        EXPECT_EQ(face(), rest) << "the box heard the release";
        ++answerless;
        ui.InjectKey(box, plat::ui::kKeyEscape, true);
    });
    EXPECT_EQ(ShowMessageBox("a", "b", 0), plat::ui::kIdCancel);
    EXPECT_EQ(answerless, 1);
    // Closed while the mouse was held: the box does not keep it.
    ui.SetModalScript([&](HWND box) {
        // The point is off the button, so a press anywhere in the box takes the capture.
        ui.InjectButton(box, kButtonLeft, true, 3, 3);
        EXPECT_EQ(ui.GetCapture(), box);
        ui.InjectKey(box, plat::ui::kKeyEscape, true);
    });
    EXPECT_EQ(ShowMessageBox("a", "b", 0), plat::ui::kIdCancel);
    EXPECT_EQ(ui.GetCapture(), 0u);
    FreeSkin();
}

TEST_F(MessageBoxTest, WithoutTheSkinTheButtonsAreFilledShapes) {
    // The font is loaded without a skin, so captions can be drawn while the buttons fall back to
    // plain fills.
    ASSERT_TRUE(LoadFontFile(TD_TEST_FONT));
    ui.SetModalScript([&](HWND box) {
        MESSAGE_BOX_LAYOUT l;
        // Without the skin's picture the box has the fallback size, so the layout can use the
        // constants instead of asking the window.
        LayoutMessageBox(kMessageBoxFallbackWidth, kMessageBoxFallbackHeight, 0x1, &l);
        auto at = [&](int i) {
            uint32_t rgb = 0;
            EXPECT_TRUE(ui.ReadWindowPixel(box, l.buttons[i].left + 12, (l.buttons[i].top + l.buttons[i].bottom) / 2, &rgb));
            return rgb;
        };
        auto shot = [&](const std::string& file) {
            shotOf(box, kMessageBoxFallbackWidth, kMessageBoxFallbackHeight, file);
        };
        EXPECT_EQ(at(0), 0x00105Du);
        EXPECT_EQ(at(1), 0x00105Du);
        shot("message_box_plain.png");
        const int x = (l.buttons[1].left + l.buttons[1].right) / 2, y = (l.buttons[1].top + l.buttons[1].bottom) / 2;
        ui.InjectButton(box, kButtonLeft, true, x, y);
        EXPECT_EQ(at(1), 0x2D96CDu) << "pressed";
        EXPECT_EQ(at(0), 0x00105Du);
        shot("message_box_plain_pressed.png");
        // Released on the same button, this answers the box. Button 1 of flags 0x1 is Cancel,
        // hence the expected id, and no Esc is needed.
        ui.InjectButton(box, kButtonLeft, false, x, y);
    });
    EXPECT_EQ(ShowMessageBox("질문입니다.", "톨리베인", 0x1), plat::ui::kIdCancel);
}
