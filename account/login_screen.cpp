/*
 * Runs the sign-in form from its layout and painting to the storing of the user's choices.
 * OnCreate prepares the containers, fetches the notices and calls OnLayout, which rebuilds
 * pictures, edit boxes and buttons from one set of rectangles. A click or the end of the countdown
 * only sets m_signInRequest; the timer then stores the choices and closes the screen.
 * RequestDeviceList stands apart from that path: it sends the typed account to the web site and
 * fills the device list shared through GetLegacyLists.
 */
#include "account/login_screen.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "account/account_look.h"
#include "account/legacy_lists.h"
#include "account/login_pictures.h"
#include "account/web_request.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/state/legacy_files.h"
#include "app/state/saved_password.h"
#include "app/state/settings_files.h"
#include "app/widgets/app_skin.h"
#include "app/widgets/info_panels.h"
#include "app/widgets/skin_style.h"
#include "app/widgets/top_bar.h"
#include "app/window/exit_confirm.h"
#include "app/window/main_window.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/system.h"
#include "base/text_bounds.h"
#include "base/url_text.h"
#include "platform/files.h"
#include "platform/process.h"
#include "skin/container_routing.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "skin/xdc.h"
#include "transfer/legacy_web.h"
#include "transfer/path_check.h"

const char* const kNoticePagePath = "/00_admin/420_Power/Quillmarsh_NoticeList.asp";
const char* const kDevicePagePath = "/00_admin/420_Power/Quillmarsh_MarbeckUserPossessionDeviceList.asp";
const char* const kFindIdPagePath = "/07_membership/id_find.asp";
const char* const kJoinPagePath = "/07_membership/membership_step1.asp";

