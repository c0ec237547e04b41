// The memory-card drive dialog and the install-path check, on the headless window
// system: folder cards in the volume table, the dialog acted on by scripts, and the
// program's own message boxes shown over it and answered by clicks.
#include "app/dialogs/install_drive.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/select_device.h"
#include "app/state/app_data.h"
#include "base/registry.h"
#include "platform/registry.h"
#include "platform/ui/headless/headless_drive_dialogs.h"
#include "platform/ui/headless/headless_folder_picker.h"
#include "transfer/legacy_records.h"
#include "tests/app/screen_fixture.h"

namespace {

using Session = plat::ui::HeadlessDriveDialogs::Session;
using Rows = std::vector<std::string>;

// Puts the scripted drive dialogs and the box-answering script in place of a user. A test
// describes the drives in the volume table, queues one script per expected dialog, calls the
// function under test and then reads the recorded boxes. The all-drives choice lives in the global
// data, so it is put back to 0 before each test.
class InstallDriveTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        plat::ui::SetDriveDialogs(&dialogs);
        ui.SetModalScript(answering());
        GetAppData()->m_allDrives = 0;
    }
    // Each box is answered with the next of `answers` (OK when none is left): Yes and
    // OK are the first button, No the second.
    std::function<void(HWND)> answering() {
        // Runs for each modal box. The button positions are worked out again from the box's size
        // and its kind, 0 for OK alone and 4 for Yes and No, and the middle of the wanted button
        // is clicked. The queued answer must suit the box: a Yes queued for a box with only OK
        // would be aimed with the wrong layout.
        return [this](HWND box) {
            const int answer = answers.empty() ? plat::ui::kIdOk : answers.front();
            if (!answers.empty()) answers.pop_front();
            RECT r;
            ui.GetWindowRect(box, &r);
            MESSAGE_BOX_LAYOUT l;
            LayoutMessageBox(r.right - r.left, r.bottom - r.top, answer == plat::ui::kIdOk ? 0 : 4, &l);
            const RECT& b = l.buttons[answer == plat::ui::kIdNo ? 1 : 0];
            const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
            ui.InjectButton(box, plat::ui::kButtonLeft, true, x, y);
            ui.InjectButton(box, plat::ui::kButtonLeft, false, x, y);
            // What a box shows up on: the dialog stays open under it.
            dialogOpenUnderBox.push_back(openSession && openSession->IsOpen());
        };
    }
    void TearDown() override {
        // The dialogs object is a member of this fixture, so the program must let go of it before
        // the fixture is destroyed.
        plat::ui::SetDriveDialogs(nullptr);
        ScreenTest::TearDown();
    }
    // A volume line of the table: a fixed disk or a reader without its card.
    std::string fixed(char letter) {
        const std::string root = cards.sub(std::string("fixed") + letter);
        tdtest::MakeHostDirs(root);
        return std::string(1, letter) + ": type=fixed root=" + root + "\n";
    }
    // With media=0 the drive is listed as removable but holds no card. This is what separates a
    // reader from a drive that is missing altogether.
    std::string emptyReader(char letter) {
        const std::string root = cards.sub(std::string("reader") + letter);
        tdtest::MakeHostDirs(root);
        return std::string(1, letter) + ": type=removable media=0 root=" + root + "\n";
    }
    std::string cardLine(char letter) {
        std::string lines;
        card(letter, "", &lines);
        return lines;
    }
    // Runs the next dialog with `script`, which sees the open session.
    void script(std::function<void(Session&)> body) {
        // The body is captured by value because it runs later, when the program opens the dialog.
        // Scripts are used up in the order they were pushed.
        dialogs.PushScript([this, body](Session& s) {
            openSession = &s;
            body(s);
            openSession = nullptr;
        });
    }
    static std::string row(char letter) { return std::string(1, letter) + ": 드라이브에 설치"; }

    plat::ui::HeadlessDriveDialogs dialogs;
    std::deque<int> answers;
    Session* openSession = nullptr;
    std::vector<bool> dialogOpenUnderBox;
};

}  // namespace

