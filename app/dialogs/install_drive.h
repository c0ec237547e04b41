#pragma once
// The card drive the update is copied to (the install root of the settings block):
// its check, and the dialog that asks for it until a usable drive is chosen or the
// user leaves the dialog. UI thread.
#include <cstddef>

extern const char* const kInstallPathCaption;        // "경로설정"
extern const char* const kChooseRemovableDriveText;  // "메모리카드가 꽂혀 있는 이동식 드라이브를 선택하여 주시기 바랍니다."
extern const char* const kNoCardInInstallDriveText;  // "설치 드라이브에 메모리카드가 없거나 사용할 수 없습니다.\n\n..."

extern const char* const kChooseMakerFolderText;    // "마벡이 설치된 경로를 선택하여 주시기 바랍니다."
extern const char* const kNotOnRemovableText;       // "이동식 장치에는 설치 할 수 없습니다"
extern const char* const kPickInstallFolderTitle;   // "다운로드 경로를 설정해 주십시오."
extern const char* const kSetDownloadFolderText;    // "다운로드 경로를 설정하여 주시기 바랍니다."
extern const char* const kRemovableDownloadQuestion;  // "다운로드를 위하여 이동식 드라이브 경로는 ..."
extern const char* const kNetworkDownloadQuestion;    // "다운로드를 위하여 네트워크 드라이브 경로는 ..."
extern const char* const kRootDownloadQuestion;       // "다운로드를 위하여 최상위 디렉토리는 ..."
extern const char* const kUnusableDownloadText;       // "다운로드를 받을 수 없는 경로입니다.\n\n..."

// Shows the dialog until its choice passes CheckInstallTarget: 1 with the root in
// `out` (size bytes, at most 256 characters), 0 when the dialog ended without OK.
// For a current device of the PC type the desktop's folder picker asks instead,
// opened in the folder `out` holds.
int ChooseInstallDrive(char* out, int size);
// One run of the dialog: 1 with the chosen root in `out`, 2 when it ended otherwise.
int SelectDriveDialog(char* out, int size);
// 1 when `path` is a usable install target, else 0 (its message shown): the PC
// variant for a current device of the PC type, else the memory-card check. The second
// argument is 0 for every caller.
int CheckInstallTarget(const char* path, int withProgramFile);
// The same on a buffer of `size` bytes that the PC variant may fill with the folder
// it found.
int CheckInstallTarget(char* path, size_t size, int withProgramFile);
// The memory-card check: a path on a removable drive (any drive once the dialog's
// all-drives box was ticked) that exists. 1 usable, 0 not (messages shown).
int CheckInstallPath(const char* path, int withProgramFile);
// The PC variant: the target is the maker's PC program folder, never on a removable
// drive. An empty path, or one that is not there or lies on a removable drive, is
// replaced by the folder of the maker's installer registration (into `path`, `size`
// bytes). 1 usable, 0 not (messages shown).
int CheckInstallPathPC(char* path, size_t size, int withProgramFile);
// The folder of the maker's PC program from its installer registration in the local
// machine's registry: 1 with the folder in `out`, 0 when it is not registered.
int FindMakerProgramFolder(char* out, size_t size);

// The download folder check: an empty path is refused; a removable drive, a network
// drive or a drive root asks first (each kind once a run, until answered Yes); then
// the folders are made. 1 usable, 0 not (messages shown).
int CheckDownloadFolder(const char* path);
// Tests: the questions of CheckDownloadFolder are asked again.
void ResetDownloadFolderQuestionsForTesting();
