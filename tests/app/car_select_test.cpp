// The vehicle selection screen on the headless window system, with a model list in
// memory and folder cards in the volume table.
#include "app/screens/car_select.h"
#include "app/window/navigator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/state/card_detect.h"
#include "app/state/drive_scan.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "app/window/main_window.h"
#include "base/folders.h"
#include "skin/font_engine.h"
#include "skin/xbmp.h"
#include "tests/support/box_recorder.h"
#include "tests/support/card_fixture.h"
#include "tests/support/golden_shot.h"
#include "tests/support/png_shot.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/skin_fixture.h"

// The program's operator new, forwarded to the library's, except that the next request
// of one armed size fails: a case sees a screen that cannot be made.
namespace {
std::atomic<size_t> g_failingNewSize{0};
std::atomic<int> g_failedNews{0};

bool FailThisNew(size_t size) {
    size_t armed = size;
    if (size == 0 || g_failingNewSize.load(std::memory_order_relaxed) != size) return false;
    if (!g_failingNewSize.compare_exchange_strong(armed, 0)) return false;
    ++g_failedNews;
    return true;
}

void FailTheNextNewOf(size_t size) { g_failingNewSize = size; }
}  // namespace

void* operator new(size_t size) {
    using Plain = void* (*)(size_t);
    static const Plain next = reinterpret_cast<Plain>(dlsym(RTLD_NEXT, "_Znwm"));
    if (FailThisNew(size)) throw std::bad_alloc();
    return next(size);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
    using Quiet = void* (*)(size_t, const std::nothrow_t&);
    static const Quiet next = reinterpret_cast<Quiet>(dlsym(RTLD_NEXT, "_ZnwmRKSt9nothrow_t"));
    if (FailThisNew(size)) return nullptr;
    return next(size, tag);
}

namespace {

const std::vector<boxtest::Box>& g_boxes = boxtest::Boxes();
int g_carInfoShown = 0;
void ShowCarInfo() { ++g_carInfoShown; }

class CarSelectTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        LoadTestSkin(dir_.path(), home_);
        if (HasFatalFailure()) return;
        // The lists find the skin's pictures as in the program: through the skin's loading.
        for (int i = 0; i < 32; ++i) skin_[i] = GetSkinImage(i);

        cardtest::AddSampleModels();
        g_bSdCardRead = 0;
        g_bRestoreCarChoice = 0;
        boxes_ = std::make_unique<boxtest::Recorder>();
        g_carInfoShown = 0;
        SCREEN_DOORS doors;
        doors.repaint = RedrawAll;
        doors.showCarInfo = ShowCarInfo;
        SetScreenDoors(doors);
        table_.set("");
        // No card, as the drive scan leaves it: a card line an earlier case read stays
        // out of this one.
        FillDriveList();
    }
    void TearDown() override {
        if (DLG_CAR_SELECT* s = GetCarSelectScreen()) {
            s->Close();
            if (!UI_DestroyView(s)) delete s;
        }
        SetScreenDoors(SCREEN_DOORS());
        boxes_.reset();
        GetAppData()->m_modelList.FreeModelList();
        FreeSkin();
        ShellTest::TearDown();
    }
    DLG_CAR_SELECT* Open(int restore = 0) {
        ShowCarSelectScreen(nullptr, restore);
        DLG_CAR_SELECT* s = GetCarSelectScreen();
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(s && s->IsOpen());
        return s;
    }
    void InsertCard(const std::string& swLine) {
        cardtest::WriteCard(dir_.sub("card"), swLine, swLine);
        table_.set(cardtest::Removable('E', dir_.sub("card")));
    }
    void Tick() { ui.Advance(260); }
    void Click(int x, int y) {
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, true, x, y);
        ui.InjectButton(hwnd, plat::ui::kButtonLeft, false, x, y);
    }
    std::string Selected(UILIST& list) {
        char text[256] = "";
        list.GetSelectedRowText(text, sizeof text);
        return text;
    }

    tdtest::VolumeTable table_;
    XBMP* skin_[32] = {};
    std::unique_ptr<boxtest::Recorder> boxes_;
};