TEST_F(InstallDriveTest, TheDialogShowsItsTextsAndNoChosenRow) {
    table.set(cardLine('E') + cardLine('F'));
    script([](Session& s) {
        EXPECT_EQ(s.RowTexts(), (Rows{row('E'), row('F')}));
        // No row is chosen at first, so OK has nothing to take until the user picks one.
        EXPECT_EQ(s.SelectedRow(), -1);
        // OK without a row keeps the dialog open and says nothing.
        EXPECT_FALSE(s.PressOk());
        EXPECT_TRUE(s.IsOpen());
        s.SelectData('F');
        EXPECT_TRUE(s.PressOk());
    });
    char out[260] = "";
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    EXPECT_STREQ(out, "F:\\");
    EXPECT_TRUE(seen().boxes.empty());
    const plat::ui::DriveDialogTexts& t = dialogs.LastTexts();
    EXPECT_EQ(t.caption, "메모리카드 드라이브 선택...");
    EXPECT_EQ(t.groupTitle, "이동식 드라이브 선택:");
    // The second and third lines split one word between them. They are separate texts and not
    // wrapped by the dialog, so the break is part of what is compared.
    EXPECT_EQ(t.groupLines, (Rows{"메모리카드가 꽂혀 있는", "이동식 디스크의 드라이", "브명을 선택하십시오."}));
    EXPECT_EQ(t.checkText, "전체 드라이브를 조회합니다.");
    EXPECT_EQ(t.okText, "선 택");
    EXPECT_EQ(t.cancelText, "취 소");
}

TEST_F(InstallDriveTest, WithoutARemovableDriveTheMessageThenAnArrivingCardIsListed) {
    // A card that arrives while the message is up, and one that arrives afterwards.
    struct Case {
        bool duringMessage;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duringMessage ? "during the message" : "after the message");
        screentest::Record().boxes.clear();
        table.set(fixed('D'));
        // Set again for each case, since the first one leaves its own script installed.
        ui.SetModalScript(answering());
        if (c.duringMessage) {
            // The card is put in before the box is answered. Advancing the clock by 600 ms lets
            // the drive watch run while the message is still up, and only then does the usual
            // script click OK.
            ui.SetModalScript([this](HWND box) {
                table.set(fixed('D') + cardLine('E'));
                ui.Advance(600);   // the dialog's watch sees it meanwhile
                answering()(box);
            });
        }
        // Capturing by reference is fine here: the script runs inside the SelectDriveDialog call
        // below, while the locals of this pass still exist.
        script([&](Session& s) {
            if (!c.duringMessage) {
                EXPECT_TRUE(s.RowTexts().empty());
                table.set(fixed('D') + cardLine('E'));
                ui.Advance(600);
            }
            EXPECT_EQ(s.RowTexts(), Rows{row('E')});
            EXPECT_EQ(s.SelectedRow(), -1);
            // Gone again, then back.
            table.set(fixed('D'));
            ui.Advance(600);
            EXPECT_TRUE(s.RowTexts().empty());
            table.set(fixed('D') + cardLine('E'));
            ui.Advance(600);
            ASSERT_TRUE(s.SelectData('E'));
            EXPECT_TRUE(s.PressOk());
        });
        char out[16] = "";
        // This is the dialog alone, without the install-path check that ChooseInstallDrive adds
        // after it. It returns 1 for OK.
        EXPECT_EQ(SelectDriveDialog(out, sizeof out), 1);
        EXPECT_STREQ(out, "E:\\");
        // The message came once, when the dialog opened; the refills say nothing.
        ASSERT_EQ(seen().boxes, Rows{kNoRemovableDriveText});
        EXPECT_EQ(seen().captions.back(), "장치인식 실패");
        EXPECT_EQ(seen().flags.back(), 0u);
    }
}

