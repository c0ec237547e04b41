// The headless drive dialog: scripts act as the user, the volume watch reports what
// comes and goes on the stepped clock, and a dialog never hangs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/headless/headless_drive_dialogs.h"
#include "platform/ui/headless/headless_ui.h"
#include "tests/support/temp_dir.h"

using namespace plat::ui;

namespace {

struct Owner : DriveDialogOwner {
    std::vector<std::string> calls;
    bool acceptOk = true;
    void OnInitDialog(DriveDialog* d) override {
        calls.push_back("init");
        d->SetRows({{"E", 'E'}, {"F", 'F'}});
    }
    void OnCheckClicked(DriveDialog* d) override { calls.push_back(d->IsChecked() ? "checked" : "unchecked"); }
    bool OnOk(DriveDialog* d) override {
        calls.push_back("ok " + std::to_string(d->SelectedData()));
        return acceptOk;
    }
    void OnDeviceChange(DriveDialog*, unsigned event) override {
        calls.push_back(event == kDeviceArrival ? "arrival" : "removal");
    }
};

using Session = HeadlessDriveDialogs::Session;

}  // namespace

TEST(HeadlessDriveDialog, ScriptsActAndEveryDialogEnds) {
    HeadlessUi ui;
    HeadlessDriveDialogs dialogs;
    Owner owner;
    DriveDialogTexts texts;
    texts.caption = "caption";

    // No script: it ends at once, without OK.
    EXPECT_EQ(dialogs.RunDriveDialog(7, texts, &owner), kModalAborted);
    // Esc.
    dialogs.PushScript([](Session& s) {
        EXPECT_EQ(s.OwnerWindow(), 7u);
        EXPECT_EQ(s.Texts().caption, "caption");
        EXPECT_EQ(s.SelectedRow(), -1);
        s.PressEscape();
        EXPECT_FALSE(s.PressOk());   // a closed dialog takes nothing more
    });
    EXPECT_EQ(dialogs.RunDriveDialog(7, texts, &owner), kIdCancel);
    // OK refused, then accepted; the check box reaches the owner.
    owner.calls.clear();
    dialogs.PushScript([&owner](Session& s) {
        s.ClickCheck();
        EXPECT_FALSE(s.SelectData('Q'));
        EXPECT_TRUE(s.SelectData('F'));
        owner.acceptOk = false;
        EXPECT_FALSE(s.PressOk());
        owner.acceptOk = true;
        EXPECT_TRUE(s.PressOk());
    });
    EXPECT_EQ(dialogs.RunDriveDialog(0, texts, &owner), kIdOk);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"init", "checked", "ok 70", "ok 70"}));
    EXPECT_EQ(dialogs.RunCount(), 3);
}

TEST(HeadlessDriveDialog, TheWatchReportsVolumesThatComeAndGo) {
    HeadlessUi ui;
    HeadlessDriveDialogs dialogs;
    Owner owner;
    tdtest::VolumeTable table;
    tdtest::TempDir cards;
    tdtest::MakeHostDirs(cards.sub("e"));
    const std::string card = "E: type=removable fs=FAT32 root=" + cards.sub("e") + "\n";
    table.set("");
    dialogs.PushScript([&](Session&) {
        table.set(card);
        ui.Advance(DriveDialogDeviceWatch::kPollMs);   // the watch's timer
        table.set(card + "G: type=removable media=0 root=" + cards.sub("e") + "\n");
        ui.Advance(DriveDialogDeviceWatch::kPollMs);   // a reader without its card: nothing
        table.set("");
        ui.Advance(DriveDialogDeviceWatch::kPollMs);
    });
    dialogs.RunDriveDialog(0, DriveDialogTexts(), &owner);
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"init", "arrival", "removal"}));
}
