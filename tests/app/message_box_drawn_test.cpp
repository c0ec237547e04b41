// The program's message box as drawn with the skin: its caption and lines at their
// places, and each kind of box (OK, OK and Cancel, Yes and No) against its golden
// picture.
#include <gtest/gtest.h>

#include "app/dialogs/message_box.h"
#include "tests/support/drawn_texts.h"
#include "tests/support/golden_shot.h"
#include "tests/support/shell_fixture.h"
#include "tests/support/skin_fixture.h"

namespace {

class MessageBoxDrawnTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadProgramSkin());
    }
    void TearDown() override {
        FreeSkin();
        ShellTest::TearDown();
    }
    tdtest::DrawnTexts texts;
};

struct BoxCase {
    const char* name;
    const char* text;
    const char* caption;
    UINT flags;
    std::vector<std::string> lines;
    std::vector<std::string> buttons;
};

class BoxKinds : public MessageBoxDrawnTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxKinds, DrawCaptionLinesAndButtons) {
    const BoxCase& c = GetParam();
    int width = 0;
    std::string why = "the box was not shown";
    ui.SetModalScript([&](HWND box) {
        RECT r;
        ui.GetWindowRect(box, &r);
        width = r.right - r.left;
        why = WindowGolden(ui, box, std::string("app/message_box_") + c.name);
        ui.InjectKey(box, plat::ui::kKeyEscape, true);
    });
    EXPECT_EQ(ShowMessageBox(c.text, c.caption, c.flags), plat::ui::kIdCancel);
    EXPECT_EQ(why, "");
    // The caption in white at 22 px over the top band, each line below it at 28 px steps.
    const XDC_DRAWN_TEXT* caption = texts.find(c.caption);
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(tdtest::DrawnTexts::SameRect(caption->rect, RECT{30, 6, width - 10, 48}))
        << tdtest::RectText(caption->rect);
    EXPECT_EQ(caption->color, 0xFFFFFFFFu);
    EXPECT_EQ(caption->fontSize, 22);
    EXPECT_EQ(caption->flags, XDC_TEXT_CENTER | XDC_TEXT_VCENTER);
    int top = 88;
    for (const std::string& line : c.lines) {
        const XDC_DRAWN_TEXT* d = texts.find(line);
        ASSERT_NE(d, nullptr) << line;
        EXPECT_TRUE(tdtest::DrawnTexts::SameRect(d->rect, RECT{30, top, width - 10, top + 28})) << line;
        top += 28;
    }
    for (const std::string& b : c.buttons) EXPECT_NE(texts.find(b), nullptr) << b;
}

const BoxCase kBoxCases[] = {
    {"ok", "장치를 찾을 수 없습니다.", "장치인식 실패", 0x0, {"장치를 찾을 수 없습니다."}, {"확  인"}},
    {"ok_cancel", "첫째 줄++둘째 줄", "경로설정", 0x1, {"첫째 줄", "둘째 줄"}, {"확  인", "취  소"}},
    {"yes_no", "계속 진행하시겠습니까?\n\n(다시 묻지 않습니다)", "드라이브 선택", 0x4,
     {"계속 진행하시겠습니까?", "(다시 묻지 않습니다)"}, {"예", "아니오"}},
    {"error", "서버 연결이 원활치 않습니다.", "톨리베인", 0x10, {"서버 연결이 원활치 않습니다."}, {"확  인"}},
    // The longest line of the program's boxes: the download folder's refused name.
    {"folder_name",
     "이름에 \\ : * ? \" < > | 문자나 제어 문자가 있는\n폴더는 사용할 수 없습니다.\n\n다운로드 위치를 다시 선택해 주시기 바랍니다.",
     "톨리베인", 0x10,
     {"이름에 \\ : * ? \" < > | 문자나 제어 문자가 있는", "폴더는 사용할 수 없습니다.", "다운로드 위치를 다시 선택해 주시기 바랍니다."},
     {"확  인"}},
};
INSTANTIATE_TEST_SUITE_P(Kinds, BoxKinds, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
