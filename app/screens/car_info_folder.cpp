// The vehicle information screen's download folder: the folder choice, and the check
// of the folder before each step on the card. The folder is always one of a fixed
// disk, judged where it really lies: a card or a network folder may go away, and the
// card's format would erase a download kept on the card.
#include <cstring>
#include <string>

#include "app/dialogs/message_box.h"
#include "app/screens/car_info.h"
#include "app/state/app_data.h"
#include "app/state/app_log.h"
#include "app/state/registry_settings.h"
#include "base/debug_log.h"
#include "base/registry.h"
#include "base/text_bounds.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui/folder_picker.h"
#include "platform/volumes.h"
#include "skin/screen_buffer.h"
#include "skin/view_registry.h"
#include "transfer/path_check.h"

namespace {

const char kCaption[] = "톨리베인";
const char kFolderTitle[] = "복사할 디렉토리를 선택하세요";
const char kFixedDiskOnly[] =
    "하드디스크에만 다운로드 위치를 지정할 수 있습니다.\n\n다운로드 위치를 다시 선택해 주시기 바랍니다.";
const char kNameNotCarried[] =
    "이름에 \\ : * ? \" < > | 문자나 제어 문자가 있는\n폴더는 사용할 수 없습니다.\n\n"
    "다운로드 위치를 다시 선택해 주시기 바랍니다.";

// The host path that the program's form of `chosenHost` names again: a name that
// holds '\' reads back as another folder ("/maps\2024" as "/maps/2024"), one with
// ':', '*', '?' or a control character does not read back at all.
bool CarriedBack(const std::string& chosenHost, const std::string& chosen) {
    std::string back, host = chosenHost;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    return plat::ToHostPath(chosen.c_str(), &back) && back == host;
}

}  // namespace

int DLG_CAR_INFO::SelectDownloadFolder() {
    CAppData* app = GetAppData();
    plat::ui::FolderPicker* picker = plat::ui::GetFolderPicker();
    std::string start, chosenHost;
    plat::ToHostPath(app->m_downloadPath, &start);
    if (!picker || !picker->PickFolder(GetMainWnd(), kFolderTitle, start, &chosenHost)) return 1;
    UI_ViewCallScope self(this);
    std::string chosen;
    if (!plat::ToWindowsPath(chosenHost, &chosen)) chosen.clear();
    if (chosenHost.empty() || chosen != app->m_downloadPath) {
        // Only a folder of a fixed disk: a card or a network folder may go away. A
        // network file system may be mounted anywhere below a fixed drive, so the
        // folder's own file system decides.
        if (chosen.size() < 3 || plat::GetFolderDriveType(chosen.c_str()) != plat::kDriveFixed) {
            ShowMessageBox(kFixedDiskOnly, kCaption, 16);
            return 0;
        }
        // Every file of the run is reached through the program's form of the folder:
        // a name that form cannot carry back would fail every download, or name
        // another folder.
        if (!CarriedBack(chosenHost, chosen)) {
            LogBoth("DLG_CAR_INFO: the chosen folder's name cannot be carried: %s", PrintablePath(chosenHost).c_str());
            ShowMessageBox(kNameNotCarried, kCaption, 16);
            return 0;
        }
        std::string root = chosen;
        if (!root.empty() && root.back() == '\\') root.pop_back();
        if (root.size() >= sizeof app->m_downloadPath) {
            LogBoth("DLG_CAR_INFO: the chosen folder is too long (%d bytes)", (int)root.size());
            ShowMessageBox(kDownloadFolderTooLong, kCaption, 16);
            return 0;
        }
        memset(app->m_downloadPath, 0, sizeof app->m_downloadPath);
        CopyUtf8Field(app->m_downloadPath, root.c_str());
        DebugLog("%s[%d]", app->m_downloadPath, 3304);
        np_Vantrel::CRegistry reg;
        if (reg.Create(plat::kHkeyCurrentUser, kSettingsKey)) {
            reg.WriteString("DOWNLOAD_PATH", chosen.c_str());
            reg.Close();
        }
    }
    if (self.Alive() && IsOpen() && GetCarInfoScreen() == this) CheckLatestVersion();
    return 1;
}

bool DLG_CAR_INFO::DownloadFolderFitsCardStep() {
    // The folder saved earlier, or one of a fixed drive reached through a link, may lie
    // on the card: its format would erase the run's own download.
    const char* root = GetAppData()->m_downloadPath;
    if (root[0] && plat::GetFolderDriveType(root) == plat::kDriveFixed) return true;
    LogBoth("DLG_CAR_INFO: the download folder %s is not on a fixed disk: the card is left as it is", root);
    Box(kFixedDiskOnly, kCaption, 16, true);
    if (Stopped()) return false;
    // The user chooses another folder and starts again.
    ReturnToReady();
    return false;
}
