/*
 * Asks for the place the update is copied to and checks it before it is accepted.
 * ChooseInstallDrive loops between a picker and CheckInstallTarget until a choice passes or the
 * user cancels; CheckInstallTarget hands the path to the PC or the memory-card check by the
 * current device type. CheckDownloadFolder stands outside that loop and keeps the accepted
 * warnings in three flags that last for the run.
 */
#include "app/dialogs/install_drive.h"

#include <cstring>
#include <string>

#include "app/dialogs/message_box.h"
#include "app/dialogs/select_device.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/ui/folder_picker.h"
#include "skin/screen_buffer.h"

const char* const kInstallPathCaption = "경로설정";
const char* const kChooseRemovableDriveText = "메모리카드가 꽂혀 있는 이동식 드라이브를 선택하여 주시기 바랍니다.";
const char* const kNoCardInInstallDriveText =
    "설치 드라이브에 메모리카드가 없거나 사용할 수 없습니다.\n\n메모리카드가 꽂혀 있는 드라이브를 선택하십시오.";

const char* const kPickInstallFolderTitle = "다운로드 경로를 설정해 주십시오.";
const char* const kSetDownloadFolderText = "다운로드 경로를 설정하여 주시기 바랍니다.";
const char* const kRemovableDownloadQuestion =
    "다운로드를 위하여 이동식 드라이브 경로는 권장하지 않습니다.\n\n계속하시겠습니까?";
const char* const kNetworkDownloadQuestion =
    "다운로드를 위하여 네트워크 드라이브 경로는 권장하지 않습니다.\n\n계속하시겠습니까?";
const char* const kRootDownloadQuestion = "다운로드를 위하여 최상위 디렉토리는 권장하지 않습니다.\n\n계속하시겠습니까?";
const char* const kUnusableDownloadText =
    "다운로드를 받을 수 없는 경로입니다.\n\n다른 경로를 설정 후 재시도 하시길 바랍니다.";

namespace {
constexpr int kChosenRootLimit = 256;
constexpr UINT kYesNo = 4;
constexpr int kAnswerNo = 7;

// The desktop's folder picker, opened in the folder of `start`: 1 with the chosen
// folder in `out`, 0 when it was cancelled (or there is no picker).
int PickInstallFolder(const char* start, char* out, size_t size) {
    plat::ui::FolderPicker* picker = plat::ui::GetFolderPicker();
    std::string startHost, chosenHost, chosen;
    // A start folder that cannot be converted only costs the starting point: the picker is then
    // given an empty one.
    if (start && start[0] && !plat::ToHostPath(start, &startHost)) startHost.clear();
    if (!picker || !picker->PickFolder(GetMainWnd(), kPickInstallFolderTitle, startHost, &chosenHost)) return 0;
    // A picked folder without a Windows form still counts as chosen, but as an empty path; the PC
    // check then tries the registered folder.
    if (!plat::ToWindowsPath(chosenHost, &chosen)) chosen.clear();
    CopyUtf8Bounded(out, chosen.c_str(), size - 1);
    return 1;
}

// The questions of CheckDownloadFolder answered Yes in this run.
bool g_removableAccepted = false, g_networkAccepted = false, g_rootAccepted = false;

// A No stores nothing, so the same question returns at the next check.
bool AskOnce(bool* accepted, const char* question) {
    if (*accepted) return true;
    if (ShowMessageBox(question, kInstallPathCaption, kYesNo) == kAnswerNo) return false;
    *accepted = true;
    return true;
}
}  // namespace

