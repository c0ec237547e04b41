#pragma once
// The main window on the headless window system with the program's skin, the
// headless edit boxes and list views, and every skinned box recorded and answered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "account/legacy_lists.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "platform/ui/headless/headless_edit_boxes.h"
#include "platform/ui/headless/headless_list_views.h"
#include "platform/ui/native_controls.h"
#include "tests/support/box_recorder.h"
#include "tests/support/png_shot.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/skin_fixture.h"

class AccountScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ResetAppDataForTesting();   // the layout and colour tables come with it
        ShellTest::SetUp();
        LoadTestSkin(dir_.path(), home_);
        if (HasFatalFailure()) return;
        native_ = std::make_unique<plat::ui::NativeControlsScope>(&edits, &lists);
        boxes_ = std::make_unique<boxtest::Recorder>();
        ResetLegacyListsForTesting();
    }
    void TearDown() override {
        boxes_.reset();
        native_.reset();
        ResetLegacyListsForTesting();
        FreeSkin();
        ShellTest::TearDown();
        ResetAppDataForTesting();
    }
    // Closes and deletes a screen the test opened, as the registry would.
    template <class T>
    void Drop(T* screen) {
        if (!screen || !UI_IsLiveView(screen)) return;
        screen->Close();
        if (UI_IsLiveView(screen)) UI_DestroyView(screen);
    }
    void Click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    const std::vector<boxtest::Box>& Boxes() const { return boxtest::Boxes(); }

    plat::ui::HeadlessEditBoxes edits;
    plat::ui::HeadlessListViews lists;
    std::unique_ptr<plat::ui::NativeControlsScope> native_;
    std::unique_ptr<boxtest::Recorder> boxes_;
};
