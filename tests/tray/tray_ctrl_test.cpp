// The tray icon control over the headless notification area.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_tray_icons.h"
#include "platform/ui/headless/headless_ui.h"
#include "tray/tray_ctrl.h"
#include "tray/tray_icon_image.h"

using namespace tray;

namespace {

// Checks the tray control from both sides: SetIcon calls are read back from the fake tray's call
// list, and mouse events on the icon are followed up to a recording owner, which stores each
// message as "message:wParam:lParam". Commands are compared after ui.Pump, because a menu choice
// is sent from the loop and not from inside the notification call. The control also has to remove
// a shown icon when it is destroyed, so the tray must outlive it.
struct Owner : CTrayOwner {
    std::vector<std::string> got;
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back(std::to_string(message) + ":" + std::to_string(wParam) + ":" + std::to_string(lParam));
        return 0;
    }
};

// Tests create the control as a local, so it is destroyed before the tray and owner held here.
class TrayCtrlTest : public ::testing::Test {
protected:
    plat::ui::HeadlessUi ui;
    plat::ui::HeadlessTrayIcons icons;
    Owner owner;
    const plat::ui::TrayImage* icon = &LoadTrayIcon();
};

TEST_F(TrayCtrlTest, SetIconAddsChangesAndRemoves) {
    CTrayCtrl ctrl(&icons);
    ctrl.SetOwner(&owner, WM_TRAY_NOTIFY);
    EXPECT_TRUE(ctrl.SetIcon(nullptr, nullptr));  // nothing shown: nothing to do
    EXPECT_TRUE(icons.Calls().empty());

    EXPECT_TRUE(ctrl.SetIcon(icon, "TollivaneDunmere"));
    EXPECT_TRUE(ctrl.SetIcon(icon, "second"));
    // The same call adds first and modifies afterwards; the control picks by whether its icon is
    // already up.
    ASSERT_EQ(icons.Calls().size(), 2u);
    EXPECT_EQ(icons.Calls()[0].op, "add");
    EXPECT_EQ(icons.Calls()[0].tip, "TollivaneDunmere");
    EXPECT_TRUE(icons.Calls()[0].events);
    EXPECT_EQ(icons.Calls()[1].op, "modify");
    EXPECT_EQ(icons.TipOf(IDR_TRAY), "second");
    // All three flags are set because there is an image, a non-empty tip and an owner with a
    // callback message.
    EXPECT_EQ(ctrl.data().flags, UINT(NIF_ICON | NIF_TIP | NIF_MESSAGE));

    EXPECT_TRUE(ctrl.SetIcon(nullptr, nullptr));
    ASSERT_FALSE(icons.Calls().empty());
    EXPECT_EQ(icons.Calls().back().op, "delete");
    EXPECT_FALSE(icons.IsShown(IDR_TRAY));
    EXPECT_FALSE(ctrl.shown());
    EXPECT_EQ(ctrl.data().icon, nullptr);
}

TEST_F(TrayCtrlTest, FlagsFollowTipAndOwner) {
    CTrayCtrl ctrl(&icons);
    EXPECT_TRUE(ctrl.SetIcon(icon, ""));
    // An empty tip drops NIF_TIP and the absence of an owner drops NIF_MESSAGE, so the tray is not
    // asked to report events either.
    EXPECT_EQ(ctrl.data().flags, UINT(NIF_ICON));
    ASSERT_FALSE(icons.Calls().empty());
    EXPECT_FALSE(icons.Calls().back().events);
    EXPECT_EQ(icons.Calls().back().tip, "");
}

TEST_F(TrayCtrlTest, TipIsCutTo127BytesOnACharacterBoundary) {
    CTrayCtrl ctrl(&icons);
    ctrl.SetIcon(icon, std::string(200, 'a').c_str());
    // 127 bytes plus the terminator fill the 128-character tip field of the Windows notification
    // structure.
    EXPECT_EQ(icons.TipOf(IDR_TRAY), std::string(127, 'a'));
    // "가" is three bytes: 42 of them fill 126 bytes, the 43rd would split.
    std::string korean;
    // Makes 150 bytes, well past the limit. A plain cut at 127 would keep one stray byte of the
    // 43rd character.
    for (int i = 0; i < 50; ++i) korean += "가";
    ctrl.SetIcon(icon, korean.c_str());
    EXPECT_EQ(icons.TipOf(IDR_TRAY), korean.substr(0, 126));
}

TEST_F(TrayCtrlTest, BackendFailures) {
    {
        CTrayCtrl ctrl(&icons);
        icons.FailNextCalls(1);
        EXPECT_FALSE(ctrl.SetIcon(icon, "tip"));  // the add fails: nothing is up
        EXPECT_EQ(ctrl.data().icon, nullptr);
        EXPECT_FALSE(ctrl.shown());
    }
    // The fake records the failed add as well, so a count of 1 means that no delete followed it.
    EXPECT_EQ(icons.Calls().size(), 1u);  // nothing to delete on destruction

    {
        CTrayCtrl ctrl(&icons);
        ASSERT_TRUE(ctrl.SetIcon(icon, "tip"));
        icons.FailNextCalls(1);
        EXPECT_FALSE(ctrl.SetIcon(icon, "new"));  // the change fails: the old icon stays up
        // The stored image is cleared although the old icon is still up. Removal therefore has to
        // depend on shown() and not on data().icon, or the icon would be left behind.
        EXPECT_EQ(ctrl.data().icon, nullptr);
        EXPECT_TRUE(ctrl.shown());
        EXPECT_TRUE(icons.IsShown(IDR_TRAY));
    }
    // ... and is still taken down at the end, leaving no ghost icon.
    ASSERT_FALSE(icons.Calls().empty());
    EXPECT_EQ(icons.Calls().back().op, "delete");
    EXPECT_FALSE(icons.IsShown(IDR_TRAY));

    // With no tray backend, SetIcon reports failure instead of using the null pointer.
    CTrayCtrl none(nullptr);
    EXPECT_FALSE(none.SetIcon(icon, "tip"));
}

