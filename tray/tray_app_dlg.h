#pragma once
// The launcher's hidden main object: never shown, it keeps the tray icon, watches
// for drives that are added and starts the updater. Its handlers are reached through
// SendMessage with the message numbers of tray_messages.h.
#include <memory>
#include <string>
#include <vector>

#include "platform/named_objects.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui.h"
#include "platform/volumes.h"
#include "tray/program_starter.h"
#include "tray/tray_ctrl.h"

namespace tray {

// How often the volume table (or the mounts) is looked at for new drives.
constexpr unsigned kDrivePollMs = 500;
// The time the desktop has to take the icon in before the launcher says that there is
// no notification area.
constexpr unsigned kTrayEmbedWaitMs = 3000;

class CTollivane_TrayAppDlg : public CTrayOwner {
public:
    // `tray` may be null (no icon); `starter` starts the updater.
    CTollivane_TrayAppDlg(plat::ui::Ui* ui, plat::ui::TrayIcons* tray, ProgramStarter* starter);
    ~CTollivane_TrayAppDlg();
    CTollivane_TrayAppDlg(const CTollivane_TrayAppDlg&) = delete;
    CTollivane_TrayAppDlg& operator=(const CTollivane_TrayAppDlg&) = delete;

    // Puts up the icon, takes the drives present now (they are not announced), starts
    // the drive watch and, last, listens for newer launchers.
    BOOL OnInitDialog();
    // True once the object was closed (menu "Close", WM_CLOSE, or a newer launcher).
    bool IsClosed() const { return closed_; }

    // The handler table.
    LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // A message under the launchers' name: 1 closes this one.
    void OnRegisteredMessage(uint32_t value);
    // One look at the volumes: each drive that arrived goes to WM_DRIVE_ADDED.
    void PollDrives();

    CTrayCtrl& trayCtrl() { return tray_; }
    // The hidden object's system menu: what it added (id 0 is a separator).
    struct SystemMenuItem {
        UINT id;
        std::string text;
    };
    const std::vector<SystemMenuItem>& systemMenu() const { return systemMenu_; }

private:
    LRESULT OnTrayNotify(WPARAM id, LPARAM message);
    LRESULT OnDriveAdded(WPARAM letter, LPARAM event);
    void OnTrayOpen();
    void OnTrayClose();
    void OnOkCancel() {}
    void OnSysCommand(UINT command);
    void StartBesideLauncher(const char* name);
    // Once: the launcher goes on without an icon (the drive watch works all the same).
    void SayNoTrayArea(const char* why);
    static void OnDriveTimer(void* context, unsigned id);
    static void OnEmbedTimer(void* context, unsigned id);

    plat::ui::Ui* ui_;
    ProgramStarter* starter_;
    bool hasTrayIcons_;
    CTrayCtrl tray_;
    plat::VolumeSnapshot volumes_;
    unsigned timer_ = 0;
    unsigned embedTimer_ = 0;
    bool saidNoTrayArea_ = false;
    plat::MessageListener listener_;
    bool closed_ = false;
    std::vector<SystemMenuItem> systemMenu_;
    // Work posted from the listener's thread checks this before touching the object.
    std::shared_ptr<CTollivane_TrayAppDlg*> self_;
};

}  // namespace tray
