#pragma once
// The memory-card drive dialog: a list of the removable drives ("E: 드라이브에 설치"),
// with a check box that lists the fixed disks as well, and OK, which takes the chosen
// row's drive once it passes its check. The list follows drives that come and go
// while the dialog is open. Every refusal shows its message and keeps the dialog
// open; Esc ends it without a choice. UI thread.
#include "platform/ui/drive_dialog.h"

extern const char* const kSelectDeviceCaption;     // "메모리카드 드라이브 선택..."
extern const char* const kSelectDeviceRowFormat;   // "%c: 드라이브에 설치"
extern const char* const kNoRemovableDriveText;    // "이동식 드라이브가 존재하지 않습니다.\n\n..."
extern const char* const kNoRemovableDriveCaption; // "장치인식 실패"
extern const char* const kDriveChoiceCaption;      // "드라이브 선택"
extern const char* const kFixedDriveQuestion;      // "선택된 드라이브는 이동식 드라이브가 아닙니다.\n기존..."
extern const char* const kNotRemovableText;        // "선택된 드라이브는 이동식 드라이브가 아닙니다.\n\n..."
extern const char* const kNoCardInDriveText;       // "선택된 드라이브에 메모리카드가 없거나, ..."

class CSelectDevice : public plat::ui::DriveDialogOwner {
public:
    CSelectDevice();
    CSelectDevice(const CSelectDevice&) = delete;
    CSelectDevice& operator=(const CSelectDevice&) = delete;

    // Runs the dialog over the main window: the dialog's answer (plat::ui::kIdOk when
    // a drive was chosen). Without a dialog backend nothing is shown.
    int DoModal();
    // "X:\" of the choice; "" until OK accepted one.
    const char* GetChosenRoot() const { return m_chosenRoot; }

    // Refills the list: C: to Z:, removable drives, and fixed disks too with the check
    // box. 1 when a row was added; 0 when none was (with messages the user is told),
    // without a dialog, or while another refill runs (which then refills once more
    // when it is done).
    int FillDriveList(int withMessages);
    // 1 when the drive may be taken, else 0 after its message.
    int ValidateDrive(const char* root);

    void OnInitDialog(plat::ui::DriveDialog* dialog) override;
    void OnCheckClicked(plat::ui::DriveDialog* dialog) override;
    bool OnOk(plat::ui::DriveDialog* dialog) override;
    void OnDeviceChange(plat::ui::DriveDialog* dialog, unsigned event) override;

private:
    int FillOnce(int withMessages);

    char m_chosenRoot[16];
    plat::ui::DriveDialog* m_list = nullptr;   // the open dialog's list
    int m_allDrives = 0;
};

// The dialog's texts.
plat::ui::DriveDialogTexts GetSelectDeviceTexts();