TEST_F(InstallDriveTest, TheCheckBoxListsFixedDisksAndAFixedDiskIsAskedAbout) {
    table.set(fixed('D') + cardLine('E'));
    script([this](Session& s) {
        EXPECT_EQ(s.RowTexts(), Rows{row('E')});
        s.ClickCheck();
        // C is listed too, although this test's table names only D and E.
        EXPECT_EQ(s.RowTexts(), (Rows{row('C'), row('D'), row('E')}));
        EXPECT_EQ(GetAppData()->m_allDrives, 1);
        // No keeps the dialog; Yes takes the disk.
        ASSERT_TRUE(s.SelectData('D'));
        answers = {plat::ui::kIdNo};
        // A refused disk must also make the dialog draw itself again, so the count is taken before
        // OK is pressed and compared afterwards.
        const int redraws = s.RedrawCount();
        EXPECT_FALSE(s.PressOk());
        EXPECT_TRUE(s.IsOpen());
        EXPECT_GT(s.RedrawCount(), redraws);
        // The same row is still chosen after the No, so a second OK asks the same question again.
        // That is why two equal boxes are expected below.
        answers = {plat::ui::kIdYes};
        EXPECT_TRUE(s.PressOk());
    });
    char out[260] = "";
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    // The install-path check takes a fixed disk once the box was ticked.
    EXPECT_STREQ(out, "D:\\");
    EXPECT_EQ(dialogs.RunCount(), 1);
    EXPECT_EQ(seen().boxes, (Rows{kFixedDriveQuestion, kFixedDriveQuestion}));
    EXPECT_EQ(seen().captions, (Rows{"드라이브 선택", "드라이브 선택"}));
    EXPECT_EQ(seen().flags, (std::vector<UINT>{plat::ui::kMbYesNo, plat::ui::kMbYesNo}));
    EXPECT_EQ(dialogOpenUnderBox, (std::vector<bool>{true, true}));

    // Unticked again: removable drives only; a removable card needs no question.
    screentest::Record().boxes.clear();
    // The choice left by the first dialog is still 1 here, yet two clicks end with the box
    // unticked. A new dialog thus opens unticked, whatever the global value says, and the second
    // click writes 0 back.
    script([](Session& s) {
        s.ClickCheck();
        s.ClickCheck();
        EXPECT_EQ(s.RowTexts(), Rows{row('E')});
        s.SelectData('E');
        EXPECT_TRUE(s.PressOk());
    });
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    EXPECT_STREQ(out, "E:\\");
    EXPECT_EQ(GetAppData()->m_allDrives, 0);
    EXPECT_TRUE(seen().boxes.empty());
}

TEST_F(InstallDriveTest, AReaderWithoutItsCardIsRefusedAndTheDialogStays) {
    table.set(emptyReader('G') + cardLine('E'));
    script([this](Session& s) {
        // The rows come in order of drive letter, although the table names G first.
        EXPECT_EQ(s.RowTexts(), (Rows{row('E'), row('G')}));
        s.SelectData('G');
        EXPECT_FALSE(s.PressOk());
        EXPECT_TRUE(s.IsOpen());
        ASSERT_EQ(seen().boxes, Rows{kNoCardInDriveText});
        // This caption belongs to the dialog's own refusal. The install-path check reports a
        // missing card under another caption and with another text, so the two can be told apart.
        EXPECT_EQ(seen().captions.back(), "드라이브 선택");
        EXPECT_EQ(seen().flags.back(), 0u);
        s.SelectData('E');
        EXPECT_TRUE(s.PressOk());
    });
    char out[260] = "";
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    EXPECT_STREQ(out, "E:\\");
    EXPECT_EQ(dialogOpenUnderBox, std::vector<bool>{true});
}

TEST_F(InstallDriveTest, AChoiceTheInstallPathCheckRejectsBringsTheDialogAgain) {
    // With the box ticked the dialog takes the empty reader; the install-path check
    // then finds no card in it, and the dialog comes again.
    table.set(emptyReader('G') + cardLine('E'));
    script([](Session& s) {
        // Ticking the box turns off the dialog's own test for a card, so G gets through without a
        // message and the refusal has to come from the later check.
        s.ClickCheck();
        s.SelectData('G');
        EXPECT_TRUE(s.PressOk());
    });
    script([](Session& s) {
        // The second dialog starts fresh: the rejected G is not chosen again.
        EXPECT_EQ(s.SelectedRow(), -1);
        s.SelectData('E');
        EXPECT_TRUE(s.PressOk());
    });
    char out[260] = "";
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    EXPECT_STREQ(out, "E:\\");
    // Two runs and one box: the rejection is announced once, by the install-path check, and the
    // repeated dialog adds nothing.
    EXPECT_EQ(dialogs.RunCount(), 2);
    EXPECT_EQ(seen().boxes, Rows{kNoCardInInstallDriveText});
    EXPECT_EQ(seen().captions, Rows{"경로설정"});
    EXPECT_EQ(seen().flags, std::vector<UINT>{0u});
    EXPECT_TRUE(logged("[CheckInstallPath][ERR] FileCheck G:\\ [21]"));
}

TEST_F(InstallDriveTest, EscEndsTheChoiceWithNothingStored) {
    table.set(cardLine('E'));
    script([](Session& s) {
        s.SelectData('E');
        s.RequestClose();   // the window manager's close does nothing
        EXPECT_TRUE(s.IsOpen());
        s.PressEscape();
    });
    char out[260] = "untouched";
    // Leaving the dialog gives 0 and does not ask again, and the caller's buffer keeps its old
    // text. SelectDriveDialog below reports the same end as 2.
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(dialogs.RunCount(), 1);
    char one[16] = "";
    EXPECT_EQ(SelectDriveDialog(one, sizeof one), 2);   // no script: it ends without OK
    EXPECT_STREQ(one, "");
}

