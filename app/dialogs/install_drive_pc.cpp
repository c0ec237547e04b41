// The install target of a PC-type device: the folder of the maker's PC program.
#include <cstring>
#include <string>

#include "app/dialogs/install_drive.h"
#include "app/dialogs/message_box.h"
#include "app/window/main_window.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/registry.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"

const char* const kChooseMakerFolderText = "마벡이 설치된 경로를 선택하여 주시기 바랍니다.";
const char* const kNotOnRemovableText = "이동식 장치에는 설치 할 수 없습니다";

namespace {
constexpr const char* kInstallerComponentKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components"
    "\\8A3C5E71D20B4F96A8E13C7D05B2E694";
constexpr const char* kInstallerComponentValue = "3B81C6D07A5E429FB0C3E8D16F27A954";
// Buffers add one byte to this for the terminator.
constexpr size_t kRegisteredPathLimit = 480;

// Replaces the path with the registered folder when there is one.
void TakeMakerFolder(char* path, size_t size) {
    // Without a registration the path stays as it was, so callers must test it again afterwards.
    char found[kRegisteredPathLimit + 1] = {};
    if (FindMakerProgramFolder(found, sizeof found)) CopyUtf8Bounded(path, found, size - 1);
}
}  // namespace

// Opens the installer key, reads the registered file path and reduces it to its folder. The output
// is emptied first, so a failure leaves an empty string in a valid buffer.
int FindMakerProgramFolder(char* out, size_t size) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    np_Vantrel::CRegistry reg;
    if (!reg.Open(plat::kHkeyLocalMachine, kInstallerComponentKey)) return 0;
    char value[kRegisteredPathLimit + 1] = {};
    const int read = reg.ReadString(kInstallerComponentValue, value, sizeof value);
    reg.Close();
    if (!read || !value[0]) return 0;
    // The installer writes "C?\..." for a path on a drive.
    if (char* mark = strchr(value, '?')) *mark = ':';
    // "C:\Nav\run.exe" becomes "C:\Nav\". A value without a backslash names no folder and is
    // refused.
    char* cut = strrchr(value, '\\');
    if (!cut) return 0;
    cut[1] = 0;   // the program's folder, its separator kept
    // A folder that does not fit with its terminator is refused, not cut: 260 characters fail in a
    // buffer of 260.
    if (strlen(value) >= size) return 0;
    memcpy(out, value, strlen(value) + 1);
    return 1;
}

int CheckInstallPathPC(char* path, size_t size, int) {
    if (!path || size == 0) {
        RedrawAll();
        return 0;
    }
    // The registered folder stands in for an empty path; the user is asked for one only when
    // nothing was registered.
    if (!path[0]) {
        TakeMakerFolder(path, size);
        if (!path[0]) {
            RedrawAll();
            ShowMessageBox(kChooseMakerFolderText, kInstallPathCaption, 0);
            return 0;
        }
        return plat::FileExists(path) ? 1 : 0;
    }
    if (!plat::FileExists(path) || IsRemovableDrive(path)) {
        TakeMakerFolder(path, size);
        // Tested again because the path may be unchanged, with nothing registered, or the
        // registered folder may itself lie on a removable drive. A path that is merely missing
        // goes on to the check below.
        if (IsRemovableDrive(path)) {
            RedrawAll();
            ShowMessageBox(kNotOnRemovableText, kInstallPathCaption, 0);
            return 0;
        }
    }
    if (plat::FileExists(path)) return 1;
    // Saved before the log calls, which could replace it.
    const DWORD error = plat::GetLastError();
    LogPrint("[CheckInstallPathPC][ERR] FileCheck2 %s [%d]", path, (int)error);
    DebugLog("[CheckInstallPathPC][ERR] FileCheck2 %s [%d]", path, (int)error);
    if (error == plat::kErrAlreadyExists) return 1;
    ShowMessageBox(kChooseMakerFolderText, kInstallPathCaption, 0);
    return 0;
}
