/*
 * Shows a modal box and returns the id of the button that ended it. ShowMessageBox first deals
 * with the cases that need no box on this thread: quitting, a test answerer, no window system, a
 * worker's call. Otherwise CMessageBoxDlg::Run lays the box out, paints it into its own surface,
 * disables the owner and enters the modal loop. Clicks pass from the window to the button
 * container and come back through OnCommand, which ends the loop. SplitMessageText and
 * LayoutMessageBox work on plain data and need no window.
 */
#include "app/dialogs/message_box.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "app/widgets/app_skin.h"
#include "app/widgets/skin_style.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "skin/text_fit.h"
#include "skin/ui_container.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"
#include "skin/xdc.h"
#include "transfer/ui_seam.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr COLORREF kPlainBackground = 0xFF382923;   // without a skin picture
constexpr COLORREF kPlainBorder = 0xFF90837B;
constexpr COLORREF kPlainButton = 0xFF5D1000;
constexpr COLORREF kPlainButtonPressed = 0xFFCD962D;

// The default stands for No, the one id left among those LayoutMessageBox hands out.
const char* ButtonCaption(int id) {
    switch (id) {
    case plat::ui::kIdOk: return "확  인";
    case plat::ui::kIdCancel: return "취  소";
    case plat::ui::kIdYes: return "예";
    default: return "아니오";
    }
}

// The box is a window of its own; its UI_VW side (id 0, never opened as a screen)
// takes the clicks of its skinned buttons.
class CMessageBoxDlg : public plat::ui::WindowHandler, public UI_VW {
public:
    CMessageBoxDlg() : UI_VW(UI_VIEW_MESSAGE_BOX) {}
    ~CMessageBoxDlg() override { buttons_.Destroy(); }

    void SetText(const char* text) { SplitMessageText(text, lines_); }
    // A null caption gives an empty title, not the member's default, which stays only if this is
    // never called.
    void SetCaption(const char* text) { caption_ = text ? text : ""; }
    void SetFlags(UINT flags) { flags_ = flags; }

    // Needs the text, caption and flags set beforehand, and the UI thread. Every way out after the
    // window is made passes through the same teardown, so the owner's state, the mouse capture and
    // the surface are put back together.
    int Run(plat::ui::Ui* ui) {
        ui_ = ui;
        // Comes first because the window takes its size from the layout filled here.
        if (!InitDialog()) return plat::ui::kModalAborted;
        HWND owner = GetMainWnd();
        plat::ui::WindowSpec desc;
        desc.className = "TOLLIVANEMESSAGEBOX";
        desc.title = caption_.c_str();
        desc.width = layout_.width;
        desc.height = layout_.height;
        desc.owner = owner;
        desc.handler = this;
        if (owner && ui->IsWindow(owner)) {
            RECT r;
            if (ui->GetWindowRect(owner, &r)) {
                desc.centre = false;
                // Centres the box on its owner: with an owner from 100 to 1124 and a box 480 wide,
                // x is 100 + (1024 - 480) / 2 = 372. If the rectangle cannot be had, the spec
                // keeps its default placement.
                desc.x = r.left + ((r.right - r.left) - layout_.width) / 2;
                desc.y = r.top + ((r.bottom - r.top) - layout_.height) / 2;
            }
        }
        hwnd_ = ui->CreateWindow(desc);
        if (!hwnd_) return plat::ui::kModalAborted;
        // Remembers the owner's state, so that a box opened over an owner that is already disabled
        // does not enable it on closing.
        bool ownerEnabled = owner && ui->IsWindow(owner) && ui->IsWindowEnabled(owner);
        if (ownerEnabled) ui->EnableWindow(owner, false);
        // The surface is filled before the window appears, so the first thing shown is the
        // finished box.
        Paint();
        ui->ShowWindow(hwnd_, plat::ui::kShow);
        ui->BringToFront(hwnd_);
        int result = ui->RunModal(hwnd_);
        if (ui->GetCapture() == hwnd_) ui->ReleaseCapture();   // ended while the mouse was held
        // The owner is enabled before the box is destroyed; on Windows the activation could
        // otherwise pass to another program's window.
        if (ownerEnabled && ui->IsWindow(owner)) ui->EnableWindow(owner, true);
        if (ui->IsWindow(hwnd_)) ui->DestroyWindow(hwnd_);
        hwnd_ = 0;
        // The capture container is shared beyond this box, while buttons_ ends with the dialog on
        // the stack; a pointer left there would dangle.
        if (UICC_GetCaptureContainer() == &buttons_) UICC_SetCaptureContainer(nullptr);
        xdc_.DestroyOwnDib();
        return result;
    }