TEST_F(InstallDriveTest, TheInstallPathCheck) {
    // One drive of each kind: a fixed disk, a card, and a reader without a card. Z is left out on
    // purpose, and it gets the same message as a fixed disk while only removable drives are
    // allowed. Allowing all drives makes D usable but does not help G, because a missing card is
    // refused either way.
    table.set(fixed('D') + cardLine('E') + emptyReader('G'));
    struct Case {
        const char* path;
        int allDrives;
        int usable;
        const char* box;
    } cases[] = {
        {"", 0, 0, nullptr},
        {"D:\\", 0, 0, kChooseRemovableDriveText},
        {"Z:\\", 0, 0, kChooseRemovableDriveText},
        {"E:\\", 0, 1, nullptr},
        {"G:\\", 0, 0, kNoCardInInstallDriveText},
        {"D:\\", 1, 1, nullptr},
        {"G:\\", 1, 0, kNoCardInInstallDriveText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.allDrives ? " all drives" : ""));
        // The record runs on through the whole test, so it is emptied to hold only this case's
        // box.
        screentest::Record().boxes.clear();
        GetAppData()->m_allDrives = c.allDrives;
        EXPECT_EQ(CheckInstallTarget(c.path, 0), c.usable);
        EXPECT_EQ(seen().boxes, c.box ? Rows{c.box} : Rows{});
    }
}

// ---- a device of the PC type: the maker's program folder ----

namespace {

// Adds a current device whose model code leads the program to the PC branch, where the target is a
// folder on a fixed disk instead of a card. The Maker folder really exists on D, so a registration
// naming it leads to a usable place.
class PcInstallTest : public InstallDriveTest {
protected:
    void SetUp() override {
        InstallDriveTest::SetUp();
        device.modelCode = 10031;
        GetAppData()->m_pCurrentDevice = &device;
        plat::ui::SetFolderPicker(&picker);
        table.set(fixed('D') + cardLine('E'));
        tdtest::MakeHostDirs(cards.sub("fixedD/Maker"));
    }
    void TearDown() override {
        plat::ui::SetFolderPicker(nullptr);
        // The device is a member of the fixture, so the global pointer is cleared before the
        // fixture goes.
        GetAppData()->m_pCurrentDevice = nullptr;
        InstallDriveTest::TearDown();
    }
    // The maker's installer registration names its program.
    void registerMaker(const char* program) {
        np_Vantrel::CRegistry reg;
        ASSERT_TRUE(reg.Create(plat::kHkeyLocalMachine,
                               "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\"
                               "Components\\8A3C5E71D20B4F96A8E13C7D05B2E694"));
        ASSERT_TRUE(reg.WriteString("3B81C6D07A5E429FB0C3E8D16F27A954", program));
    }
    DEVICE_INFO device{};
    plat::ui::HeadlessFolderPicker picker;
};

}  // namespace