// A screen that cannot be made is not shown, and nothing is thrown; the next call makes it.
TEST_F(CarSelectTest, AScreenThatCannotBeMadeIsNotShown) {
    g_failedNews = 0;
    FailTheNextNewOf(sizeof(DLG_CAR_SELECT));
    EXPECT_NO_THROW(ShowCarSelectScreen(nullptr, 0));
    FailTheNextNewOf(0);
    EXPECT_EQ(g_failedNews, 1);
    EXPECT_EQ(GetCarSelectScreen(), nullptr);
    EXPECT_NE(Open(), nullptr);
}

TEST_F(CarSelectTest, ACardInsertedSelectsItsCarAndARemovedOneWarns) {
    DLG_CAR_SELECT* s = Open();
    ASSERT_EQ(s->TypeList().GetRowCount(), 2);
    EXPECT_EQ(s->TypeList().GetSelectedRow(), -1);   // no card, no earlier choice
    EXPECT_EQ(s->ModelList().GetRowCount(), 0);
    EXPECT_EQ(s->GetCardMatch(), 0);
    Tick();
    EXPECT_EQ(s->TypeList().GetSelectedRow(), -1);

    InsertCard("QUINDAR.Q1.1.0.0");
    Tick();
    EXPECT_EQ(Selected(s->TypeList()), "퀸다르");
    EXPECT_EQ(Selected(s->ModelList()), "퀸다르 Q1");   // its first model
    EXPECT_EQ(s->GetCardMatch(), 1);                     // the warning is gone
    EXPECT_EQ(g_bSdCardRead, 0);
    EXPECT_EQ(GetAppData()->m_driveList.GetCount(), 1);
    Shot("car_select.png");
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/car_select"), "");

    table_.set("");
    Tick();
    EXPECT_EQ(s->GetCardMatch(), 0);
    EXPECT_EQ(GetAppData()->m_driveList.GetCount(), 0);   // "* SD카드가 인식되지 않습니다."
    EXPECT_EQ(Selected(s->ModelList()), "퀸다르 Q1");    // a model row stays selected
    Shot("car_select_no_card.png");
    EXPECT_EQ(ScreenGolden(ui, hwnd, "app/car_select_no_card"), "");

    // A card whose car type is unknown selects nothing.
    InsertCard("ZEPHYR.Z1.1.0.0");
    Tick();
    EXPECT_EQ(s->GetCardMatch(), 0);
    EXPECT_EQ(s->TypeList().GetSelectedRow(), -1);
}

TEST_F(CarSelectTest, BothListsWearTheSkinsRowAndScrollBarPictures) {
    DLG_CAR_SELECT* s = Open();
    for (UILIST* list : {&s->TypeList(), &s->ModelList()}) {
        for (int row = 0; row < list->GetVisibleRows(); ++row) {
            ASSERT_NE(list->GetItem(row), nullptr);
            EXPECT_EQ(list->GetItem(row)->StateEntry(1).image, skin_[23]) << "a chosen row's face";
            EXPECT_EQ(list->GetItem(row)->StateEntry(0).image, nullptr) << "the others' plain";
        }
        ASSERT_NE(list->GetUpButton(), nullptr);
        EXPECT_EQ(list->GetUpButton()->GetFaceKind(), UIBASE_FACE_IMAGES);
        EXPECT_EQ(list->GetUpButton()->StateEntry(0).image, skin_[9]);     // four rows: the short list's pictures
        EXPECT_EQ(list->GetDownButton()->StateEntry(0).image, skin_[7]);
        EXPECT_EQ(list->GetIndicator()->StateEntry(0).image, skin_[10]);   // the bar and its thumb
        EXPECT_EQ(list->GetIndicator()->StateEntry(1).image, skin_[11]);
    }
    EXPECT_FALSE(IsListScrollBarStyleArmed());   // no other list takes the look
}

