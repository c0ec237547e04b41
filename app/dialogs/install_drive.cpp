#include "app/dialogs/install_drive.h"

#include <cstring>

#include "app/dialogs/message_box.h"
#include "app/dialogs/select_device.h"
#include "app/state/app_data.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"

const char* const kInstallPathCaption = "경로설정";
const char* const kChooseRemovableDriveText = "메모리카드가 꽂혀 있는 이동식 드라이브를 선택하여 주시기 바랍니다.";
const char* const kNoCardInInstallDriveText =
    "설치 드라이브에 메모리카드가 없거나 사용할 수 없습니다.\n\n메모리카드가 꽂혀 있는 드라이브를 선택하십시오.";

namespace {
constexpr int kChosenRootLimit = 256;
}  // namespace

int ChooseInstallDrive(char* out, int size) {
    for (;;) {
        char choice[16] = {};
        if (SelectDriveDialog(choice, sizeof choice) != 1) return 0;
        if (!CheckInstallTarget(choice, 0)) continue;   // the dialog again
        if (out && size > 0) {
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

// The program never sets a device of the PC type, so the memory-card check is the
// one that applies.
int CheckInstallTarget(const char* path, int withProgramFile) { return CheckInstallPath(path, withProgramFile); }

int CheckInstallPath(const char* path, int) {
    if (!path || !path[0]) {
        RedrawAll();
        return 0;
    }
    if (!GetAppData()->m_allDrives && !IsRemovableDrive(path)) {
        RedrawAll();
        ShowMessageBox(kChooseRemovableDriveText, kInstallPathCaption, 0);
        return 0;
    }
    if (plat::FileExists(path)) return 1;
    const DWORD error = plat::GetLastError();
    LogPrint("[CheckInstallPath][ERR] FileCheck %s [%d]", path, (int)error);
    DebugLog("[CheckInstallPath][ERR] FileCheck %s [%d]", path, (int)error);
    if (error == plat::kErrAlreadyExists) return 1;
    ShowMessageBox(kNoCardInInstallDriveText, kInstallPathCaption, 0);
    return 0;
}
