#pragma once
// The card drive the update is copied to (the install root of the settings block):
// its check, and the dialog that asks for it until a usable drive is chosen or the
// user leaves the dialog. UI thread.

extern const char* const kInstallPathCaption;        // "경로설정"
extern const char* const kChooseRemovableDriveText;  // "메모리카드가 꽂혀 있는 이동식 드라이브를 선택하여 주시기 바랍니다."
extern const char* const kNoCardInInstallDriveText;  // "설치 드라이브에 메모리카드가 없거나 사용할 수 없습니다.\n\n..."

// Shows the dialog until its choice passes CheckInstallTarget: 1 with the root in
// `out` (size bytes, at most 256 characters), 0 when the dialog ended without OK.
int ChooseInstallDrive(char* out, int size);
// One run of the dialog: 1 with the chosen root in `out`, 2 when it ended otherwise.
int SelectDriveDialog(char* out, int size);
// 1 when `path` is a usable install target, else 0 (its message shown). The second
// argument is 0 for every caller.
int CheckInstallTarget(const char* path, int withProgramFile);
// The memory-card check: a path on a removable drive (any drive once the dialog's
// all-drives box was ticked) that exists. 1 usable, 0 not (messages shown).
int CheckInstallPath(const char* path, int withProgramFile);
