/*
 * Reads and writes the small INI-style files and registry values that tie the program to its
 * folders, servers and device. The Download functions only work out a path and store it;
 * GetCameraPathName, GetOilPathName and LoadVersionTitles read the file behind that path later and
 * return 0 when it is not there, so the matching Download call has to come first.
 * LoadTestServerSettings and WriteRunInfo stand on their own, and LoadNameListFile appends
 * existing files to the shared m_nameList. Most results land in the application data.
 */
#include "app/state/legacy_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/registry.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui/ui.h"
#include "transfer/path_check.h"

namespace {

constexpr unsigned kTopmostBox = 0x40000;
constexpr size_t kIniValue = 1024;
constexpr size_t kFolderText = 259;
bool g_firstRun = false;

void ShowTopmost(const char* text, const char* caption) {
    // Without a user interface the message is dropped and the caller carries on.
    if (plat::ui::Ui* ui = plat::ui::GetUi()) ui->MessageBox(0, text, caption, plat::ui::kMbOk | kTopmostBox);
}

// One value of the test-server file into a field, shown in its box; false when absent.
bool TakeFolder(const char* key, const char* file, char* field, size_t fieldSize, const char* caption) {
    char value[kIniValue];
    // The value is read through a 260-byte limit although the buffer is larger: 259 bytes of
    // folder text and the terminator.
    if (!ReadIniText("TEST_SVR_DIR", key, file, value, kFolderText + 1)) return false;
    CopyUtf8Bounded(field, value, fieldSize - 1);
    ShowTopmost(field, caption);
    return true;
}

// The program's own Windows path cut into folder and file name.
bool ProgramFolderAndName(std::string* folder, std::string* name) {
    std::string self;
    if (!plat::GetModuleFileName(&self)) return false;
    const size_t slash = self.rfind('\\');
    // A path without a backslash, or with nothing after the last one, has no file name to give.
    // "C:\App\Run.exe" splits into "C:\App" and "Run.exe".
    if (slash == std::string::npos || slash + 1 >= self.size()) return false;
    *folder = self.substr(0, slash);
    *name = self.substr(slash + 1);
    return true;
}

// The older web-folder step names where the file is kept in the work folder's
// Download_info and fetches nothing: the file is used only when it is already there.
int NameWebInfoFile(const char* name, char* slot, size_t slotSize) {
    const std::string local = std::string(GetWorkPath(kLocalInfoFolder)) + "\\" + name;
    CopyUtf8Bounded(slot, local.c_str(), slotSize - 1);
    // Success means only that the path was named. Whether the file exists is tested by
    // SlotFileThere when it is read.
    return 1;
}

// The file behind a path slot, when it is set and there.
bool SlotFileThere(const char* slot) { return slot && slot[0] && isFileExist(slot); }

// The first of the keys that has a value in the section; false when none.
bool ReadFirst(const char* file, const char* section, const char* const* keys, int count, char* out, size_t size) {
    // The order of the keys is their priority, and null or empty keys are skipped, so callers can
    // pass optional names without checking them.
    for (int i = 0; i < count; ++i)
        if (keys[i] && keys[i][0] && ReadIniText(section, keys[i], file, out, size)) return true;
    return false;
}

}  // namespace

