/*
 * Turns tray clicks, arriving drives and newer launchers' messages into starting an updater or
 * ending the loop. OnInitDialog sets two timers and a listener. The timers carry a raw pointer to
 * the object, so the destructor kills them; the listener's work is posted to the UI and goes
 * through self_ instead. An arrived drive passes from PollDrives through SendMessage to
 * OnDriveAdded, which reaches StartBesideLauncher only for a supported model.
 */
#include "tray/tray_app_dlg.h"

#include "platform/paths.h"
#include "tray/about_dlg.h"
#include "tray/launcher_log.h"
#include "tray/launcher_rules.h"
#include "tray/tray_icon_image.h"

namespace tray {

CTollivane_TrayAppDlg::CTollivane_TrayAppDlg(plat::ui::Ui* ui, plat::ui::TrayIcons* tray, ProgramStarter* starter)
    : ui_(ui),
      starter_(starter),
      hasTrayIcons_(tray != nullptr),
      tray_(tray, IDR_TRAY),
      self_(std::make_shared<CTollivane_TrayAppDlg*>(this)) {}

// The listener stops before *self_ is cleared; work still queued on the UI then finds no object
// and does nothing.
CTollivane_TrayAppDlg::~CTollivane_TrayAppDlg() {
    listener_.stop();
    *self_ = nullptr;
    if (timer_ && ui_) ui_->KillTimer(0, timer_);
    if (embedTimer_ && ui_) ui_->KillTimer(0, embedTimer_);
    // The tray control takes the icon down as it goes.
}

BOOL CTollivane_TrayAppDlg::OnInitDialog() {
    // The about entry, behind a separator.
    systemMenu_.push_back(SystemMenuItem{0, ""});
    systemMenu_.push_back(SystemMenuItem{IDM_ABOUTBOX, kAboutMenuText});
    tray_.SetOwner(this, WM_TRAY_NOTIFY);
    // Without a notification area there is no icon; the drive watch works all the same.
    // A desktop takes an icon in a moment after it is added, or never.
    if (!tray_.SetIcon(&LoadTrayIcon(), "TollivaneDunmere"))
        SayNoTrayArea(hasTrayIcons_ ? "the icon cannot be added" : "no display");
    else if (ui_)
        embedTimer_ = ui_->SetCallbackTimer(kTrayEmbedWaitMs, OnEmbedTimer, this);

    // The result is dropped on purpose: PollDrives later compares against this same snapshot, so
    // this comes before the drive timer.
    plat::PollVolumeChanges(&volumes_, nullptr, nullptr);
    if (ui_) timer_ = ui_->SetCallbackTimer(kDrivePollMs, OnDriveTimer, this);

    // The callback captures a weak pointer and the Ui, never `this`, since posted work can run
    // after the object is gone. Post also keeps OnRegisteredMessage off the listener's thread.
    std::weak_ptr<CTollivane_TrayAppDlg*> weak = self_;
    plat::ui::Ui* ui = ui_;
    bool listening = listener_.start(kTrayMessageName, [weak, ui](uint32_t value) {
        if (!ui) return;
        ui->Post([weak, value] {
            auto self = weak.lock();
            if (self && *self) (*self)->OnRegisteredMessage(value);
        });
    });
    if (!listening) LauncherNotice("newer launchers cannot reach this one");
    return TRUE;
}

LRESULT CTollivane_TrayAppDlg::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(wParam, lParam);
    case WM_DRIVE_ADDED:
        return OnDriveAdded(wParam, lParam);
    case WM_CLOSE:
        OnTrayClose();
        return 0;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<UINT>(wParam & 0xFFFF));
        return 0;
    // Only acknowledged; new drives are found by polling.
    case WM_DEVICECHANGE:
        return TRUE;
    case WM_COMMAND:
        switch (static_cast<UINT>(wParam & 0xFFFF)) {
        case ID_TRAY_OPEN:
            OnTrayOpen();
            break;
        case ID_TRAY_CLOSE:
            OnTrayClose();
            break;
        case IDOK:
        case IDCANCEL:
        case IDCLOSE:
            OnOkCancel();  // Enter and Escape do not close the hidden object
            break;
        default:
            break;
        }
        return 0;
    default:
        return 0;
    }
}