    // ---- the window ----
    void OnPaint(HWND) override { Show(); }

    void OnMouseButton(HWND, plat::ui::MouseButton button, bool down, unsigned, int x, int y) override {
        if (button != plat::ui::kButtonLeft) return;
        if (down) {
            // Held, the mouse is the box's: a release anywhere reaches it.
            ui_->SetCapture(hwnd_);
            if (!buttons_.OnLButtonDown(x, y)) ClearPressed();
        } else {
            // Released before the click is delivered, because the click may end the box.
            if (ui_->GetCapture() == hwnd_) ui_->ReleaseCapture();
            // A click ends the box through OnCommand.
            if (buttons_.OnLButtonUp(x, y)) return;
            ClearPressed();
        }
        // Reached after a press, and after a release that was no click, to show the buttons' new
        // state.
        Paint();
    }

    void OnKey(HWND, int key, bool down) override {
        // Esc cancels every box; Enter does nothing.
        if (down && key == plat::ui::kKeyEscape) ui_->EndModal(hwnd_, plat::ui::kIdCancel);
    }

    // False keeps the window alive for now: Run destroys it once the modal loop has returned.
    bool OnCloseRequest(HWND) override {
        ui_->EndModal(hwnd_, plat::ui::kIdCancel);
        return false;
    }

    // ---- the screen side ----
    void OnClose() override {}

    int OnCommand(int id, int code, void*) override {
        if (code != UI_NOTIFY_CLICKED) return 0;
        switch (id) {
        case plat::ui::kIdOk:
        case plat::ui::kIdCancel:
        case plat::ui::kIdYes:
        case plat::ui::kIdNo:
            // This only ends the loop with the id as its result; the dialog object stays valid
            // until Run has cleaned up.
            if (ui_ && hwnd_) ui_->EndModal(hwnd_, id);
            return 1;
        default:
            return 0;
        }
    }

private:
    // The box's size from the skin's picture, its surface and its buttons.
    bool InitDialog() {
        XBMP* background = GetSkinImage(4);
        int w = 0, h = 0;
        // The picture is loaded on first use. If that fails, both sizes stay 0 and the fallback
        // size is taken.
        if (background && (background->IsLoaded() || background->Load(0))) {
            w = background->GetWidth();
            h = background->GetHeight();
        }
        // A box without its picture still has room for its lines and buttons.
        hasBackground_ = w > 0 && h > 0;
        if (!hasBackground_) {
            w = kMessageBoxFallbackWidth;
            h = kMessageBoxFallbackHeight;
        }
        // Surface and buttons are both built from this layout, so it has to come before them.
        LayoutMessageBox(w, h, flags_, &layout_);
        if (!xdc_.CreateOwnDib(nullptr, layout_.width, layout_.height)) return false;
        // Makes this dialog the target of the buttons' clicks, which arrive in OnCommand.
        buttons_.Init(this, 0, 0);
        XBMP* face = GetSkinImage(5);
        const bool skinFace = face && (face->IsLoaded() || face->Load(0)) && face->GetWidth() > 0;
        // On the skin's face the captions take the skin's button colours; the plain
        // faces of a box without its picture keep white ones.
        COLORREF captions[4] = {kWhite, kWhite, kWhite, kWhite};
        if (skinFace) GetSkinButtonTextColors(captions);
        for (int i = 0; i < layout_.buttonCount; ++i) {
            const int index = buttons_.AddItem(layout_.ids[i], 0, UIBASE_VISIBLE | UIBASE_ENABLED,
                                               &layout_.buttons[i], nullptr, kButtonFontSize);
            // A box lacking one of its buttons is not shown: Run gives up and the caller gets the
            // negative answer or the aborted result.
            if (index < 0) return false;
            if (skinFace) {
                // Cell 0 at rest, cell 1 while pressed.
                buttons_.SetItemBackground(index, face, 0, 0, 0, 1, 1, 0, XBMP_DRAW_COPY);
            } else {
                const COLORREF fill[4] = {kPlainButton, kPlainButtonPressed, kPlainButtonPressed, kPlainButton};
                UIBTN* b = buttons_.GetItem(index);
                b->SetStateColors(fill, nullptr);
                b->SetShapeFlags(XDC_SHAPE_FILL_ONLY);
                b->SetCornerRadii(8, 8, 8, 8);
                b->SetBorderSwitch(0);
            }
            buttons_.SetItemText(index, ButtonCaption(layout_.ids[i]), captions, XDC_TEXT_CENTER | XDC_TEXT_VCENTER,
                                 0, 0);
        }
        return true;
    }

