#pragma once
// UI_LOGIN (id 102): the sign-in screen of the web account. A user id and a password
// in two native edit boxes, the options to keep the id, the password and to sign in
// by itself, links to the web site's membership pages, and a strip that rotates
// through up to two notices of the web site. It also holds the request for the
// devices registered to the account. Signing in closes the screen. The program
// carries it; no screen of the updater opens it. UI thread.
#include <cstdint>
#include <memory>
#include <string>

#include "base/item_array.h"
#include "platform/ui/edit_box.h"
#include "skin/ui_container.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"

// Control ids.
constexpr int kLoginButton = 1000;
constexpr int kLoginFindIdLink = 1001;
constexpr int kLoginJoinLink = 1002;
constexpr int kLoginIdEdit = 1020;
constexpr int kLoginPasswordEdit = 1021;
constexpr int kLoginSaveId = 1400;
constexpr int kLoginSavePassword = 1401;
constexpr int kLoginAutoSignIn = 1402;
constexpr int kLoginNoticeButton = 1403;
constexpr int kLoginCloseButton = 0;
constexpr int kLoginMinimiseButton = 522;
constexpr int kLoginFieldLength = 20;   // characters of the id and the password
constexpr int kLoginAutoSignInTicks = 3;
constexpr int kLoginNoticeSeconds = 10;
// Notices kept from an answer; devices taken from one.
constexpr int kLoginNoticeCount = 2;
constexpr int kLoginMaxDevices = 300;

extern const char* const kNoticePagePath;   // "/00_admin/420_Power/Quillmarsh_NoticeList.asp"
extern const char* const kDevicePagePath;   // "/00_admin/420_Power/Quillmarsh_MarbeckUserPossessionDeviceList.asp"
extern const char* const kFindIdPagePath;   // "/07_membership/id_find.asp"
extern const char* const kJoinPagePath;     // "/07_membership/membership_step1.asp"

struct NOTICE_ITEM {
    char title[1024];
    char link[1024];
};

// The screen's rectangles for the 900 x 600 window.
struct LOGIN_LAYOUT {
    RECT picturePanel;
    RECT idLabel, passwordLabel;
    RECT idFrame, passwordFrame;   // the white frames; the boxes lie 2 pixels inside
    RECT loginButton;
    RECT options[3];
    RECT joinLink, findIdLink;
    RECT noticeButton;
    RECT sentence;
};
void LayoutLoginScreen(LOGIN_LAYOUT* out);

class UI_LOGIN : public UI_VW {
public:
    UI_LOGIN();
    ~UI_LOGIN() override;

    int OnCreate() override;
    void OnLayout() override;
    void OnClose() override;
    void OnPaint() override;
    int OnCommand(int id, int code, void* param) override;
    void OnTimer() override;
    int OnLButtonDown(int x, int y, int flags) override;
    int OnLButtonUp(int x, int y, int flags) override;
    int OnKeyDown(int key) override;
    int OnKeyUp(int key) override;
    void ReleaseImages();

    // The notices of the web site: 0, or kWebErrorAnswer / kWebNoAnswer.
    int LoadNotices();
    // The devices of the account typed in: the device count, 0 when the id or the
    // password is empty or too long (nothing is sent), or the codes above.
    int RequestDeviceList();
    // The Device0, Device1, ... blocks of an answer, at most `count`: the notices up
    // to the first one missing, the devices of every block there (a missing one is
    // skipped).
    void ParseNotices(const std::string& answer, int count);
    int ParseDevices(const std::string& answer, int count);
    void ShowCurrentNotice();

    const LOGIN_LAYOUT& Layout() const { return m_layout; }
    plat::ui::EditBox* IdEdit() { return m_idEdit.get(); }
    plat::ui::EditBox* PasswordEdit() { return m_passwordEdit.get(); }
    int GetNoticeCount() const { return m_notices.getCount(); }
    const NOTICE_ITEM* GetNotice(int i) const { return static_cast<const NOTICE_ITEM*>(m_notices.getAt(i)); }
    int GetNoticeIndex() const { return m_noticeIndex; }
    int GetCountdown() const { return m_countdown; }
    bool IsSignInRequested() const { return m_signInRequest != 0; }
    UICC& MainButtons() { return m_main; }
    UICC& WindowButtons() { return m_window; }
    UICC& Option(int i) { return m_options[i]; }
    bool IsOptionChecked(int id) const;
    bool IsOptionEnabled(int id) const;

private:
    enum Image { kTitle, kBullet, kNoticePicture, kLoginPicture, kPanel, kCloseIcon, kMinimiseIcon, kImageCount };

    void LayoutOptions();
    void ApplySavedOptions();
    void MakeEditBoxes();
    UICC* OptionContainer(int id);
    void SetOption(int id, int mask, bool on);
    void OpenPage(const char* path);
    void PressLogin(bool down);
    // At sign-in: the id, the password (in the keyring) and the automatic sign-in as
    // the options ask, written to the settings.
    void KeepSignInChoices();

    CItemPtrArray m_notices;
    int m_noticeIndex = 0;
    int m_tickStamp = 0;
    std::unique_ptr<plat::ui::EditBox> m_idEdit;
    std::unique_ptr<plat::ui::EditBox> m_passwordEdit;
    XBMP m_images[kImageCount];
    XBMP m_check;
    UICC m_main;
    UICC m_window;
    UICC m_options[3];
    LOGIN_LAYOUT m_layout{};
    int m_signInRequest = 0;
    int m_countdown = 0;
};

// Makes the screen once, opens and shows it.
void ShowLoginScreen();
// Closes and deletes the screen and repaints the window.
void CloseLoginScreen();
UI_LOGIN* GetLoginScreen();

// The step of the three older info downloads: with a downloader, "%s\%s" of the local
// folder and the file name into outPath (when given, outSize bytes) and 1; without
// one 0. It transfers nothing.
int PrepareDownloadPath(const char* localFolder, int (*downloader)(const char* url, const char* file, uint64_t maxBytes),
                        const char* serverFolder, const char* fileName, char* outPath, size_t outSize);
// Stores the four values and returns the rectangle.
RECT* SetRectValues(RECT* rect, int left, int top, int right, int bottom);
