// Screens and the view registry on a headless main window: opening, showing,
// closing, returning to a screen, transient screens, the modal loop, and the
// registry's ownership (one deletion, self-deleting screens, the main screen on its
// way out, deletions asked for inside a screen's own handler).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "tests/support/headless_window.h"

namespace {

std::vector<std::string> g_log;
std::map<std::string, int> g_deleted;

// How a test screen's OnClose ends.
enum class OnCloseDoes { kNothing, kDeleteThis, kDestroyThroughRegistry };

class TestScreen : public UI_VW {
public:
    TestScreen(int id, std::string name, OnCloseDoes close = OnCloseDoes::kNothing)
        : UI_VW(id), name_(std::move(name)), close_(close) {}
    ~TestScreen() override {
        g_log.push_back("~" + name_);
        ++g_deleted[name_];
    }

    std::function<int(TestScreen*, int id, int code)> onCommand;
    std::function<void(TestScreen*)> onTimer;
    int createResult = 1;
    uint8_t paintBlue = 0;
    int touched = 0;   // written after a handler's own unwinding, under ASan

    int OnCreate() override {
        g_log.push_back("create " + name_);
        OnLayout();
        return createResult;
    }
    void OnLayout() override {
        SetRect(10, 20, 110, 80);
        g_log.push_back("layout " + name_);
    }
    void OnClose() override {
        g_log.push_back("close " + name_);
        // Nothing of the object is read once it may be gone.
        switch (close_) {
            case OnCloseDoes::kNothing: break;
            case OnCloseDoes::kDeleteThis: delete this; break;
            case OnCloseDoes::kDestroyThroughRegistry: UI_DestroyView(this); break;
        }
    }
    void OnActivate() override { g_log.push_back("activate " + name_); }
    void OnChildEnd(int childId, UI_VW* child, int result) override {
        g_log.push_back("child-end " + name_ + " " + std::to_string(childId) + " " +
                        std::to_string(result) + (child ? "" : " null"));
    }
    int OnCommand(int id, int code, void*) override {
        g_log.push_back("command " + name_ + " " + std::to_string(id) + " " + std::to_string(code));
        return onCommand ? onCommand(this, id, code) : 0;
    }
    void OnTimer() override {
        g_log.push_back("timer " + name_);
        if (onTimer) onTimer(this);
    }
    void OnPaint() override {
        // A filled rectangle through the row table of the shared back buffer.
        uint8_t** rows = GetScreenXDC()->GetRowTable();
        for (int y = m_rect.top; y < m_rect.bottom; ++y)
            for (int x = m_rect.left; x < m_rect.right; ++x) {
                rows[y][3 * x] = paintBlue;
                rows[y][3 * x + 1] = 0;
                rows[y][3 * x + 2] = 0;
            }
    }
    int OnLButtonDown(int x, int y, int flags) override { return Input("down", x, y, flags); }
    int OnLButtonUp(int x, int y, int flags) override { return Input("up", x, y, flags); }
    int OnMouseMove(int x, int y, int flags) override { return Input("move", x, y, flags); }
    int OnMouseWheel(int flags, int delta, int x, int y) override {
        return Input("wheel", delta, x, y + 1000 * flags);
    }
    int OnChar(unsigned character) override { return Input("char", (int)character, 0, 0); }
    int OnKeyDown(int key) override { return Input("keydown", key, 0, 0); }
    int OnKeyUp(int key) override { return Input("keyup", key, 0, 0); }