// Each opening lays the lists out again: one focus frame over each list all the same,
// and it still follows the list the user works in.
TEST_F(CarSelectTest, ReopeningKeepsOneFocusFrameOverEachList) {
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        DLG_CAR_SELECT* s = Open();
        ASSERT_EQ(s->TypeFrame().GetCount(), 1);
        ASSERT_EQ(s->ModelFrame().GetCount(), 1);
        Click(450, 230 + 18);   // a car type: its list has the focus
        EXPECT_TRUE(s->TypeFrame().HasItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED));
        EXPECT_FALSE(s->ModelFrame().HasItemFlag(kCarSelectModelFrame, UIBASE_PRESSED));
        HideCarSelectScreen();
    }
}

TEST_F(CarSelectTest, BackFromTheVehicleScreenSelectsThePreviousChoice) {
    SELECTED_CAR& car = GetAppData()->m_selectedCar;
    snprintf(car.carTypeCode, sizeof car.carTypeCode, "VELMOR");
    snprintf(car.modelCode, sizeof car.modelCode, "VX2");
    g_bRestoreCarChoice = 1;   // the vehicle screen's back button went through the buttons
    DLG_CAR_SELECT* s = Open(1);
    EXPECT_EQ(Selected(s->TypeList()), "벨모어");
    EXPECT_EQ(Selected(s->ModelList()), "벨모어 VX2");
    EXPECT_EQ(g_bRestoreCarChoice, 0);
    EXPECT_EQ(s->GetCardMatch(), 0);   // restored without a card line
}

TEST_F(CarSelectTest, WithoutACardTheLastChoiceComesBackWithTheWarning) {
    DLG_CAR_SELECT* s = Open();
    Click(450, 230 + 18);        // 벨모어
    Click(700, 230 + 36 + 18);   // its second model
    Click(173 + 106, 424 + 26);  // OK: the choice is stored, the vehicle screen follows
    ASSERT_EQ(g_carInfoShown, 1);
    EXPECT_STREQ(GetAppData()->m_selectedCar.modelCode, "VX2");

    // Back from the vehicle screen: type and model again.
    s = Open(1);
    EXPECT_EQ(Selected(s->TypeList()), "벨모어");
    EXPECT_EQ(Selected(s->ModelList()), "벨모어 VX2");
    EXPECT_EQ(s->GetCardMatch(), 0);   // no card line: the warning stays

    // Back to the start and in again through its start button: the type again, with
    // its first model.
    Click(59 + 57, 424 + 26);
    EXPECT_TRUE(!GetCarSelectScreen() || !GetCarSelectScreen()->IsOpen());
    s = Open(0);
    EXPECT_EQ(Selected(s->TypeList()), "벨모어");
    EXPECT_EQ(Selected(s->ModelList()), "벨모어 VX1");
    EXPECT_EQ(s->GetCardMatch(), 0);
    EXPECT_EQ(s->TypeList().GetItem(0)->StateEntry(1).image, skin_[23]);   // drawn as chosen
}

