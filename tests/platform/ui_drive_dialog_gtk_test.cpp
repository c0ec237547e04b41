// The drive dialog of the GTK backend on a virtual X display, acted on through the
// display (XTest clicks and keys) from timers that run inside its modal loop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_drive_dialogs.h"
#include "tests/support/gtk_window.h"
#include "tests/support/output_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/timed_steps.h"
#include "tests/support/png_shot.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/support/gtk_on_display.h"

// Fontconfig keeps its font caches to the end of the process: not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

using namespace plat::ui;

namespace {

// The owner's side: what reached it, and OK refused until told otherwise.
struct Owner : DriveDialogOwner {
    std::vector<std::string> calls;
    std::vector<DriveDialogRow> rows;
    bool acceptOk = false;
    int okData = -1;
    void OnInitDialog(DriveDialog* d) override {
        calls.push_back("init");
        d->SetRows(rows);
    }
    void OnCheckClicked(DriveDialog* d) override {
        calls.push_back(d->IsChecked() ? "checked" : "unchecked");
        d->SetRows(rows);
    }
    bool OnOk(DriveDialog* d) override {
        okData = d->SelectedData();
        calls.push_back("ok " + std::to_string(okData));
        return acceptOk;
    }
    void OnDeviceChange(DriveDialog*, unsigned event) override {
        calls.push_back(event == kDeviceArrival ? "arrival" : "removal");
    }
};

struct Handler : WindowHandler {};

class GtkDriveDialogTest : public ::testing::Test, public tdtest::GtkWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(create(&handler)) << "no display";
        show();
        owner.rows = {{"E: 드라이브에 설치", 'E'}, {"F: 드라이브에 설치", 'F'}};
        texts.caption = "메모리카드 드라이브 선택...";
        texts.groupTitle = "이동식 드라이브 선택:";
        texts.groupLines = {"메모리카드가 꽂혀 있는", "이동식 디스크의 드라이", "브명을 선택하십시오."};
        texts.checkText = "전체 드라이브를 조회합니다.";
        texts.okText = "선 택";
        texts.cancelText = "취 소";
        ASSERT_TRUE(waitFor([&] { return tdtest::ViewableOnDisplay(GTK_WIDGET(ui->GetNativeWindow(wnd))); }));
    }
    bool shoot(const std::string& name) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        if (!dialogs.GrabScreenPixels(nullptr, &px, &w, &h)) return false;
        std::vector<uint8_t> rgba;
        for (uint32_t p : px) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        return tdtest::WriteRgbaPng(tdtest::OutputPath(name), w, h, rgba);
    }
    // Steps inside the dialog's loop; when they take too long the dialog is left with Esc.
    std::unique_ptr<tdtest::TimedSteps> run(std::vector<tdtest::TimedSteps::Step> steps) {
        return std::make_unique<tdtest::TimedSteps>(ui.get(), std::move(steps), [this] { dialogs.PressKey(0xFF1B); });
    }
    static tdtest::TimedSteps::Step pause(int ticks) { return tdtest::TimedSteps::Pause(ticks); }

    Handler handler;
    Owner owner;
    DriveDialogTexts texts;
    GtkDriveDialogs dialogs;
    tdtest::VolumeTable table;
    tdtest::TempDir cards;
};

}  // namespace

TEST_F(GtkDriveDialogTest, TheUserPicksARowThroughTheDisplay) {
    RECT dialogRect{0, 0, 0, 0}, mainRect{0, 0, 0, 0};
    ui->GetWindowRect(wnd, &mainRect);
    bool shot = false;
    // Shown, and moved to where it stays: clicks land where it is.
    auto centred = [&] {
        const int cx = (dialogRect.left + dialogRect.right) / 2, cy = (dialogRect.top + dialogRect.bottom) / 2;
        return std::abs(cx - (mainRect.left + mainRect.right) / 2) <= 2 &&
               std::abs(cy - (mainRect.top + mainRect.bottom) / 2) <= 2;
    };
    std::vector<tdtest::TimedSteps::Step> script = {
        [&] { return dialogs.IsOpen() && tdtest::ShownDialog() && dialogs.DialogScreenRect(&dialogRect) && centred(); },
        pause(5),   // drawn, for the picture
        [&] {
            EXPECT_EQ(dialogs.RowTexts(), (std::vector<std::string>{"E: 드라이브에 설치", "F: 드라이브에 설치"}));
            EXPECT_EQ(dialogs.SelectedRow(), -1);   // none chosen for the user
            EXPECT_FALSE(dialogs.IsCancelShown());
            shot = shoot("drive_dialog.png");
            // OK without a row reaches the owner with no data; it stays open.
            return dialogs.ClickOk();
        },
        [&] { return owner.okData == 0; },
        [&] { return dialogs.ClickRow(1); },
        [&] { return dialogs.SelectedRow() == 1; },
        [&] { return dialogs.ClickCheck(); },
        [&] { return !owner.calls.empty() && owner.calls.back() == "checked"; },
        pause(12),   // the list settles after its refill, as a person's hand would
        [&] {
            // A refill leaves no row chosen; choose again.
            EXPECT_EQ(dialogs.SelectedRow(), -1);
            return dialogs.ClickRow(1);
        },
        [&] { return dialogs.SelectedRow() == 1 && dialogs.ClickOk(); },
        [&] { return owner.okData == 'F'; },
        [&] {
            // Refused: still open. The window manager's close does nothing.
            EXPECT_TRUE(dialogs.IsOpen());
            return dialogs.RequestClose();
        },
        pause(3),
        [&] {
            EXPECT_TRUE(dialogs.IsOpen());
            owner.acceptOk = true;
            return dialogs.ClickOk();
        }};
    auto steps = run(std::move(script));
    EXPECT_EQ(dialogs.RunDriveDialog(wnd, texts, &owner), kIdOk);
    EXPECT_TRUE(steps->finished());
    EXPECT_FALSE(dialogs.IsOpen());
    EXPECT_TRUE(shot);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"init", "ok 0", "checked", "ok 70", "ok 70"}));
    // Centred on its owner.
    const int cx = (dialogRect.left + dialogRect.right) / 2, cy = (dialogRect.top + dialogRect.bottom) / 2;
    EXPECT_NEAR(cx, (mainRect.left + mainRect.right) / 2, 2);
    EXPECT_NEAR(cy, (mainRect.top + mainRect.bottom) / 2, 2);
}

TEST_F(GtkDriveDialogTest, EscEndsItAndDrivesThatComeAreReported) {
    tdtest::MakeHostDirs(cards.sub("e"));
    table.set("");
    std::vector<tdtest::TimedSteps::Step> script = {
        [&] { return dialogs.IsOpen() && tdtest::ShownDialog(); },   // so that Esc reaches it
        pause(3),
        [&] {
            table.set("E: type=removable fs=FAT32 label=NAVICARD root=" + cards.sub("e") + "\n");
            return true;
        },
        [&] { return !owner.calls.empty() && owner.calls.back() == "arrival"; },
        [&] {
            table.set("");
            return true;
        },
        [&] { return owner.calls.back() == "removal"; },
        [&] { return dialogs.PressKey(0xFF1B); }};
    auto steps = run(std::move(script));
    EXPECT_EQ(dialogs.RunDriveDialog(wnd, texts, &owner), kIdCancel);
    EXPECT_TRUE(steps->finished());
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"init", "arrival", "removal"}));
}