    // Run when a press or release hits no button, so that none stays drawn as held.
    void ClearPressed() {
        for (int i = 0; i < buttons_.GetCount(); ++i)
            buttons_.GetItem(i)->SetFlag(UIBASE_PRESSED | UIBASE_PRESS_OFFSET, 0);
    }

    // Draws from back to front: background, buttons, caption, then the lines, each over what is
    // already there. The last step copies the surface to the window.
    void Paint() {
        const int w = layout_.width, h = layout_.height;
        XBMP* background = GetSkinImage(4);
        if (hasBackground_) {
            background->DrawRegion(&xdc_, 0, 0, w, h, 0, 0, 0);
        } else {
            RECT all{0, 0, w, h};
            xdc_.FillRect(&all, kPlainBorder);
            // The first fill stays visible as a border of 2 pixels: in a box of 480 x 320 this one
            // covers 2,2 to 478,318.
            RECT inner{2, 2, w - 2, h - 2};
            xdc_.FillRect(&inner, kPlainBackground);
        }
        buttons_.PaintAll(&xdc_);
        xdc_.SetFontSize(22);
        xdc_.SetTextColor(kWhite);
        RECT cap{30, 6, w - 10, 48};
        xdc_.DrawText(caption_.c_str(), -1, &cap, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
        // A line wider than the box would lose its end: every line then takes the
        // largest smaller size at which the widest one fits.
        const char* texts[kMessageBoxLines];
        for (int i = 0; i < kMessageBoxLines; ++i) texts[i] = lines_[i];
        // The width given is that of the line rectangles, from 30 to w - 10: 440 pixels in a box
        // of 480. The size stays between 20 and 13.
        FitFontSize(&xdc_, texts, kMessageBoxLines, nullptr, w - 40, kLineFontSize, kLineFontSizeMin);
        int top = 88;
        for (const auto& line : lines_) {
            // Empty lines take no height, so a blank line in the text leaves no gap. Five filled
            // lines run from 88 to 228, above the buttons that start at 240 in a box 320 high.
            if (!line[0]) continue;
            RECT r{30, top, w - 10, top + 28};
            xdc_.DrawText(line, -1, &r, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
            top += 28;
        }
        Show();
    }

    // Only copies the finished surface, which is why OnPaint can call it without drawing anew. A
    // paint that arrives before hwnd_ is set, or after it is cleared, does nothing.
    void Show() {
        if (!ui_ || !hwnd_ || !xdc_.GetRowTable()) return;
        RECT src{0, 0, layout_.width, layout_.height};
        ui_->CopyToWindow(hwnd_, xdc_.GetRowTable(), layout_.width, layout_.height, src, 0, 0);
    }

    static constexpr int kButtonFontSize = 16;
    static constexpr int kLineFontSize = 20;
    static constexpr int kLineFontSizeMin = 13;
    plat::ui::Ui* ui_ = nullptr;
    HWND hwnd_ = 0;
    XDC xdc_;
    UICC buttons_;
    UINT flags_ = 0;
    std::string caption_ = "톨리베인";
    char lines_[kMessageBoxLines][kMessageBoxLineSize] = {};
    MESSAGE_BOX_LAYOUT layout_{};
    bool hasBackground_ = false;
};

int NegativeAnswer(UINT flags) { return DefaultBoxAnswer(flags); }

// Atomic because ShowMessageBox reads it on whichever thread asks.
std::atomic<MessageBoxAnswerer> g_answerer{nullptr};

}  // namespace

// "++" goes before newlines even when a newline comes first: "a\nb++c" gives "a\nb" and "c". After
// the last "++" newlines split the rest: "a++b\nc" gives three lines.
int SplitMessageText(const char* text, char lines[kMessageBoxLines][kMessageBoxLineSize]) {
    // Lines that get no text must be empty, since Paint walks all five.
    for (int i = 0; i < kMessageBoxLines; ++i) lines[i][0] = '\0';
    if (!text) return 0;
    const char* rest = text;
    int count = 0;
    // A separator at the very end adds no line: "a\n" gives one. Two in a row store an empty line
    // between them, and text after the fifth line is dropped.
    while (*rest && count < kMessageBoxLines) {
        const char* end = strstr(rest, "++");
        const char* next = nullptr;
        if (end) {
            next = end + 2;
        } else if ((end = strchr(rest, '\n')) != nullptr) {
            next = end + 1;
        } else {
            end = rest + strlen(rest);
        }
        // At most 255 bytes leave room for the terminator. The cut-off end of a long line is lost;
        // it does not run on into the next one.
        size_t n = Utf8CutLength(rest, static_cast<size_t>(end - rest), kMessageBoxLineSize - 1);
        memcpy(lines[count], rest, n);
        lines[count][n] = '\0';
        ++count;
        if (!next) break;
        rest = next;
    }
    return count;
}

// Slot 0 is the left or only button.
void LayoutMessageBox(int width, int height, UINT flags, MESSAGE_BOX_LAYOUT* out) {
    if (!out) return;
    *out = MESSAGE_BOX_LAYOUT{};
    out->width = width;
    out->height = height;
    // In a box 320 high the buttons run from 240 to 290.
    const int bw = kMessageBoxButtonWidth, y = height - 80;
    // x1 centres one button: 135 in a box 480 wide. x2 is the right button of a centred pair 450
    // wide, made of 210 + 30 + 210: there the pair starts at 15 and 255.
    const int x1 = width - (width - bw) / 2 - bw;
    const int x2 = width - (width - 450) / 2 - bw;
    auto put = [&](int i, int id, int x) {
        out->ids[i] = id;
        out->buttons[i] = RECT{x, y, x + bw, y + kMessageBoxButtonHeight};
    };
    // Tested before 0x4, so flags with both bits set give OK and Cancel. At width 800, x1 is 295
    // and OK goes to 55; at 480, x1 - 240 would be -105, so the pair is centred instead.
    if (flags & 0x1) {
        out->buttonCount = 2;
        // OK sits 240 px left of a centred Cancel; in a box too narrow for that the
        // pair is centred like Yes and No, so that OK stays inside.
        if (x1 - 240 >= 0) {
            put(0, plat::ui::kIdOk, x1 - 240);
            put(1, plat::ui::kIdCancel, x1);
        } else {
            put(0, plat::ui::kIdOk, x2 - 240);
            put(1, plat::ui::kIdCancel, x2);
        }
    } else if (flags & 0x4) {
        out->buttonCount = 2;
        put(0, plat::ui::kIdYes, x2 - 240);
        put(1, plat::ui::kIdNo, x2);
    } else {
        out->buttonCount = 1;
        put(0, plat::ui::kIdOk, x1);
    }
}

namespace {
// Not atomic, unlike the answerer: it is read only after the thread check, on the UI thread.
void (*g_boxObserver)(const char*, const char*, UINT) = nullptr;
}  // namespace

void SetMessageBoxObserverForTesting(void (*observer)(const char* text, const char* caption, UINT flags)) {
    g_boxObserver = observer;
}

int ShowMessageBox(const char* text, const char* caption, UINT flags) {
    // Comes before everything else, so that no new box holds up the program's end.
    if (IsQuitRequested()) return NegativeAnswer(flags);
    // Loaded once into a local, so the pointer tested is the pointer called. The answerer gets
    // text and caption as they came, null included.
    if (MessageBoxAnswerer answerer = g_answerer.load()) return answerer(text, caption, flags);
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui) {
        DebugLog("[ui] message box without a window system (%s): %s", caption ? caption : "", text ? text : "");
        return NegativeAnswer(flags);
    }
    // A worker waits for the UI thread's answer.
    if (!ui->IsUiThread()) return UiMessageBox(text, caption, flags);
    // Told only of boxes that get this far, not of those answered above, and gets null strings as
    // empty ones.
    if (g_boxObserver) g_boxObserver(text ? text : "", caption ? caption : "", flags);
    CMessageBoxDlg dlg;
    dlg.SetText(text);
    dlg.SetCaption(caption);
    dlg.SetFlags(flags);
    int result = dlg.Run(ui);
    // A run that ended without a positive result counts as the negative answer for these flags.
    return result > 0 ? result : NegativeAnswer(flags);
}

void SetMessageBoxAnswererForTesting(MessageBoxAnswerer answerer) { g_answerer.store(answerer); }