TEST_F(CarSelectTest, ArrowKeysAndTheWheelMoveTheSelectionInsideTheList) {
    DLG_CAR_SELECT* s = Open();
    // Without a focused list the arrows are eaten and nothing moves.
    EXPECT_EQ(s->OnKeyDown(plat::ui::kKeyDown), 1);
    EXPECT_EQ(s->TypeList().GetSelectedRow(), -1);
    EXPECT_EQ(s->OnKeyUp(plat::ui::kKeyDown), 1);
    EXPECT_EQ(s->OnKeyDown(plat::ui::kKeyReturn), 0);

    Click(450, 230 + 18);   // the first type row
    EXPECT_EQ(Selected(s->TypeList()), "벨모어");
    EXPECT_TRUE(s->TypeFrame().HasItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED));
    EXPECT_EQ(s->ModelList().GetRowCount(), 2);

    Click(700, 230 + 18);   // the first model row: the model list takes the focus
    EXPECT_TRUE(s->ModelFrame().HasItemFlag(kCarSelectModelFrame, UIBASE_PRESSED));
    EXPECT_FALSE(s->TypeFrame().HasItemFlag(kCarSelectTypeFrame, UIBASE_PRESSED));
    ui.InjectKey(hwnd, plat::ui::kKeyDown, true);
    ui.InjectKey(hwnd, plat::ui::kKeyDown, false);
    EXPECT_EQ(s->ModelList().GetSelectedRow(), 1);
    ui.InjectKey(hwnd, plat::ui::kKeyDown, true);   // the last row: it stays
    ui.InjectKey(hwnd, plat::ui::kKeyDown, false);
    EXPECT_EQ(s->ModelList().GetSelectedRow(), 1);
    ui.InjectKey(hwnd, plat::ui::kKeyUp, true);
    ui.InjectKey(hwnd, plat::ui::kKeyUp, false);
    EXPECT_EQ(s->ModelList().GetSelectedRow(), 0);

    struct Case {
        int x, delta;
        int typeRow, modelRow;
    } cases[] = {
        {500, -120, 1, 0},   // towards the user over the type list: the next type
        {610, 120, 1, 0},    // the type list's rightmost 21 px: nothing
        {847, 120, 1, 0},    // the model list's rightmost 21 px: nothing
        {500, -120, 1, 0},   // already the last type
        {500, 120, 0, 0},    // away from the user: the previous type
        {700, -120, 0, 1},   // the model list
    };
    for (const Case& c : cases) {
        ui.InjectWheel(hwnd, c.delta, c.x, 300);
        EXPECT_EQ(s->TypeList().GetSelectedRow(), c.typeRow) << c.x << " " << c.delta;
        EXPECT_EQ(s->ModelList().GetSelectedRow(), c.modelRow) << c.x << " " << c.delta;
    }
}

TEST_F(CarSelectTest, OkStoresTheChoiceOrAsksForOne) {
    DLG_CAR_SELECT* s = Open();
    Click(173 + 106, 424 + 26);   // OK with nothing selected
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "차종/모델을 선택해주세요.");
    EXPECT_EQ(g_boxes[0].caption, "톨리베인");
    EXPECT_EQ(g_boxes[0].flags, 32u);
    EXPECT_TRUE(s->IsOpen());
    EXPECT_EQ(g_carInfoShown, 0);
    EXPECT_EQ(g_bRestoreCarChoice, 1);   // any press in the buttons raises it

    // A model whose folder name is longer than the field.
    SUBMODEL_ITEM* vx1 = static_cast<SUBMODEL_ITEM*>(GetAppData()->m_modelList.GetModel(0)->submodels->getAt(0));
    memset(vx1->description, 'd', 200);
    vx1->description[200] = 0;
    Click(450, 230 + 18);
    Click(173 + 106, 424 + 26);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_carInfoShown, 1);
    EXPECT_FALSE(s->IsOpen());
    const SELECTED_CAR& car = GetAppData()->m_selectedCar;
    EXPECT_STREQ(car.carTypeCode, "VELMOR");
    EXPECT_STREQ(car.carTypeName, "벨모어");
    EXPECT_STREQ(car.modelCode, "VX1");
    EXPECT_STREQ(car.year, "2023");
    EXPECT_EQ(car.generation, 2);
    EXPECT_EQ(strlen(car.modelFolder), 127u);
    EXPECT_FALSE(GetAppData()->m_startTime.empty());

    // An empty model list: both lists stay empty and OK asks again.
    GetAppData()->m_modelList.ClearModelList();
    s = Open();
    EXPECT_EQ(s->TypeList().GetRowCount(), 0);
    EXPECT_EQ(ApplyCarSelection(), 0);
}

}  // namespace