int LoadTestServerSettings() {
    CAppData* app = GetAppData();
    // Only this folder is emptied beforehand; the other two keep their present values when their
    // keys are absent.
    memset(app->m_testServerDir, 0, sizeof app->m_testServerDir);
    const std::string file = GetHomePath(kTestServerFile);
    if (file.empty() || !isFileExist(file.c_str())) return 0;
    TakeFolder("SVR_DIR", file.c_str(), app->m_testServerDir, sizeof app->m_testServerDir, "서버 디렉토리");
    TakeFolder("SVR_DIR_2", file.c_str(), app->m_webServerDir, sizeof app->m_webServerDir, "서버 디렉토리 2");
    TakeFolder("LIVE_DIR", file.c_str(), app->m_liveUpdateDir, sizeof app->m_liveUpdateDir, "LIVE UPDATE");

    char version[kIniValue];
    // Only the first character counts, so "1" and "10" both ask for the number file, while "0" or
    // a missing key does not.
    if (ReadIniText("INFO_VERSION", "VERSION", file.c_str(), version, sizeof version) && version[0] == '1') {
        const std::string numberFile = GetHomePath(kVersionNumberFile);
        const std::string text = "[VERSION]\nNO=" + std::to_string(app->m_setting.version) + "\n";
        // With a setting version of 12 the file holds "[VERSION]" and "NO=12". A failed write
        // returns 0, but the folders taken above stay in effect.
        if (numberFile.empty() || !plat::WriteFileAtomically(numberFile.c_str(), text.data(), text.size())) return 0;
        app->m_versionFileWritten = 1;
    }
    return 1;
}

int WriteRunInfo() {
    std::string folder, name;
    if (!ProgramFolderAndName(&folder, &name)) return 0;
    const int version = GetAppData()->m_programVersion;
    np_Vantrel::CRegistry reg;
    if (!reg.Create(plat::kHkeyLocalMachine, kRunInfoKey)) return 0;
    char previous[260];
    // Must be read before RUNPATH is written below; afterwards the value would be found on a first
    // run too.
    g_firstRun = !reg.ReadString("RUNPATH", previous, sizeof previous);
    // The writes stop at the first failure, so a later value is not stored when an earlier one
    // could not be.
    const bool stored = reg.WriteString("RUNPATH", folder.c_str()) && reg.WriteString("RUNFILE", name.c_str()) &&
                        reg.WriteDWORD("VER", static_cast<DWORD>(version));
    reg.Close();
    if (!stored) return 0;

    char infoPath[600];
    // kRunInfoFile is a format string that takes the program folder.
    snprintf(infoPath, sizeof infoPath, kRunInfoFile, folder.c_str());
    const std::string text =
        "[REGINFO]\nRUNPATH=" + folder + "\nRUNFILE=" + name + "\nVER=" + std::to_string(version) + "\n";
    if (!plat::WriteFileAtomically(infoPath, text.data(), text.size())) return 0;

    // What a replaced program leaves behind.
    const std::string leftover = folder + "\\~" + name;
    // For "Run.exe" this is "~Run.exe" in the same folder. The result of the deletion is not
    // checked, so a file that stays does not make the run info fail.
    if (isFileExist(leftover.c_str())) plat::DeleteFile(leftover.c_str());
    return 1;
}

// Stays false until WriteRunInfo has got as far as opening its registry key, so ask only after
// that call.
bool IsFirstRun() { return g_firstRun; }

int DownloadVersionInfoFile() {
    CAppData* app = GetAppData();
    char slot[260];
    const int named = NameWebInfoFile(kVersionInfoName, slot, sizeof slot);
    app->SetPathSlot(kVersionInfoSlot, slot);
    return named;
}

int DownloadCameraPathFile() {
    CAppData* app = GetAppData();
    return NameWebInfoFile(kCameraPathName, app->m_cameraPathFile, sizeof app->m_cameraPathFile);
}

int DownloadOilPathFile() {
    CAppData* app = GetAppData();
    return NameWebInfoFile(kOilPathName, app->m_oilPathFile, sizeof app->m_oilPathFile);
}

int GetCameraPathName(const char* key, const char* name, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    const char* file = GetAppData()->m_cameraPathFile;
    if (!SlotFileThere(file)) return 0;
    // The device's name wins over its key, and DEFAULT is reached only when neither has an entry.
    const char* const keys[] = {name, key, "DEFAULT"};
    if (ReadFirst(file, "CAMERA PATH", keys, 3, out, static_cast<size_t>(size))) return 1;
    // None listed: the name by the device's family.
    const int code = key ? atoi(key) : 0;
    const char* fallback = IsPcDeviceType(code) ? "CAMERA_JX.txt" : IsQzDeviceType(code) ? "CAMERA_QZ.txt"
                                                                                         : "CAMERA_Y9.txt";
    CopyUtf8Bounded(out, fallback, static_cast<size_t>(size) - 1);
    return 1;
}