int ChooseInstallDrive(char* out, int size) {
    // Read once, so that each retry opens the same kind of picker.
    const bool pc = IsPcDeviceType(-1);
    for (;;) {
        char choice[260] = {};
        if (pc) {
            // strnlen keeps the read inside the caller's buffer even when it holds no terminator.
            // The buffer is written only on success, so a retry starts from the same folder.
            const std::string current = out && size > 0 ? std::string(out, strnlen(out, (size_t)size)) : "";
            if (!PickInstallFolder(current.c_str(), choice, sizeof choice)) return 0;
        } else if (SelectDriveDialog(choice, 16) != 1) {
            return 0;
        }
        // The check gets the buffer itself, not a copy: the PC variant may put the registered
        // folder there, and that folder is what reaches the caller.
        if (!CheckInstallTarget(choice, sizeof choice, 0)) continue;   // ask again
        if (out && size > 0) {
            // The limit leaves out the terminator: a size of 260 gives 256, a size of 100 gives
            // 99.
            const int limit = size - 1 < kChosenRootLimit ? size - 1 : kChosenRootLimit;
            CopyUtf8Bounded(out, choice, static_cast<size_t>(limit));
        }
        return 1;
    }
}

int SelectDriveDialog(char* out, int size) {
    CSelectDevice dialog;
    if (dialog.DoModal() != plat::ui::kIdOk) return 2;
    if (out && size > 0) CopyUtf8Bounded(out, dialog.GetChosenRoot(), static_cast<size_t>(size - 1));
    return 1;
}

int CheckInstallTarget(const char* path, int withProgramFile) {
    // The PC check may overwrite its path, so it works on a copy here and the caller learns only
    // the verdict. Null is passed on as null to reach the checks' own null branches.
    char copy[260] = {};
    if (path) CopyUtf8Bounded(copy, path, sizeof copy - 1);
    return CheckInstallTarget(path ? copy : nullptr, sizeof copy, withProgramFile);
}

int CheckInstallTarget(char* path, size_t size, int withProgramFile) {
    if (IsPcDeviceType(-1)) return CheckInstallPathPC(path, size, withProgramFile);
    return CheckInstallPath(path, withProgramFile);
}

int CheckInstallPath(const char* path, int) {
    if (!path || !path[0]) {
        RedrawAll();
        return 0;
    }
    // The all-drives setting lifts only the removable-drive rule; the path must still pass the
    // existence check below.
    if (!GetAppData()->m_allDrives && !IsRemovableDrive(path)) {
        RedrawAll();
        ShowMessageBox(kChooseRemovableDriveText, kInstallPathCaption, 0);
        return 0;
    }
    if (plat::FileExists(path)) return 1;
    // Taken right after the failed check, before logging can change the last error.
    const DWORD error = plat::GetLastError();
    LogPrint("[CheckInstallPath][ERR] FileCheck %s [%d]", path, (int)error);
    DebugLog("[CheckInstallPath][ERR] FileCheck %s [%d]", path, (int)error);
    if (error == plat::kErrAlreadyExists) return 1;
    ShowMessageBox(kNoCardInInstallDriveText, kInstallPathCaption, 0);
    return 0;
}

int CheckDownloadFolder(const char* path) {
    if (!path || !path[0]) {
        ShowMessageBox(kSetDownloadFolderText, kInstallPathCaption, 0);
        return 0;
    }
    // A No to one question ends the check before a folder is made. One path can raise several
    // questions: a network root asks about the network first, then about the root.
    if (IsRemovableDrive(path) && !AskOnce(&g_removableAccepted, kRemovableDownloadQuestion)) return 0;
    if (IsNetworkDrive(path) && !AskOnce(&g_networkAccepted, kNetworkDownloadQuestion)) return 0;
    // "D:" and "D:\" have 2 and 3 characters and count as roots; "D:\a" has 4 and does not.
    if (strlen(path) <= 3 && !AskOnce(&g_rootAccepted, kRootDownloadQuestion)) return 0;
    const std::string tree = std::string(path) + "\\";
    // The result is not looked at: the existence check after it decides, so a folder that was
    // already there passes too.
    CreateDirectoryTree(tree.c_str());
    if (plat::FileExists(path)) return 1;
    ShowMessageBox(kUnusableDownloadText, kInstallPathCaption, 0);
    return 0;
}

void ResetDownloadFolderQuestionsForTesting() { g_removableAccepted = g_networkAccepted = g_rootAccepted = false; }