    const std::string& name() const { return name_; }

private:
    int Input(const char* what, int a, int b, int c) {
        g_log.push_back(std::string(what) + " " + name_ + " " + std::to_string(a) + "," + std::to_string(b) + "," +
                        std::to_string(c));
        return 1;
    }
    std::string name_;
    OnCloseDoes close_;
};

class ViewTest : public ::testing::Test, public tdtest::HeadlessMainWindow {
protected:
    ViewTest() {
        create(&handler_);
        g_log.clear();
        g_deleted.clear();
        UI_ResetViewsForTesting();
    }
    ~ViewTest() override {
        for (TestScreen* s : made_)
            if (UI_IsLiveView(s)) delete s;
        UI_ResetViewsForTesting();
        destroy();
    }
    TestScreen* Make(int id, const std::string& name, OnCloseDoes close = OnCloseDoes::kNothing) {
        auto* s = new TestScreen(id, name, close);
        made_.push_back(s);
        return s;
    }
    TestScreen* OpenShown(int id, const std::string& name, OnCloseDoes close = OnCloseDoes::kNothing,
                          UI_VW* parent = nullptr) {
        TestScreen* s = Make(id, name, close);
        s->Open(parent);
        s->Show(parent);
        return s;
    }
    bool Logged(const std::string& line) const {
        for (const auto& l : g_log)
            if (l == line) return true;
        return false;
    }
    // Position of a line in the log, -1 when absent.
    int At(const std::string& line) const {
        for (size_t i = 0; i < g_log.size(); ++i)
            if (g_log[i] == line) return (int)i;
        return -1;
    }

    struct Handler : plat::ui::WindowHandler {
        // What the main window does on paint: the active screen into the back
        // buffer, then the whole buffer out.
        void OnPaint(HWND) override {
            if (!PrepareScreenDC(nullptr)) return;
            UI_SendPaint(UI_GetActive());
            FlushScreen();
            ReleaseScreenDC();
        }
    } handler_;
    std::vector<TestScreen*> made_;
};

TEST_F(ViewTest, OpenRegistersAndBuildsOnce) {
    TestScreen* a = Make(UI_VIEW_MAIN, "main");
    EXPECT_EQ(a->GetSlot(), -1);
    EXPECT_EQ(a->GetFlags(), 3);
    a->createResult = 7;
    EXPECT_EQ(a->Open(nullptr), 7);
    EXPECT_TRUE(a->IsOpen());
    EXPECT_EQ(a->GetSlot(), 0);
    EXPECT_EQ(UI_GetViewAt(0), a);
    EXPECT_EQ(a->Open(nullptr), 1);   // already open: nothing more
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "create main"), 1);
    EXPECT_EQ(UI_GetActive(), nullptr);   // open is not active

    TestScreen* b = Make(UI_VIEW_WAIT_PROGRESS, "wait");
    b->Open(a);
    EXPECT_EQ(b->GetSlot(), 1);
    EXPECT_EQ(b->GetParent(), a);
    b->Show(nullptr);   // a null parent keeps the stored one
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(UI_GetActive(), b);

    // Close unregisters, drops the activity, runs OnClose, and keeps the object.
    b->Close();
    EXPECT_FALSE(b->IsOpen());
    EXPECT_EQ(UI_GetViewAt(1), nullptr);
    EXPECT_EQ(UI_GetActive(), nullptr);
    EXPECT_TRUE(Logged("close wait"));
    EXPECT_TRUE(UI_IsLiveView(b));
    b->Close();   // closed already: OnClose does not run again
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "close wait"), 1);
    // Its slot is the first empty one for the next screen.
    TestScreen* c = Make(UI_VIEW_FINI, "fini");
    c->Open(nullptr);
    EXPECT_EQ(c->GetSlot(), 1);
}

TEST_F(ViewTest, FindViewClosesOnlyTheTransientScreensAboveTheTarget) {
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info");   // slot 0
    OpenShown(UI_VIEW_SPLASH, "splash");                      // slot 1
    TestScreen* box = OpenShown(UI_VIEW_MESSAGE_BOX, "box");  // slot 2, id 0
    OpenShown(UI_VIEW_WAIT_PROGRESS, "wait");                 // slot 3
    g_log.clear();

    EXPECT_TRUE(UI_FindView(UI_VIEW_CAR_INFO));
    EXPECT_EQ(g_log, (std::vector<std::string>{"close wait", "~wait", "close splash", "~splash",
                                               "activate info"}));
    EXPECT_EQ(UI_GetActive(), info);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_EQ(UI_GetViewAt(2), box);
    EXPECT_EQ(UI_GetViewAt(1), nullptr);
    EXPECT_EQ(UI_GetViewAt(3), nullptr);
}

