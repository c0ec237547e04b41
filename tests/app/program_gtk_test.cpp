// The updater program on a virtual X server: its window, its picture as the display
// shows it, and a second start bringing it forward.
#include <algorithm>

#include "tests/app/program_support.h"
#include "tests/support/output_dir.h"
#include "tests/support/png_shot.h"
// After the test headers: Xlib's macros would clash with them.
#include "tests/app/x_display.h"

namespace {

// The updater's main window, or 0.
Window FindUpdater(Display* d) {
    tdtest::TopWindow w;
    return tdtest::FindTopWindow(d, "TOLLIVANEDUNMERE", &w) ? w.id : 0;
}

// Position of w in the stacking order of the root's children (higher is on top).
int StackIndex(Display* d, Window w) {
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    int at = -1;
    if (XQueryTree(d, root, &root, &parent, &children, &n))
        for (unsigned i = 0; i < n; ++i)
            if (children[i] == w) at = static_cast<int>(i);
    if (children) XFree(children);
    return at;
}

class ProgramGtkTest : public ProgramProcesses {
protected:
    void SetUp() override {
        ProgramProcesses::SetUp();
        unsetenv("TOLLIVANE_UI");
        tdtest::KeepGoingOnXErrors();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no display";
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        ProgramProcesses::TearDown();
    }
    // Starts the program and waits for its window and its listener.
    Window startUpdater(int* pid) {
        *pid = start(makeProgramFolder("first"));
        Window w = 0;
        waitFor([&] { return (w = FindUpdater(display)) != 0 && listening(*pid); });
        return w;
    }
    Display* display = nullptr;
};

}  // namespace

TEST_F(ProgramGtkTest, TheProgramShowsItsSkinnedWindow) {
    int pid = 0;
    Window w = startUpdater(&pid);
    ASSERT_NE(w, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display, w, &a));
    EXPECT_EQ(a.width, 900);
    EXPECT_EQ(a.height, 600);
    // Centred on the 1280 x 1024 screen.
    EXPECT_EQ(a.x, 1280 / 2 - 450);
    EXPECT_EQ(a.y, 1024 / 2 - 300);
    // The picture, once painted, is the skin's background, not one colour.
    std::vector<uint8_t> rgba;
    auto grab = [&] {
        XImage* image = XGetImage(display, w, 0, 0, 900, 600, AllPlanes, ZPixmap);
        if (!image) return false;
        rgba.clear();
        std::vector<unsigned long> seen;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 900; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
                if ((x % 30 == 0) && (y % 30 == 0) && seen.size() < 8 &&
                    std::find(seen.begin(), seen.end(), p) == seen.end())
                    seen.push_back(p);
            }
        XDestroyImage(image);
        return seen.size() >= 8;
    };
    const bool skinned = waitFor(grab);
    // Kept either way: a window that never shows the skin leaves what it showed last.
    EXPECT_TRUE(tdtest::WriteRgbaPng(tdtest::OutputPath("updater_window.png"), 900, 600, rgba));
    ASSERT_TRUE(skinned) << "the window never showed the skin";
    EXPECT_FALSE(plat::WaitProcess(pid, 0, nullptr));
}

TEST_F(ProgramGtkTest, ASecondStartBringsTheRunningWindowForwardAndExitsZero) {
    int pid = 0;
    Window updater = startUpdater(&pid);
    ASSERT_NE(updater, 0u);
    // A window of the test's covers it.
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, 0, 0);
    XSetWindowAttributes noManage;
    noManage.override_redirect = True;
    XChangeWindowAttributes(display, cover, CWOverrideRedirect, &noManage);
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_LT(StackIndex(display, updater), StackIndex(display, cover));

    int second = start(makeProgramFolder("second"));
    int code = -1;
    ASSERT_TRUE(plat::WaitProcess(second, tdtest::kEventWaitMs, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(waitFor([&] { return StackIndex(display, updater) > StackIndex(display, cover); }));
    EXPECT_FALSE(plat::WaitProcess(pid, 0, nullptr));
    XDestroyWindow(display, cover);
}