// The mask clears the low four bits, so commands 0xNNN0 to 0xNNNF count as one, and IDM_ABOUTBOX
// must itself end in a zero hex digit to match.
void CTollivane_TrayAppDlg::OnSysCommand(UINT command) {
    // Other system commands have nothing to do on an object without a window.
    if ((command & 0xFFF0) == IDM_ABOUTBOX) CAboutDlg(ui_).DoModal();
}

void CTollivane_TrayAppDlg::OnRegisteredMessage(uint32_t value) {
    if (value == kTrayCloseValue) OnTrayClose();
}

// Only the double click is handled here; the tray control gets every other notification.
LRESULT CTollivane_TrayAppDlg::OnTrayNotify(WPARAM id, LPARAM message) {
    if (message == WM_LBUTTONDBLCLK) {
        OnTrayOpen();
        return 0;
    }
    return tray_.OnTrayNotification(id, message);
}

void CTollivane_TrayAppDlg::StartBesideLauncher(const char* name) {
    std::string self, path;
    if (!plat::GetModuleFileName(&self) || !ProgramBesideModule(self, name, &path)) {
        // Cutting the path would start some other program: start none.
        LauncherNotice("no path for %s beside the launcher", name);
        return;
    }
    if (starter_ && !starter_->Start(path)) LauncherNotice("%s did not start", name);
}

void CTollivane_TrayAppDlg::SayNoTrayArea(const char* why) {
    if (saidNoTrayArea_) return;
    saidNoTrayArea_ = true;
    LauncherNotice("no notification area (%s): going on without an icon; inserted cards still start the updater",
                   why);
}

void CTollivane_TrayAppDlg::OnTrayOpen() {
    std::string self;
    if (!plat::GetModuleFileName(&self)) return;
    size_t slash = self.rfind('\\');
    // Only the file name is judged, so a folder called "Dunmere" does not choose the updater.
    StartBesideLauncher(EditionUpdaterName(slash == std::string::npos ? self : self.substr(slash + 1)));
}

LRESULT CTollivane_TrayAppDlg::OnDriveAdded(WPARAM letter, LPARAM event) {
    if (event != SHCNE_DRIVEADD) return 0;
    // Upper-case letters only, which also makes the cast to char below lossless. 'E' gives
    // "E:\swversion\swversion.info".
    if (letter < 'A' || letter > 'Z') return 0;
    std::string file = std::string(1, static_cast<char>(letter)) + ":\\" + kCardVersionFile;
    std::string line;
    if (!ReadCardFirstLine(file, &line)) return 0;
    // A card of a supported model always starts this updater, whatever the launcher's name.
    if (IsSupportedModelLine(line)) StartBesideLauncher(kCardUpdaterName);
    return 0;
}

void CTollivane_TrayAppDlg::OnTrayClose() {
    // A second close must not call Quit again. The headless loop ends on closed_, the windowed one
    // on Quit, whose IDCANCEL becomes exit code 0.
    if (closed_) return;
    closed_ = true;
    if (ui_) ui_->Quit(IDCANCEL);
}

void CTollivane_TrayAppDlg::PollDrives() {
    // Ahead of the early return below, so ended programs are collected on each tick, even when no
    // drive changed.
    if (starter_) starter_->Reap();
    std::vector<char> arrived;
    if (!plat::PollVolumeChanges(&volumes_, &arrived, nullptr)) return;
    for (char letter : arrived) {
        // Drives left in the list start nothing once the launcher is closed.
        if (closed_) break;
        SendMessage(WM_DRIVE_ADDED, static_cast<WPARAM>(letter), SHCNE_DRIVEADD);
    }
}

void CTollivane_TrayAppDlg::OnDriveTimer(void* context, unsigned) {
    static_cast<CTollivane_TrayAppDlg*>(context)->PollDrives();
}

void CTollivane_TrayAppDlg::OnEmbedTimer(void* context, unsigned id) {
    auto* self = static_cast<CTollivane_TrayAppDlg*>(context);
    // Killed on its first tick so the check runs once; the zeroed id keeps the destructor from
    // killing it again.
    if (self->ui_) self->ui_->KillTimer(0, id);
    self->embedTimer_ = 0;
    if (!self->tray_.embedded()) self->SayNoTrayArea("the desktop shows no tray icons");
}

}  // namespace tray