TEST_F(ViewTest, FindViewWithoutTargetReturnsToTheMainScreen) {
    TestScreen* start = Make(UI_VIEW_MESSAGE_BOX, "start");   // a main screen that is not transient
    start->Open(nullptr);
    UI_SetMainView(start);
    TestScreen* popup = OpenShown(UI_VIEW_MSG, "notice");
    start->SetParent(popup);

    struct Case {
        int id;
        bool found;
    };
    for (Case c : {Case{0, false}, Case{UI_VIEW_FINI, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(UI_FindView(c.id), c.found);
        EXPECT_EQ(UI_GetActive(), start);
        EXPECT_EQ(start->GetParent(), nullptr);
        EXPECT_TRUE(start->IsOpen());
    }
    EXPECT_EQ(g_deleted["notice"], 1);
}

TEST_F(ViewTest, FindViewWithNoMainScreenLeavesNoneActive) {
    OpenShown(UI_VIEW_SPLASH, "splash");
    EXPECT_FALSE(UI_FindView(0));
    EXPECT_EQ(UI_GetActive(), nullptr);
    EXPECT_EQ(g_deleted["splash"], 1);
}

TEST_F(ViewTest, UnwindingPastTheMainScreenClearsItBeforeAnythingIsActive) {
    // The start screen stays under the vehicle screen, which made itself main.
    TestScreen* start = OpenShown(UI_VIEW_MAIN, "start");
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info", OnCloseDoes::kNothing, start);
    UI_SetMainView(info);
    OpenShown(UI_VIEW_WAIT_PROGRESS, "wait", OnCloseDoes::kDeleteThis, info);

    EXPECT_FALSE(UI_FindView(0));
    EXPECT_EQ(UI_GetMainView(), nullptr);
    EXPECT_EQ(UI_GetActive(), nullptr);
    for (const char* name : {"start", "info", "wait"}) EXPECT_EQ(g_deleted[name], 1) << name;
    for (int i = 0; i < kViewRegistrySlots; ++i) EXPECT_EQ(UI_GetViewAt(i), nullptr);
}

TEST_F(ViewTest, SelfDeletingScreensAreDeletedOnce) {
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info");
    UI_SetMainView(info);
    // One popup deletes itself outright, the other through the registry.
    OpenShown(UI_VIEW_MSG, "notice", OnCloseDoes::kDestroyThroughRegistry, info);
    OpenShown(UI_VIEW_WAIT_PROGRESS, "wait", OnCloseDoes::kDeleteThis, info);

    EXPECT_TRUE(UI_FindView(UI_VIEW_CAR_INFO));
    EXPECT_EQ(g_deleted["wait"], 1);
    EXPECT_EQ(g_deleted["notice"], 1);
    EXPECT_EQ(UI_GetActive(), info);
    EXPECT_FALSE(UI_IsLiveView(made_[1]));
    // A stale pointer handed to the registry again is ignored, never freed twice.
    EXPECT_EQ(UI_DestroyView(made_[2]), 0);
    EXPECT_EQ(UI_SendCommand(made_[2], 1, UI_NOTIFY_CLICKED, nullptr), 0);
}

TEST_F(ViewTest, UnwindingFromInsideTheActiveScreensHandlerDeletesItAfterwards) {
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info");
    UI_SetMainView(info);
    bool aliveInside = false;
    info->onCommand = [&](TestScreen* self, int, int) {
        // The exit path unwinds every screen, this one included.
        EXPECT_FALSE(UI_FindView(0));
        aliveInside = UI_IsLiveView(self) && g_deleted["info"] == 0;
        EXPECT_FALSE(self->IsOpen());
        EXPECT_TRUE(UI_IsDestroyPending(self));
        EXPECT_EQ(UI_GetMainView(), nullptr);
        EXPECT_EQ(UI_GetActive(), nullptr);
        // A second request while it waits changes nothing.
        EXPECT_EQ(UI_DestroyView(self), 1);
        self->touched = 1;
        return 1;
    };
    EXPECT_EQ(UI_SendCommand(info, 1002, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_TRUE(aliveInside);
    EXPECT_EQ(g_deleted["info"], 1);
    EXPECT_LT(At("close info"), At("~info"));
}

TEST_F(ViewTest, APopupEndingItselfFromItsHandlerGoesAfterwards) {
    TestScreen* select = OpenShown(UI_VIEW_CAR_SELECT, "select");
    TestScreen* popup = OpenShown(UI_VIEW_MSG, "notice", OnCloseDoes::kNothing, select);
    popup->onCommand = [&](TestScreen* self, int, int) {
        self->CloseAndReturn();
        EXPECT_EQ(UI_GetActive(), select);
        EXPECT_EQ(g_deleted["notice"], 0);
        self->touched = 1;
        return 1;
    };
    EXPECT_EQ(UI_SendCommand(popup, 1, UI_NOTIFY_CLICKED, nullptr), 1);
    EXPECT_EQ(g_deleted["notice"], 1);
}

TEST_F(ViewTest, DeletionInsideNestedCallsWaitsForTheOutermost) {
    // The timer ends the popup, whose parent's OnChildEnd unwinds everything.
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info");
    UI_SetMainView(info);
    TestScreen* wait = OpenShown(UI_VIEW_WAIT_PROGRESS, "wait", OnCloseDoes::kNothing, info);
    wait->onTimer = [&](TestScreen* self) {
        EXPECT_EQ(self->EndModal(2), 0);
        UI_FindView(0);
        EXPECT_EQ(g_deleted["wait"], 0);
        EXPECT_EQ(g_deleted["info"], 1);   // not inside a call of its own: gone at once
        self->touched = 1;
    };
    UI_SendTimer(wait);
    EXPECT_TRUE(Logged("child-end info 109 2"));
    EXPECT_EQ(g_deleted["wait"], 1);
}

TEST_F(ViewTest, EndModalStoresTheResultAndTellsTheParent) {
    TestScreen* lone = Make(UI_VIEW_WAIT_PROGRESS, "lone");
    EXPECT_EQ(lone->EndModal(4), 0);
    EXPECT_EQ(lone->GetModalResult(), 4);
    EXPECT_TRUE(g_log.empty());

    TestScreen* parent = OpenShown(UI_VIEW_CAR_SELECT, "select");
    TestScreen* child = OpenShown(UI_VIEW_WAIT_PROGRESS, "wait", OnCloseDoes::kNothing, parent);
    EXPECT_EQ(child->EndModal(6), 0);
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.back(), "child-end select 109 6");
}

TEST_F(ViewTest, DoModalRunsUntilEndModal) {
    TestScreen* box = Make(UI_VIEW_MESSAGE_BOX, "box");
    TestScreen* parent = OpenShown(UI_VIEW_CAR_INFO, "info");
    ui.SetModalScript([&](HWND window) {
        EXPECT_EQ(window, wnd);
        EXPECT_TRUE(box->IsModalRunning());
        EXPECT_EQ(UI_GetActive(), box);
        EXPECT_EQ(box->EndModal(6), 1);   // the loop ends; the parent is not told
    });
    EXPECT_EQ(box->DoModal(parent), 6);
    EXPECT_FALSE(box->IsModalRunning());
    EXPECT_EQ(box->GetParent(), parent);
    EXPECT_FALSE(Logged("child-end info 0 6"));
    EXPECT_GE(ui.State(wnd)->paintCount, 1);   // the whole window was invalidated

    // A loop that ends without EndModal gives 0.
    ui.SetModalScript(nullptr);
    EXPECT_EQ(box->DoModal(nullptr), 0);
    EXPECT_FALSE(box->IsModalRunning());
}

// A screen closed while its modal loop runs, by its own Close or by the unwinding,
// ends that loop there and then: the loop does not go on to its next step.
TEST_F(ViewTest, AScreenClosedInsideItsModalLoopEndsTheLoop) {
    for (bool unwound : {false, true}) {
        SCOPED_TRACE(unwound ? "unwound" : "closed");
        TestScreen* box = OpenShown(unwound ? UI_VIEW_WAIT_PROGRESS : UI_VIEW_MESSAGE_BOX, "box");
        bool stepped = false;
        ui.SetModalScript([&](HWND) { stepped = true; });
        ui.Post([box, unwound] {
            if (unwound) UI_FindView(0);
            else box->Close();
        });
        box->DoModal(nullptr);
        EXPECT_FALSE(stepped) << "the loop went on after its screen closed";
        if (unwound) {
            EXPECT_FALSE(UI_IsLiveView(box)) << "deleted once its loop is over";
        } else {
            EXPECT_FALSE(box->IsModalRunning());
            EXPECT_FALSE(box->IsOpen());
        }
        ui.SetModalScript(nullptr);
    }
}

// A screen closed while a loop inside its own runs leaves that inner loop running;
// the inner screen's EndModal ends the inner loop with its result.
TEST_F(ViewTest, AnOuterScreenClosedInsideAnInnerLoopLeavesTheInnerOneRunning) {
    TestScreen* outer = OpenShown(UI_VIEW_MESSAGE_BOX, "outer");
    TestScreen* inner = OpenShown(UI_VIEW_MESSAGE_BOX, "inner");
    int steps = 0, innerResult = -1;
    ui.SetModalScript([&](HWND) {
        if (++steps == 1) {
            ui.Post([&] { outer->Close(); });
            innerResult = inner->DoModal(nullptr);
            return;
        }
        EXPECT_FALSE(outer->IsModalRunning());
        EXPECT_TRUE(inner->IsModalRunning()) << "the inner loop runs on";
        EXPECT_EQ(inner->EndModal(5), 1);
    });
    outer->DoModal(nullptr);
    ui.SetModalScript(nullptr);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(innerResult, 5);
    EXPECT_FALSE(inner->IsModalRunning());
}

TEST_F(ViewTest, DestroyingTheMainScreensParentClearsTheLink) {
    TestScreen* parent = OpenShown(UI_VIEW_SPLASH, "splash");
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info", OnCloseDoes::kNothing, parent);
    UI_SetMainView(info);
    parent->Close();
    EXPECT_EQ(UI_DestroyView(parent), 1);
    EXPECT_EQ(info->GetParent(), nullptr);

    // Plain deletion, outside the registry, does the same.
    TestScreen* other = Make(UI_VIEW_SPLASH, "other");
    info->SetParent(other);
    delete other;
    EXPECT_EQ(info->GetParent(), nullptr);
}

TEST_F(ViewTest, CloseAndReturnHandsTheActivityBack) {
    TestScreen* info = OpenShown(UI_VIEW_CAR_INFO, "info");
    UI_SetMainView(info);
    TestScreen* select = OpenShown(UI_VIEW_CAR_SELECT, "select");
    TestScreen* popup = OpenShown(UI_VIEW_MSG, "notice", OnCloseDoes::kNothing, select);

    popup->CloseAndReturn();
    EXPECT_EQ(UI_GetActive(), select);
    EXPECT_EQ(g_deleted["notice"], 1);
    select->CloseAndReturn();   // no parent: the main screen
    EXPECT_EQ(UI_GetActive(), info);
    // The main screen itself: nothing is left to return to.
    info->CloseAndReturn();
    EXPECT_EQ(UI_GetMainView(), nullptr);
    EXPECT_EQ(UI_GetActive(), nullptr);
    EXPECT_EQ(g_deleted["info"], 1);
}

TEST_F(ViewTest, AFullRegistryStillOpensButNeverUnwinds) {
    for (int i = 0; i < kViewRegistrySlots; ++i) Make(UI_VIEW_MESSAGE_BOX, "s" + std::to_string(i))->Open(nullptr);
    TestScreen* extra = Make(UI_VIEW_FINI, "extra");
    EXPECT_EQ(extra->Open(nullptr), 1);
    EXPECT_EQ(extra->GetSlot(), -1);
    EXPECT_TRUE(extra->IsOpen());
    extra->Show(nullptr);
    EXPECT_FALSE(UI_FindView(UI_VIEW_FINI));
    EXPECT_EQ(g_deleted["extra"], 0);
    extra->Close();   // nothing to remove; the slots stay
    EXPECT_NE(UI_GetViewAt(kViewRegistrySlots - 1), nullptr);
}

TEST_F(ViewTest, RedrawAllLaysOutFromTheTopSlotDown) {
    TestScreen* a = OpenShown(UI_VIEW_MAIN, "a");
    TestScreen* b = OpenShown(UI_VIEW_CAR_SELECT, "b");
    TestScreen* parent = Make(UI_VIEW_SPLASH, "parent");   // not registered
    b->Show(parent);
    UI_SetMainView(a);
    g_log.clear();
    UI_RedrawAll();
    EXPECT_EQ(g_log, (std::vector<std::string>{"layout b", "layout a", "layout parent"}));
    // The main screen as parent is not laid out twice.
    b->SetParent(a);
    g_log.clear();
    UI_RedrawAll();
    EXPECT_EQ(g_log, (std::vector<std::string>{"layout b", "layout a"}));
}

TEST_F(ViewTest, TheWindowsCallsReachTheSlots) {
    TestScreen* s = OpenShown(UI_VIEW_MAIN, "main");
    g_log.clear();
    EXPECT_EQ(UI_SendLButtonDown(s, 1, 2, 1), 1);
    EXPECT_EQ(UI_SendMouseMove(s, 3, 4, 1), 1);
    EXPECT_EQ(UI_SendLButtonUp(s, 5, 6, 1), 1);
    EXPECT_EQ(UI_SendMouseWheel(s, 0, -120, 7, 8), 1);
    EXPECT_EQ(UI_SendChar(s, 0xAC00), 1);
    EXPECT_EQ(UI_SendKeyDown(s, plat::ui::kKeyReturn), 1);
    EXPECT_EQ(UI_SendKeyUp(s, plat::ui::kKeyReturn), 1);
    UI_SendTimer(s);
    EXPECT_EQ(g_log, (std::vector<std::string>{"down main 1,2,1", "move main 3,4,1", "up main 5,6,1",
                                               "wheel main -120,7,8", "char main 44032,0,0",
                                               "keydown main 13,0,0", "keyup main 13,0,0", "timer main"}));
    EXPECT_EQ(UI_SendLButtonDown(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(UI_SendKeyUp(nullptr, 13), 0);
    UI_SendPaint(nullptr);
    // The base class's defaults: the wheel counts as taken, the rest does not.
    struct Bare : UI_VW {
        Bare() : UI_VW(UI_VIEW_MAIN) {}
        void OnClose() override {}
    } bare;
    EXPECT_EQ(UI_SendMouseWheel(&bare, 0, 120, 0, 0), 1);
    EXPECT_EQ(UI_SendLButtonDown(&bare, 0, 0, 1), 0);
    EXPECT_EQ(UI_SendCommand(&bare, 1, UI_NOTIFY_CLICKED, nullptr), 0);
}

TEST_F(ViewTest, TheActiveScreenPaintsIntoTheWindow) {
    TestScreen* a = OpenShown(UI_VIEW_MAIN, "main");
    a->paintBlue = 0xC0;
    InvalidateScreen(nullptr);
    ui.Pump();
    uint32_t rgb = 0;
    ASSERT_TRUE(ui.ReadWindowPixel(wnd, 50, 50, &rgb));
    EXPECT_EQ(rgb, 0x0000C0u);
    ASSERT_TRUE(ui.ReadWindowPixel(wnd, 200, 200, &rgb));
    EXPECT_NE(rgb, 0x0000C0u);   // outside the screen's rectangle
}

}  // namespace