TEST_F(PcInstallTest, TheMakerFolderComesFromTheInstallerRegistration) {
    // Filled beforehand to show that a failed search empties the buffer and does not leave old
    // text in it.
    char out[64] = "x";
    EXPECT_EQ(FindMakerProgramFolder(out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    registerMaker("D?\\Maker\\prog.exe");
    EXPECT_EQ(FindMakerProgramFolder(out, sizeof out), 1);
    EXPECT_STREQ(out, "D:\\Maker\\");
    char tiny[8];
    EXPECT_EQ(FindMakerProgramFolder(tiny, sizeof tiny), 0);
    registerMaker("prog.exe");   // no folder in it
    EXPECT_EQ(FindMakerProgramFolder(out, sizeof out), 0);
}

TEST_F(PcInstallTest, TheCheckTakesTheMakerFolderAndNeverARemovableDrive) {
    struct Case {
        const char* path;
        bool registered;
        int usable;
        const char* after;   // the path once checked
        const char* box;
    } cases[] = {
        {"", false, 0, "", kChooseMakerFolderText},
        {"", true, 1, "D:\\Maker\\", nullptr},
        {"D:\\", true, 1, "D:\\", nullptr},
        {"D:\\Other", true, 1, "D:\\Maker\\", nullptr},
        {"D:\\Other", false, 0, "D:\\Other", kChooseMakerFolderText},
        {"E:\\", true, 1, "D:\\Maker\\", nullptr},
        {"E:\\", false, 0, "E:\\", kNotOnRemovableText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.registered ? " registered" : ""));
        // Written on every pass, because the registration made for one case is still there in the
        // next.
        registerMaker(c.registered ? "D?\\Maker\\prog.exe" : "");
        screentest::Record().boxes.clear();
        char path[260];
        strcpy(path, c.path);
        EXPECT_EQ(CheckInstallTarget(path, sizeof path, 0), c.usable);
        EXPECT_STREQ(path, c.after);
        EXPECT_EQ(seen().boxes, c.box ? Rows{c.box} : Rows{});
        // Comes after the boxes are compared, since this second call can show its message again.
        EXPECT_EQ(CheckInstallTarget(c.path, 0), c.usable);   // the caller's text stays
    }
    // Without a PC-type device the memory-card check applies.
    GetAppData()->m_pCurrentDevice = nullptr;
    screentest::Record().boxes.clear();
    EXPECT_EQ(CheckInstallTarget("D:\\", 0), 0);
    EXPECT_EQ(seen().boxes, Rows{kChooseRemovableDriveText});
}

TEST_F(PcInstallTest, TheFolderPickerAsksUntilTheCheckAccepts) {
    picker.PushChoice(cards.sub("E"));           // a removable drive: refused, asked again
    picker.PushChoice(cards.sub("fixedD/Maker"));
    char out[260];
    // The text already in the buffer decides where the picker opens. The program's D:\Maker turns
    // into the host folder behind drive D, as the start folder checked below shows.
    strcpy(out, "D:\\Maker");
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 1);
    // The picker hands back a host folder, but the caller gets it as a drive path. The refused
    // choice on E must not be left in the buffer.
    EXPECT_STREQ(out, "D:\\Maker");
    ASSERT_EQ(picker.AskedPickers().size(), 2u);
    EXPECT_EQ(picker.AskedPickers()[0].title, kPickInstallFolderTitle);
    EXPECT_EQ(picker.AskedPickers()[0].startFolder, cards.sub("fixedD/Maker"));
    EXPECT_EQ(seen().boxes, Rows{kNotOnRemovableText});
    EXPECT_EQ(dialogs.RunCount(), 0) << "no drive dialog for a PC device";
    // Cancelled: nothing chosen, the text stays.
    picker.PushCancel();
    EXPECT_EQ(ChooseInstallDrive(out, sizeof out), 0);
    EXPECT_STREQ(out, "D:\\Maker");
}

// ---- the download folder ----

TEST_F(InstallDriveTest, TheDownloadFolderCheckAsksOnceAKindAndMakesTheFolders) {
    // A Yes is remembered beyond the single call, so the questions are reset here and again at the
    // end, to keep other tests from depending on this one.
    ResetDownloadFolderQuestionsForTesting();
    const std::string remote = cards.sub("share");
    tdtest::MakeHostDirs(remote);
    table.set(fixed('D') + cardLine('E') + "N: type=remote root=" + remote + "\n");
    // The order of the cases matters. E:\Down is asked about twice because a No is not remembered,
    // and its third try passes in silence only because of the Yes before it. The network and root
    // questions still come after that Yes, so each kind is remembered by itself. Q is not in the
    // table and cannot be used.
    struct Case {
        const char* path;
        std::deque<int> answers;
        int usable;
        Rows boxes;
    } cases[] = {
        {"", {}, 0, {kSetDownloadFolderText}},
        {"D:\\Down\\Sub", {}, 1, {}},
        {"E:\\Down", {plat::ui::kIdNo}, 0, {kRemovableDownloadQuestion}},
        {"E:\\Down", {plat::ui::kIdYes}, 1, {kRemovableDownloadQuestion}},
        {"E:\\Down", {}, 1, {}},                              // answered Yes once: not again
        {"N:\\Down", {plat::ui::kIdYes}, 1, {kNetworkDownloadQuestion}},
        {"D:\\", {plat::ui::kIdNo}, 0, {kRootDownloadQuestion}},
        {"D:\\", {plat::ui::kIdYes}, 1, {kRootDownloadQuestion}},
        {"Q:\\Down", {}, 0, {kUnusableDownloadText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        screentest::Record().boxes.clear();
        // Replaces the whole queue, so an answer left over from one case cannot reach the next.
        answers = c.answers;
        EXPECT_EQ(CheckDownloadFolder(c.path), c.usable);
        EXPECT_EQ(seen().boxes, c.boxes);
    }
    // The check made both missing levels, Down and then Sub, not only the last one.
    EXPECT_TRUE(tdtest::HostExists(cards.sub("fixedD/Down/Sub")));
    EXPECT_TRUE(tdtest::HostExists(cards.sub("E/Down")));
    ResetDownloadFolderQuestionsForTesting();
}