namespace {

// The current screen, or null. ShowLoginScreen sets it; CloseLoginScreen and the destructor clear
// it.
UI_LOGIN* g_login = nullptr;

const char kSentence[] = "마벡 웬들캐스트를 사용하기 위해서는 로그인 하여야 가능합니다.";
// Texts, ids, m_options and the option rectangles share one index: 0 keeps the id, 1 the password,
// 2 signs in automatically. A change of order here has to be made in all of them.
const char* const kOptionTexts[3] = {"아이디를 저장합니다.", "비밀번호를 저장합니다.", "자동으로 로그인합니다."};
const int kOptionIds[3] = {kLoginSaveId, kLoginSavePassword, kLoginAutoSignIn};
const char kPdaListName[] = "PDA_LIST.txt";
// The device list is a short text; an answer far larger is not one.
constexpr uint64_t kPdaListLimit = 4u << 20;
const char kLocalInfoFolderName[] = "\\Download_info";

constexpr int kShown = UIBASE_VISIBLE | UIBASE_ENABLED;
constexpr int kCheckCell = 21;
constexpr COLORREF kBlack = 0xFF000000;
constexpr COLORREF kWhite = 0xFFFFFFFF;
constexpr COLORREF kGrey = 0xFF878787;
constexpr COLORREF kFrameLine = 0xFFBEBEBE;

// Skin entries of the images and the cells the faces are cut into (0: the whole).
const struct {
    // The rows follow the order of UI_LOGIN::Image, since OnLayout loads row i into m_images[i].
    // The last two are therefore the close and the minimise icon, with cells as large as their 26
    // by 36 buttons.
    int entry, cellWidth, cellHeight;
} kImageEntries[7] = {{kLoginTitleEntry, 0, 0},
                      {kLoginBulletEntry, 0, 0},
                      {kLoginNoticeEntry, kLoginNoticeWidth, kLoginNoticeHeight},
                      {kLoginButtonEntry, kLoginButtonWidth, kLoginButtonHeight},
                      {kLoginPanelEntry, 0, 0},
                      {14, 26, 36},
                      {20, 26, 36}};


// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx. A Hangul
// syllable of three bytes followed by one Latin letter gives 2, not 4.
int CountCharacters(const char* text) {
    int n = 0;
    for (const char* p = text; *p; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return n;
}

// The search goes on behind the inserted text, so a replacement is not replaced again: "&amp;amp;"
// becomes "&amp;" and stays so. The searched text must not be empty, as an empty match would never
// run out.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Tab and Enter typed into an edit box reach the active screen as the window's keys do.
void RouteBoxKey(int key, bool down) {
    if (down)
        RouteKeyDown(key);
    else
        RouteKeyUp(key);
}


}  // namespace

RECT* SetRectValues(RECT* rect, int left, int top, int right, int bottom) {
    if (rect) *rect = RECT{left, top, right, bottom};
    return rect;
}

void LayoutLoginScreen(LOGIN_LAYOUT* out) {
    if (!out) return;
    // The picture panel, 300 wide at the panel position; the form to its right.
    const int left = UI_LAYOUT[kLayoutPanelLeft], top = UI_LAYOUT[kLayoutPanelTop];
    const int bottom = UI_LAYOUT[kLayoutPanelBottom], right = UI_LAYOUT[kLayoutPanelRight];
    SetRectValues(&out->picturePanel, left, top, left + 300, bottom);
    // The 108 pixels right of the frames are a gap of 10, the button's 88 and a margin of 10.
    const int form = left + 320, labelRight = form + 90, frameRight = right - 108;
    SetRectValues(&out->idLabel, form, top + 5, labelRight, top + 39);
    SetRectValues(&out->idFrame, labelRight, top + 5, frameRight, top + 39);
    SetRectValues(&out->passwordLabel, form, top + 45, labelRight, top + 79);
    SetRectValues(&out->passwordFrame, labelRight, top + 45, frameRight, top + 79);
    // 88 wide, as high as both rows.
    SetRectValues(&out->loginButton, frameRight + 10, top + 5, frameRight + 98, top + 79);
    // Three rows of 22 pixels without a gap; the last one runs from top + 131 to top + 153.
    for (int i = 0; i < 3; ++i) SetRectValues(&out->options[i], form, top + 87 + 22 * i, right, top + 109 + 22 * i);
    const int half = (right - form) / 2;
    // The left link gets the rounded-down half and the other one runs to the right edge, so an odd
    // width leaves no uncovered column.
    SetRectValues(&out->joinLink, form, bottom - 46, form + half, bottom - 6);
    SetRectValues(&out->findIdLink, form + half, bottom - 46, right, bottom - 6);
    SetRectValues(&out->noticeButton, left, bottom - 40, left + 300, bottom);
    SetRectValues(&out->sentence, left, bottom + 22, right, bottom + 52);
}

int PrepareDownloadPath(const char* localFolder, int (*downloader)(const char* url, const char* file, uint64_t maxBytes),
                        const char* serverFolder, const char* fileName, char* outPath, size_t outSize) {
    (void)serverFolder;
    // The downloader is only tested, never called; RequestDeviceList does the transfer itself
    // afterwards.
    if (!downloader) return 0;
    if (outPath && outSize > 0) {
        const std::string path = std::string(localFolder ? localFolder : "") + "\\" + (fileName ? fileName : "");
        CopyUtf8Bounded(outPath, path.c_str(), outSize - 1);
    }
    return 1;
}

// ---- the screen ----

UI_LOGIN::UI_LOGIN() : UI_VW(UI_VIEW_LOGIN) { m_notices.init(sizeof(NOTICE_ITEM), 30); }

UI_LOGIN::~UI_LOGIN() {
    ReleaseImages();
    m_idEdit.reset();
    m_passwordEdit.reset();
    m_main.Destroy();
    m_window.Destroy();
    for (UICC& c : m_options) c.Destroy();
    m_notices.removeAll();
    // CloseLoginScreen has cleared the pointer before it destroys the screen. The comparison
    // covers a screen destroyed in another way and leaves the pointer to a different screen alone.
    if (g_login == this) g_login = nullptr;
}

void UI_LOGIN::ReleaseImages() {
    for (XBMP& image : m_images) image.Unload();
    m_check.Unload();
}

int UI_LOGIN::OnCreate() {
    // The containers are initialised before OnLayout adds items to them, and the notices are
    // loaded before it because it ends by showing the current one. The result of LoadNotices is
    // not looked at: the screen opens without notices too.
    m_main.Init(this, 0, 0);
    m_window.Init(this, 0, 0);
    for (UICC& c : m_options) c.Init(this, 0, 0);
    for (UICC* c : {&m_main, &m_window, &m_options[0], &m_options[1], &m_options[2]}) c->SetKeepPressed(0);
    LoadNotices();
    // Taken after the notices are fetched, so the time spent waiting for the web site does not
    // count towards the first change of notice.
    m_tickStamp = GetTickCounter();
    OnLayout();
    // The countdown is armed only here, from the stored setting; ticking the option on the open
    // screen does not start it.
    if (GetAppData()->m_setting.autoSignIn) m_countdown = kLoginAutoSignInTicks;
    return 1;
}

// Needs m_layout filled in, because the boxes are placed inside its frames. The old boxes go
// first, as the new ones take the same control ids. Without edit boxes on the window system both
// pointers stay null, which is why the other methods test them before use.
void UI_LOGIN::MakeEditBoxes() {
    m_idEdit.reset();
    m_passwordEdit.reset();
    plat::ui::EditBoxes* boxes = plat::ui::GetEditBoxes();
    if (!boxes) {
        DebugLog("[UI_LOGIN] no edit boxes on this window system");
        return;
    }
    plat::ui::EditBoxSpec desc;
    desc.parent = GetMainWnd();
    desc.maxLength = kLoginFieldLength;
    desc.fontHeight = 22;
    desc.onKey = RouteBoxKey;
    const RECT& f = m_layout.idFrame;
    desc.rect = RECT{f.left + 2, f.top + 2, f.right - 2, f.bottom - 2};
    desc.id = kLoginIdEdit;
    m_idEdit = boxes->CreateEditBox(desc);
    const RECT& p = m_layout.passwordFrame;
    desc.rect = RECT{p.left + 2, p.top + 2, p.right - 2, p.bottom - 2};
    desc.id = kLoginPasswordEdit;
    // The description is shared by both boxes, so this is set only after the id box has been
    // created; otherwise the id would be hidden as well.
    desc.password = true;
    m_passwordEdit = boxes->CreateEditBox(desc);
    if (m_idEdit) m_idEdit->SetFocus();
}

// Builds the whole screen anew, at creation and again on F5. The edit boxes are replaced too, so
// text typed so far does not carry over; ApplySavedOptions fills in the stored id and password.
void UI_LOGIN::OnLayout() {
    ReleaseImages();
    SetRect(UI_LAYOUT[kLayoutContentLeft], UI_LAYOUT[kLayoutContentTop], UI_LAYOUT[kLayoutContentRight],
            UI_LAYOUT[kLayoutContentBottom]);
    LayoutLoginScreen(&m_layout);
    for (int i = 0; i < kImageCount; ++i) {
        m_images[i].SetBundleIndex(kImageEntries[i].entry, kImageEntries[i].cellWidth, kImageEntries[i].cellHeight, 0);
        m_images[i].Load(0);
    }
    MakeEditBoxes();

    COLORREF text[4], white[4], frame[4], dark[4], link[4];
    SetAllStates(text, kBlack);
    SetAllStates(white, kWhite);
    SetAllStates(frame, kFrameLine);
    SetAllStates(dark, GetPanelBackColor());
    const COLORREF linkFill[4] = {kWhite, UI_COLORS[3], UI_COLORS[3], kWhite};
    SetAllStates(link, kWhite);

    m_main.DeleteAll();
    const RECT& n = m_layout.noticeButton;
    // AddItemAt returns the item's position, which the following SetItem calls take. SetItemFlag
    // and SetItemCaption, used later on, go by the control id instead.
    int at = m_main.AddItemAt(kLoginNoticeButton, 0, kShown, n.left, n.top, n.right - n.left, n.bottom - n.top, nullptr,
                              14);
    // The caption starts empty and is filled by ShowCurrentNotice at the end of the layout; with
    // no notice it stays empty.
    m_main.SetItemText(at, "", white, XDC_TEXT_VCENTER, kLoginNoticeTextLeft, 0);
    m_main.SetItemColors(at, dark, dark);
    m_main.SetItemCornerRadii(at, 0, 0, 0, 0);
    m_main.SetItemBorderWidths(at, 0, 0, 0, 0);
    UseThreeCellFace(&m_main, at, &m_images[kNoticePicture]);
    const RECT& b = m_layout.loginButton;
    at = m_main.AddItemAt(kLoginButton, 0, kShown, b.left, b.top, b.right - b.left, b.bottom - b.top, nullptr, 18);
    m_main.SetItemText(at, "로그인", nullptr, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
    ApplyButtonSkin(&m_main, at, 18);
    UseThreeCellFace(&m_main, at, &m_images[kLoginPicture]);
    const struct {
        int id;
        const RECT* r;
        const char* caption;
    } links[2] = {{kLoginJoinLink, &m_layout.joinLink, "> 회원가입"},
                  {kLoginFindIdLink, &m_layout.findIdLink, "> 아이디/비밀번호 찾기"}};
    for (const auto& l : links) {
        at = m_main.AddItemAt(l.id, 0, kShown, l.r->left, l.r->top, l.r->right - l.r->left, l.r->bottom - l.r->top,
                              nullptr, 15);
        m_main.SetItemText(at, l.caption, text, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0, 0);
        m_main.SetItemColors(at, linkFill, frame);
        m_main.SetItemCornerRadii(at, 5, 5, 5, 5);
        m_main.SetItemBorderWidths(at, 1, 1, 1, 1);
    }

    m_window.DeleteAll();
    const struct {
        int id, x, image;
    } icons[2] = {{kLoginMinimiseButton, 834, kMinimiseIcon}, {kLoginCloseButton, 860, kCloseIcon}};
    // The icons are 26 wide and touch: minimise covers 834 to 860, close 860 to 886.
    for (const auto& i : icons) {
        at = m_window.AddItemAt(i.id, 0, kShown, i.x, 0, 26, 36, nullptr, 15);
        UseThreeCellFace(&m_window, at, &m_images[i.image]);
    }

    // The order matters: the option items must exist before their flags can be set, and the edit
    // boxes made above must exist before the saved texts go into them.
    LayoutOptions();
    ApplySavedOptions();
    ShowCurrentNotice();
}

void UI_LOGIN::LayoutOptions() {
    m_check.SetBundleIndex(13, kCheckCell, kCheckCell, 0);
    m_check.Load(0);
    const COLORREF text[4] = {kBlack, kBlack, kBlack, kGrey};
    for (int i = 0; i < 3; ++i) {
        UICC& c = m_options[i];
        c.DeleteAll();
        const RECT& r = m_layout.options[i];
        const int at = c.AddItemAt(kOptionIds[i], 0, kShown, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                   14);
        // The text starts at 27, which is the check picture's 21 pixels and a gap of 6.
        c.SetItemText(at, kOptionTexts[i], text, XDC_TEXT_VCENTER, kCheckCell + 6, 0);
        // The picture's cells: ticked, not ticked; the ticked one shows the check.
        c.SetItemBackground(at, &m_check, 0, (r.bottom - r.top - kCheckCell) / 2, 1, 0, 1, 1, XBMP_DRAW_COPY);
    }
}

UICC* UI_LOGIN::OptionContainer(int id) {
    for (int i = 0; i < 3; ++i)
        if (kOptionIds[i] == id) return &m_options[i];
    return nullptr;
}

// An id that belongs to none of the three options changes nothing.
void UI_LOGIN::SetOption(int id, int mask, bool on) {
    if (UICC* c = OptionContainer(id)) c->SetItemFlag(id, mask, on ? 1 : 0);
}

bool UI_LOGIN::IsOptionChecked(int id) const {
    for (int i = 0; i < 3; ++i)
        if (kOptionIds[i] == id) return m_options[i].HasItemFlag(id, UIBASE_CHECKED) != 0;
    return false;
}

bool UI_LOGIN::IsOptionEnabled(int id) const {
    for (int i = 0; i < 3; ++i)
        if (kOptionIds[i] == id) return m_options[i].HasItemFlag(id, UIBASE_ENABLED) != 0;
    return false;
}

// The options depend on each other in a chain: a password is shown only with a saved user name,
// and the automatic sign-in is ticked only with a password.
void UI_LOGIN::ApplySavedOptions() {
    CAppData* app = GetAppData();
    if (app->m_setting.userName[0]) {
        SetOption(kLoginSaveId, UIBASE_CHECKED, true);
        if (m_idEdit) m_idEdit->SetText(app->m_setting.userName);
        if (app->m_password[0]) {
            SetOption(kLoginSavePassword, UIBASE_CHECKED, true);
            if (m_passwordEdit) m_passwordEdit->SetText(app->m_password);
            SetOption(kLoginAutoSignIn, UIBASE_CHECKED, app->m_setting.autoSignIn != 0);
        } else {
            SetOption(kLoginSavePassword, UIBASE_CHECKED, false);
        }
        return;
    }
    // Without a saved id a password has no account to belong to, so it is wiped from memory and
    // the two dependent options are unticked and locked. They unlock one after the other in
    // OnCommand.
    WipeBytes(app->m_password, sizeof app->m_password);
    SetOption(kLoginSaveId, UIBASE_CHECKED, false);
    SetOption(kLoginSavePassword, UIBASE_CHECKED, false);
    SetOption(kLoginSavePassword, UIBASE_ENABLED, false);
    SetOption(kLoginAutoSignIn, UIBASE_CHECKED, false);
    SetOption(kLoginAutoSignIn, UIBASE_ENABLED, false);
}

// The edit boxes are separate native controls, so they are removed at closing and do not wait for
// the destructor. What they hold must be read before this.
void UI_LOGIN::OnClose() {
    m_images[kTitle].Unload();
    m_idEdit.reset();
    m_passwordEdit.reset();
}

void UI_LOGIN::OnPaint() {
    XDC* xdc = GetScreenXDC();
    if (!xdc) return;
    PaintAccountBackground(xdc, "로그인");
    // The mark is centred in a space 40 wide and in a band of 28 that starts at 28: (40 - 22) / 2
    // = 9 across and 28 + (28 - 22) / 2 = 31 down.
    if (m_images[kTitle].IsLoaded())
        m_images[kTitle].DrawCell(xdc, (40 - kLoginTitleSize) / 2, 28 + (28 - kLoginTitleSize) / 2, 0, 0, 0, 0, 0);
    m_window.PaintAll(xdc);
    const RECT& panel = m_layout.picturePanel;
    // The white fill comes first and the frame line last, so the picture lies between them; if it
    // did not load, an empty white panel with its frame remains.
    xdc->FillRect(&panel, kWhite);
    if (m_images[kPanel].IsLoaded()) m_images[kPanel].DrawCell(xdc, panel.left, panel.top + 10, 0, 0, 0, 0, 0);
    xdc->SetPenInt(0, 1, kFrameLine);
    xdc->DrawShape(&panel, 0, 0, 0, 0, 0, kWhite, 1, 0);
    for (UICC& c : m_options) c.PaintAll(xdc);

    xdc->SetFontSize(15);
    xdc->SetTextColor(kBlack);
    const struct {
        const RECT* r;
        const char* text;
    } labels[2] = {{&m_layout.idLabel, "아이디"}, {&m_layout.passwordLabel, "비밀번호"}};
    for (const auto& l : labels) {
        // For the id row, which spans top + 5 to top + 39, the middle is top + 22 and the bullet
        // of 9 starts at top + 18. The text begins 12 pixels in, 3 behind the bullet.
        const int cy = (l.r->top + l.r->bottom) / 2;
        if (m_images[kBullet].IsLoaded())
            m_images[kBullet].DrawCell(xdc, l.r->left, cy - kLoginBulletSize / 2, 0, 0, 0, 0, 0);
        RECT t{l.r->left + 12, l.r->top, l.r->right, l.r->bottom};
        xdc->DrawText(l.text, -1, &t, XDC_TEXT_VCENTER, 0);
    }
    for (const RECT* f : {&m_layout.idFrame, &m_layout.passwordFrame}) xdc->DrawShape(f, 0, 2, 2, 2, 2, kWhite, 0, 0);
    // Painted after the picture panel because the notice button lies on the panel's lowest 40
    // rows; the panel's white fill would cover it in the other order.
    m_main.PaintAll(xdc);
    // The boxes paint themselves over the skin again.
    if (m_idEdit) m_idEdit->Invalidate();
    if (m_passwordEdit) m_passwordEdit->Invalidate();
    xdc->SetFontSize(16);
    xdc->SetTextColor(kBlack);
    RECT s = m_layout.sentence;
    xdc->DrawText(kSentence, -1, &s, XDC_TEXT_CENTER | XDC_TEXT_VCENTER, 0);
}

// Both membership links come through here. The path is relative; WebPageUrl adds the server, and
// an empty result means none is configured, so nothing is opened.
void UI_LOGIN::OpenPage(const char* path) {
    const std::string url = WebPageUrl(path);
    if (url.empty()) {
        DebugLog("[UI_LOGIN] no WEB_SERVER_URL: the page is not opened");
        return;
    }
    if (!plat::OpenUrl(url)) DebugLog("[UI_LOGIN] the page could not be opened");
}

// Returns 1 for a click it handled and 0 for other notifications and unknown ids. The three
// options are switched here by hand, so the rules between them are kept in these cases.
int UI_LOGIN::OnCommand(int id, int code, void*) {
    if (code != UI_NOTIFY_CLICKED) return 0;
    switch (id) {
    case kLoginCloseButton:
        m_window.PaintDirty();
        ConfirmExit(1);   // may close and delete this screen once the handler returns
        // No member may be used after ConfirmExit. RedrawAll works on the main window, not on this
        // screen.
        RedrawAll();
        return 1;
    case kLoginMinimiseButton:
        m_window.PaintDirty();
        MinimiseMainWindow();
        return 1;
    case kLoginButton:
        m_main.PaintDirty();
        // Only noted here; OnTimer does the closing, so this handler returns into a screen that
        // still exists.
        m_signInRequest = 1;
        return 1;
    case kLoginFindIdLink:
        OpenPage(kFindIdPagePath);
        return 1;
    case kLoginJoinLink:
        OpenPage(kJoinPagePath);
        return 1;
    case kLoginNoticeButton:
        // With no notice to show, the click does nothing but still counts as handled.
        if (const NOTICE_ITEM* notice = GetNotice(m_noticeIndex)) {
            // Server text: opened only as an http or https address without control bytes.
            if (!plat::OpenUrl(notice->link))
                DebugLog("[UI_LOGIN] notice link refused: %s", PrintablePath(notice->link).c_str());
        }
        return 1;
    case kLoginSaveId:
        // Unticking the id takes both dependent options with it and locks them. Ticking it unlocks
        // the password option alone; the automatic sign-in stays locked until the password option
        // is ticked.
        if (IsOptionChecked(kLoginSaveId)) {
            SetOption(kLoginSaveId, UIBASE_CHECKED, false);
            for (int other : {kLoginSavePassword, kLoginAutoSignIn}) {
                SetOption(other, UIBASE_CHECKED, false);
                SetOption(other, UIBASE_ENABLED, false);
            }
        } else {
            SetOption(kLoginSaveId, UIBASE_CHECKED, true);
            SetOption(kLoginSavePassword, UIBASE_ENABLED, true);
        }
        RedrawAll();
        return 1;
    case kLoginSavePassword: {
        // The tick of the automatic sign-in is left as it is and only its lock changes.
        // KeepSignInChoices stores that tick only when the password option is ticked too.
        const bool now = !IsOptionChecked(kLoginSavePassword);
        SetOption(kLoginSavePassword, UIBASE_CHECKED, now);
        SetOption(kLoginAutoSignIn, UIBASE_ENABLED, now);
        RedrawAll();
        return 1;
    }
    case kLoginAutoSignIn:
        if (IsOptionChecked(kLoginAutoSignIn)) {
            m_signInRequest = 0;
            SetOption(kLoginAutoSignIn, UIBASE_CHECKED, false);
        } else {
            SetOption(kLoginAutoSignIn, UIBASE_CHECKED, true);
        }
        RedrawAll();
        return 1;
    case 113:
        return 1;
    default:
        return 0;
    }
}

// Plays a mouse press or release at the middle of the sign-in button, so the Enter key takes the
// same way through the container and OnCommand as a click.
void UI_LOGIN::PressLogin(bool down) {
    const RECT& b = m_layout.loginButton;
    const int x = (b.left + b.right) / 2, y = (b.top + b.bottom) / 2;
    // The container call can run handlers that delete this screen, so Alive is asked after it and
    // before m_main is touched again.
    UI_ViewCallScope self(this);
    if (down) {
        if (m_main.OnLButtonDown(x, y) && self.Alive()) m_main.PaintDirty();
    } else if (!m_main.OnLButtonUp(x, y) && self.Alive()) {
        m_main.PaintDirty();
    }
}

// Enter only pushes the button down here; the matching release in OnKeyUp completes the click. F5
// rebuilds the layout.
int UI_LOGIN::OnKeyDown(int key) {
    if (key == plat::ui::kKeyF5) {
        OnLayout();
        RedrawAll();
        return 1;
    }
    if (key == plat::ui::kKeyReturn) {
        PressLogin(true);
        return 1;
    }
    return 0;
}

int UI_LOGIN::OnKeyUp(int key) {
    // Enter completes the click only while one of the two boxes has the focus.
    const bool editFocus = (m_idEdit && m_idEdit->HasFocus()) || (m_passwordEdit && m_passwordEdit->HasFocus());
    if (key == plat::ui::kKeyTab) {
        // Tab goes from the id to the password, and from anywhere else to the id, so two presses
        // bring the focus back to where it was in the id box.
        if (m_idEdit && m_idEdit->HasFocus()) {
            if (m_passwordEdit) m_passwordEdit->SetFocus();
        } else if (m_idEdit) {
            m_idEdit->SetFocus();
        }
        return 1;
    }
    if (key == plat::ui::kKeyReturn) {
        if (editFocus) PressLogin(false);
        return 1;
    }
    return 0;
}

int UI_LOGIN::OnLButtonDown(int x, int y, int) {
    return PressContainers(this, {&m_main, &m_window, &m_options[0], &m_options[1], &m_options[2]}, x, y);
}

int UI_LOGIN::OnLButtonUp(int x, int y, int) {
    // Only a completed click is reported as handled; the other outcomes of the release give 0.
    return ReleaseContainers(this, {&m_main, &m_window, &m_options[0], &m_options[1], &m_options[2]}, x, y) ==
                   kReleaseClicked
               ? 1
               : 0;
}

// Reads the edit boxes, so it has to run before the screen is closed. The order inside matters as
// well: the old user name is compared before it is overwritten.
void UI_LOGIN::KeepSignInChoices() {
    CAppData* app = GetAppData();
    char id[sizeof app->m_setting.userName] = "";
    if (m_idEdit) m_idEdit->GetText(id, sizeof id);
    // An empty id is not kept even with its option ticked, and without a kept id neither the
    // password nor the automatic sign-in is kept.
    const bool keepId = IsOptionChecked(kLoginSaveId) && id[0];
    const bool keepPassword = keepId && IsOptionChecked(kLoginSavePassword);
    // Wiped before the choice is applied, so a password that is not to be kept does not stay in
    // the application's data.
    WipeBytes(app->m_password, sizeof app->m_password);
    if (keepPassword && m_passwordEdit) m_passwordEdit->GetText(app->m_password, sizeof app->m_password);
    // What was kept for the id saved before, or for this one, goes once it is not to
    // be kept; the password itself lives in the keyring, never in the settings file.
    if (!keepPassword || !app->m_password[0]) {
        if (app->m_setting.userName[0] && std::strcmp(app->m_setting.userName, id) != 0)
            ForgetSignInPassword(app->m_setting.userName);
        ForgetSignInPassword(id);
    } else {
        KeepSignInPassword(id, app->m_password);
    }
    // Cleared over its full size, so a shorter new id leaves no rest of the old one, and an id
    // that is not kept leaves an empty name.
    std::memset(app->m_setting.userName, 0, sizeof app->m_setting.userName);
    if (keepId) CopyUtf8Bounded(app->m_setting.userName, id, sizeof app->m_setting.userName - 1);
    // The automatic sign-in is stored only when the id and password options also apply, whatever
    // its own tick says.
    app->m_setting.autoSignIn = keepPassword && IsOptionChecked(kLoginAutoSignIn) ? 1 : 0;
    WipeBytes(id, sizeof id);
    if (!SaveSettings()) DebugLog("[UI_LOGIN] the sign-in choices were not saved");
}

void UI_LOGIN::OnTimer() {
    const int period = TicksForSeconds(kLoginNoticeSeconds);
    const int elapsed = GetTickCounter() - m_tickStamp;
    // The notice changes at whole multiples of the period. Zero is excluded because it would pass
    // the remainder test too and skip the first notice at once.
    if (elapsed > 0 && elapsed % period == 0) {
        ++m_noticeIndex;
        // Two notices give the indexes 0, 1, 0, 1; with one or none the index stays at 0.
        if (m_noticeIndex >= GetNoticeCount()) m_noticeIndex = 0;
        ShowCurrentNotice();
        m_main.PaintDirty();
    }
    // The countdown of 3 reaches 0 on the third tick, and that same tick signs in: the
    // third tick closes the screen (one earlier than a count that took the opening
    // tick as the first).
    if (m_countdown > 0 && !m_signInRequest) {
        --m_countdown;
        if (m_countdown == 0) m_signInRequest = 1;
    }
    if (m_signInRequest) {
        // Signing in only closes the screen, as the older program did: the account is
        // not checked here (RequestDeviceList is the request that asks the web site).
        m_signInRequest = 0;
        KeepSignInChoices();
        CloseLoginScreen();
        RedrawAll();
    }
}

void UI_LOGIN::ShowCurrentNotice() {
    // Brings the index back into range should the list have become shorter. Without a notice the
    // button keeps its present caption.
    if (m_noticeIndex >= GetNoticeCount()) m_noticeIndex = 0;
    if (const NOTICE_ITEM* notice = GetNotice(m_noticeIndex)) m_main.SetItemCaption(kLoginNoticeButton, notice->title);
}

// ---- the web site ----

int UI_LOGIN::LoadNotices() {
    std::string answer;
    const int rc = FetchWebAnswer(kNoticePagePath, false, &answer);
    // A failed request returns before the parsing, so notices loaded earlier stay in place.
    if (rc < 0) return rc;
    GetTagText(answer, "Result");   // read, not used
    ParseNotices(answer, kLoginNoticeCount);
    return 0;
}

// Replaces the notices with the blocks Device0, Device1 and so on, and starts again at the first
// one. The numbering is taken as unbroken here: the first empty block ends the list, unlike in
// ParseDevices.
void UI_LOGIN::ParseNotices(const std::string& answer, int count) {
    m_notices.removeAll();
    for (int i = 0; i < count; ++i) {
        const std::string block = GetTagText(answer, "Device" + std::to_string(i));
        if (block.empty()) break;
        NOTICE_ITEM item;
        std::memset(&item, 0, sizeof item);
        CopyUtf8Field(item.title, GetTagText(block, "UTitle").c_str());
        // The answer carries links in escaped form: "a=1&amp;b=2" has to become "a=1&b=2" before
        // it can be opened.
        CopyUtf8Field(item.link, ReplaceAll(GetTagText(block, "ULink"), "&amp;", "&").c_str());
        if (!m_notices.add(&item)) break;
    }
    m_noticeIndex = 0;
}

int UI_LOGIN::ParseDevices(const std::string& answer, int count) {
    CDeviceList& devices = GetLegacyLists()->deviceList;
    // The list holds what this answer names.
    devices.Reset();
    // The count comes from the server's answer. With 1000 announced, only Device0 to Device299 are
    // looked up.
    if (count > kLoginMaxDevices) count = kLoginMaxDevices;
    for (int i = 0; i < count; ++i) {
        // A block missing from the numbering costs that device only: the later ones
        // are still the account's devices.
        const std::string block = GetTagText(answer, "Device" + std::to_string(i));
        if (block.empty()) continue;
        // A slash in a name becomes an underscore and an escaped ampersand a plain one: "A/B &amp;
        // C" is stored as "A_B & C".
        const std::string name = ReplaceAll(ReplaceAll(GetTagText(block, "Name"), "/", "_"), "&amp;", "&");
        auto field = [&block](const char* tag) { return GetTagText(block, tag); };
        devices.AddFromFields(name.c_str(), field("Power").c_str(), field("SupportType").c_str(),
                              field("SmartTableCode").c_str(), field("DataPath1").c_str(), field("DataPath2").c_str(),
                              field("OpenDate").c_str(), field("OpenTime").c_str());
    }
    // This is what the list really holds, which can be below the announced count: three announced
    // with Device1 missing gives at most 2.
    return devices.GetCount();
}

int UI_LOGIN::RequestDeviceList() {
    CAppData* app = GetAppData();
    char id[256] = "", password[256] = "";
    if (m_idEdit) m_idEdit->GetText(id, sizeof id);
    if (m_passwordEdit) m_passwordEdit->GetText(password, sizeof password);
    // The password ends at its first blank, as the older program read it.
    if (char* blank = std::strchr(password, ' ')) *blank = 0;
    // Stored before the check, so the application has the typed id even when nothing is sent.
    CopyText64(app->m_signInText, id, sizeof app->m_signInText - 1);
    // The limit is in characters, not bytes: 20 Hangul syllables take 60 bytes and still pass. The
    // 256-byte buffers have room for 20 characters of any length in UTF-8.
    const int idLength = CountCharacters(id), passwordLength = CountCharacters(password);
    if (idLength == 0 || passwordLength == 0 || idLength > kLoginFieldLength || passwordLength > kLoginFieldLength) {
        WipeBytes(id, sizeof id);
        WipeBytes(password, sizeof password);
        return 0;
    }
    std::string encodedId = UrlEncodeString(id), encodedPassword = UrlEncodeString(password);
    std::string query = std::string(kDevicePagePath) + "?UserID=" + encodedId + "&password=" + encodedPassword;
    // From here the password exists only in the query, which is wiped in turn as soon as the
    // request returns, before its result is looked at. A new early return must keep to this.
    WipeBytes(id, sizeof id);
    WipeBytes(password, sizeof password);
    WipeText(&encodedId);
    WipeText(&encodedPassword);
    std::string answer;
    const int rc = FetchWebAnswer(query, true, &answer);
    WipeText(&query);
    if (rc < 0) return rc;

    const int32_t count = LegacyDecimalValue(GetTagText(answer, "Result").c_str());
    GetTagText(answer, "Date");
    GetTagText(answer, "Time");
    int devices = 0;
    // Filled before the parsing, so the folders and the callback that sets model21050Seen are
    // current while devices are added.
    UpdateLegacyContext();
    if (count > 0) devices = ParseDevices(answer, count);

    const std::string localFolder = GetWorkPath(kLocalInfoFolderName);
    if (app->m_deviceListFlag) {
        char local[260];
        // The tests run from left to right: the folder has to be known, then to exist or be
        // created, and only then is the local file name formed.
        if (!localFolder.empty() && (isFileExist(localFolder.c_str()) || plat::CreateDirectory(localFolder.c_str())) &&
            PrepareDownloadPath(localFolder.c_str(), DownloadUrlToFile, app->m_webServerDir, kPdaListName, local,
                                sizeof local)) {
            // The slot takes the file's path before the download, so it is set even if the
            // download is skipped or fails.
            app->SetPathSlot(4, local);
            if (app->m_downloadServerHost.empty()) {
                DebugLog("[UI_LOGIN] no DOWNLOAD_SERVER_URL: %s not fetched", kPdaListName);
            } else {
                char remote[600];
                snprintf(remote, sizeof remote, "%s/Download_info/%s", app->m_webServerDir, kPdaListName);
                const std::string url = "http://" + app->m_downloadServerHost + "/" + remote;
                if (!DownloadUrlToFile(url.c_str(), local, kPdaListLimit))
                    DebugLog("[UI_LOGIN] %s not fetched", kPdaListName);
            }
        }
    }
    // Creates the folder when the flag is off and the branch above did not. The three downloads
    // that follow run whatever the device count is, and their outcome does not change the returned
    // value.
    if (!localFolder.empty() && !isFileExist(localFolder.c_str())) plat::CreateDirectory(localFolder.c_str());
    DownloadVersionInfoFile();
    DownloadCameraPathFile();
    DownloadOilPathFile();
    return devices;
}

// ---- creator ----

void ShowLoginScreen() {
    // A second call finds the existing screen and opens it again. If memory runs out the pointer
    // stays null and nothing is shown.
    if (!g_login) g_login = new (std::nothrow) UI_LOGIN();
    if (!g_login) return;
    UI_LOGIN* screen = g_login;
    screen->Open(nullptr);
    // Opening runs the screen's own code, which may end in its destruction, so it is shown only
    // while it is still registered as live.
    if (UI_IsLiveView(screen)) screen->Show(nullptr);
}

void CloseLoginScreen() {
    UI_LOGIN* screen = g_login;
    if (!screen) return;
    // Cleared before the closing starts, so a nested call finds no screen and returns, and
    // GetLoginScreen does not hand out one that is going away.
    g_login = nullptr;
    screen->Close();
    // Close may already have destroyed the screen; the test prevents a second destruction.
    if (UI_IsLiveView(screen)) UI_DestroyView(screen);
    InvalidateScreen(nullptr);
    UpdateScreen();
}

UI_LOGIN* GetLoginScreen() { return g_login; }