TEST_F(TrayCtrlTest, DestructorRemovesOnlyAShownIcon) {
    { CTrayCtrl ctrl(&icons); }
    EXPECT_TRUE(icons.Calls().empty());
    {
        CTrayCtrl ctrl(&icons);
        ctrl.SetIcon(icon, "tip");
    }
    // One add and one delete.
    ASSERT_EQ(icons.Calls().size(), 2u);
    EXPECT_EQ(icons.Calls()[1].op, "delete");
}

TEST_F(TrayCtrlTest, NotificationTable) {
    struct Case {
        WPARAM id;
        LPARAM message;
        int result;
        size_t menus;
        std::vector<std::string> sent;
    };
    const std::string open = std::to_string(WM_COMMAND) + ":" + std::to_string(ID_TRAY_OPEN) + ":0";
    // A result of 1 means the event was handled, not that a command was sent: the dismissed menu
    // returns 1 and the owner gets nothing.
    const Case cases[] = {
        {IDR_TRAY + 1, WM_RBUTTONUP, 0, 0, {}},   // another icon
        {IDR_TRAY, WM_LBUTTONUP, 0, 0, {}},       // a single left click
        {IDR_TRAY, WM_RBUTTONDOWN, 0, 0, {}},     // the right press
        {IDR_TRAY, 0x200, 0, 0, {}},              // a move
        {IDR_TRAY, WM_RBUTTONUP, 1, 1, {}},       // the menu; dismissed
        {IDR_TRAY, WM_LBUTTONDBLCLK, 1, 0, {open}},
    };
    for (const Case& c : cases) {
        plat::ui::HeadlessTrayIcons fresh;
        Owner o;
        // SetIcon is not called in this test; notifications are matched by id alone, whether or
        // not an icon is shown. No menu answer is queued, so the menu counts as dismissed.
        CTrayCtrl ctrl(&fresh);
        ctrl.SetOwner(&o, WM_TRAY_NOTIFY);
        EXPECT_EQ(ctrl.OnTrayNotification(c.id, c.message), c.result) << c.message;
        ui.Pump();
        EXPECT_EQ(fresh.Menus().size(), c.menus) << c.message;
        EXPECT_EQ(o.got, c.sent) << c.message;
    }
}

TEST_F(TrayCtrlTest, RightReleaseShowsTheMenuAndSendsTheChoice) {
    CTrayCtrl ctrl(&icons);
    ctrl.SetOwner(&owner, WM_TRAY_NOTIFY);
    icons.PushMenuAnswer(ID_TRAY_CLOSE);
    EXPECT_EQ(ctrl.OnTrayNotification(IDR_TRAY, WM_RBUTTONUP), 1);
    ASSERT_EQ(icons.Menus().size(), 1u);
    const auto& menu = icons.Menus()[0];
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].command, ID_TRAY_OPEN);
    EXPECT_EQ(menu.items[0].text, "Open");
    EXPECT_EQ(menu.items[1].command, ID_TRAY_CLOSE);
    EXPECT_EQ(menu.items[1].text, "Close");
    // Open is the default item, the same command that a double click sends.
    EXPECT_EQ(menu.defaultIndex, 0);
    EXPECT_TRUE(owner.got.empty());  // the choice arrives from the loop
    ui.Pump();
    EXPECT_EQ(owner.got, std::vector<std::string>{std::to_string(WM_COMMAND) + ":" + std::to_string(ID_TRAY_CLOSE) + ":0"});
}

TEST_F(TrayCtrlTest, IconEventsReachTheOwnerAsTheCallbackMessage) {
    CTrayCtrl ctrl(&icons);
    ctrl.SetOwner(&owner, WM_TRAY_NOTIFY);
    ctrl.SetIcon(icon, "tip");
    EXPECT_TRUE(icons.InjectEvent(IDR_TRAY, WM_RBUTTONUP));
    // wParam carries the icon's id, 129 for IDR_TRAY, and lParam the mouse message, 517 (0x205)
    // for WM_RBUTTONUP. It arrives without a pump.
    EXPECT_EQ(owner.got, std::vector<std::string>{std::to_string(WM_TRAY_NOTIFY) + ":129:517"});
}

TEST_F(TrayCtrlTest, AControlWithoutMenuHandlesNothing) {
    // The control and the notification both use id 130, so the 0 below comes from the lack of a
    // menu for that id and not from an id mismatch.
    CTrayCtrl ctrl(&icons, 130);
    ctrl.SetOwner(&owner, WM_TRAY_NOTIFY);
    EXPECT_EQ(ctrl.OnTrayNotification(130, WM_LBUTTONDBLCLK), 0);
    EXPECT_TRUE(owner.got.empty());
}

}  // namespace