int GetOilPathName(const char* key, const char* name, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    const char* file = GetAppData()->m_oilPathFile;
    if (!SlotFileThere(file)) return 0;
    char ext[kIniValue];
    const char* const device[] = {key, name};
    // A device listed under EXT DEVICE, by key or by name, gets no oil path: the result is 0 with
    // an empty name, even if OIL PATH has an entry for it.
    if (ReadFirst(file, "EXT DEVICE", device, 2, ext, sizeof ext)) return 0;
    const char* const keys[] = {name, key, "DEFAULT"};
    // Unlike the camera lookup there is no built-in name to fall back on, so nothing listed means
    // 0.
    return ReadFirst(file, "OIL PATH", keys, 3, out, static_cast<size_t>(size)) ? 1 : 0;
}

int LoadVersionTitles() {
    CAppData* app = GetAppData();
    const char* file = app->GetPathSlot(kVersionInfoSlot);
    if (!SlotFileThere(file)) return 0;
    // The device code text, then the device's model text, then "ETC".
    char code[33], model[257];
    // m_deviceTexts packs two texts in one buffer: the code at offset 0, up to 32 bytes, and the
    // model from offset 32, up to 256. The local sizes are those lengths plus a terminator.
    CopyUtf8Bounded(code, app->m_deviceTexts, sizeof code - 1);
    CopyUtf8Bounded(model, app->m_deviceTexts + 32, sizeof model - 1);
    const char* const titleKeys[] = {code, model, "ETC"};
    // The lookup has two steps: VER TITLE maps the device to the name of another section, and that
    // section holds the four titles. With "ABC=FOO" under VER TITLE, a device of code ABC takes
    // its titles from [FOO].
    char section[kIniValue];
    if (!ReadFirst(file, "VER TITLE", titleKeys, 3, section, sizeof section))
        snprintf(section, sizeof section, "%s", "MARBECK");
    static const char* const kFields[4] = {"Program", "Map", "Net", "Camera"};
    for (int i = 0; i < 4; ++i) {
        char value[kIniValue];
        // A title missing from the section leaves the text already in that slot.
        if (ReadIniText(section, kFields[i], file, value, sizeof value))
            CopyUtf8Bounded(app->m_versionTexts[i], value, sizeof app->m_versionTexts[i] - 1);
    }
    return 1;
}

int LoadNameListFile(const char* listPath, const char* folder) {
    if (!listPath || !folder) return 0;
    FILE* f = plat::OpenStream(listPath, "rb");
    if (!f) return 0;
    CItemPtrArray& list = GetAppData()->m_nameList;
    char line[1024];
    int count = 0;
    // The first line is the number of names to take. An empty file or a line that is not a number
    // gives 0, and then nothing is read.
    if (fgets(line, sizeof line, f)) count = atoi(line);
    int listed = 0;
    // Only names really added count towards the limit, so blank, refused or absent entries do not
    // use it up. With a count of 2, the lines "a.bin", blank and "b.bin" are all read.
    while (count > 0 && listed < count && fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0]) continue;
        // A name stays inside the folder.
        std::string name;
        if (CheckListPath(line, &name) != kPathOk) {
            DebugLog("name list: %s refused (%s)", line, PathCheckReason(CheckListPath(line, &name)));
            continue;
        }
        FILE_LIST_ITEM item;
        memset(&item, 0, sizeof item);
        // A folder too long for the field would be cut and point elsewhere, so a copy shorter than
        // the original skips the entry.
        if (CopyUtf8Bounded(item.localPath, folder, sizeof item.localPath - 1) != strlen(folder)) continue;
        if (JoinPath(item.localPath, name.c_str()) < 0) continue;
        // The list takes only files that are on disk now.
        if (isFileExist(item.localPath) && list.add(&item)) ++listed;
    }
    fclose(f);
    return count > 0 && list.getCount() > 0 ? 1 : 0;
}
