/*
 * Fills the drive dialog with rows and turns the accepted one into a drive root. DoModal passes
 * this object to the dialog as its owner, and the dialog calls back into it. The callbacks store
 * the dialog in m_list; the start, the check box and device changes all refill through
 * FillDriveList. OK takes the letter from the selected row, and only a drive that passes
 * ValidateDrive reaches m_chosenRoot. The two file-wide flags keep refills from nesting.
 */
#include "app/dialogs/select_device.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/dialogs/message_box.h"
#include "app/state/app_data.h"
#include "base/debug_log.h"
#include "platform/files.h"
#include "platform/ui/ui.h"
#include "platform/volumes.h"
#include "skin/screen_buffer.h"

const char* const kSelectDeviceCaption = "메모리카드 드라이브 선택...";
const char* const kSelectDeviceRowFormat = "%c: 드라이브에 설치";
const char* const kNoRemovableDriveText = "이동식 드라이브가 존재하지 않습니다.\n\nPC와 연결 후에 재시도 하시길 바랍니다.";
const char* const kNoRemovableDriveCaption = "장치인식 실패";
const char* const kDriveChoiceCaption = "드라이브 선택";
const char* const kFixedDriveQuestion =
    "선택된 드라이브는 이동식 드라이브가 아닙니다.\n기존 데이터가 삭제될 수 있으니, 사용에 주의하시기 바랍니다.\n\n계속하시겠습니까?";
const char* const kNotRemovableText =
    "선택된 드라이브는 이동식 드라이브가 아닙니다.\n\n메모리카드가 꽂혀 있는 드라이브를 선택하십시오.";
const char* const kNoCardInDriveText =
    "선택된 드라이브에 메모리카드가 없거나, 사용할 수 없습니다.\n\n메모리카드가 꽂혀 있는 드라이브를 선택하십시오.";

namespace {

// A refill may show a message box, whose loop may bring a device change and its
// refill: that one waits and runs once the first is done.
bool g_filling = false;
// A flag, not a count: several changes during one refill lead to a single further one.
bool g_refillPending = false;

// Clears the flag on every way out of the block; left set, it would turn each later refill into a
// pending one.
class FillGuard {
public:
    FillGuard() { g_filling = true; }
    ~FillGuard() { g_filling = false; }
    FillGuard(const FillGuard&) = delete;
    FillGuard& operator=(const FillGuard&) = delete;
};

void MakeRoot(char letter, char (&root)[4]) {
    root[0] = letter;
    root[1] = ':';
    root[2] = '\\';
    root[3] = 0;
}

}  // namespace

plat::ui::DriveDialogTexts GetSelectDeviceTexts() {
    plat::ui::DriveDialogTexts t;
    t.caption = kSelectDeviceCaption;
    t.groupTitle = "이동식 드라이브 선택:";
    t.groupLines = {"메모리카드가 꽂혀 있는", "이동식 디스크의 드라이", "브명을 선택하십시오."};
    t.checkText = "전체 드라이브를 조회합니다.";
    t.okText = "선 택";
    t.cancelText = "취 소";
    return t;
}

CSelectDevice::CSelectDevice() { m_chosenRoot[0] = 0; }

int CSelectDevice::DoModal() {
    plat::ui::DriveDialogs* dialogs = plat::ui::GetDriveDialogs();
    if (!dialogs) {
        DebugLog("[install drive] no drive dialog in this window system: nothing is chosen");
        return plat::ui::kModalAborted;
    }
    const int result = dialogs->RunDriveDialog(GetMainWnd(), GetSelectDeviceTexts(), this);
    // The dialog is over, so its pointer must not be used by a later FillDriveList or
    // ValidateDrive.
    m_list = nullptr;
    return result;
}

int CSelectDevice::FillDriveList(int withMessages) {
    if (g_filling) {
        g_refillPending = true;
        return 0;
    }
    if (!m_list) return 0;
    int result = 0;
    {
        FillGuard guard;
        result = FillOnce(withMessages);
    }
    // The flag is cleared before the pass, so a change that arrives during it asks for one more.
    // These passes show no message, and the last one decides the result.
    while (g_refillPending) {
        g_refillPending = false;
        FillGuard guard;
        result = FillOnce(0);
    }
    return result;
}

// Needs m_list set, which FillDriveList checks. The rows are replaced before any message appears,
// so the user sees the empty list behind it.
int CSelectDevice::FillOnce(int withMessages) {
    std::vector<plat::ui::DriveDialogRow> rows;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        char root[4];
        MakeRoot(letter, root);
        const UINT type = plat::GetDriveType(root);
        const bool take = type == plat::kDriveRemovable || (m_allDrives && type == plat::kDriveFixed);
        if (!take) continue;
        plat::ui::DriveDialogRow row;
        char text[64];
        snprintf(text, sizeof text, kSelectDeviceRowFormat, letter);
        row.text = text;
        // OnOk gets the drive back from this value, not from the text: row E: carries 69.
        row.data = static_cast<unsigned char>(letter);
        rows.push_back(row);
    }
    m_list->SetRows(rows);
    if (rows.empty()) {
        if (withMessages) ShowMessageBox(kNoRemovableDriveText, kNoRemovableDriveCaption, 0);
        return 0;
    }
    // No row is chosen for the user.
    return 1;
}

// The type is asked for again, since the drive may have changed after the list was filled. With
// all drives listed, a removable one passes without a question. Otherwise presence is tested
// before type, so an empty card slot gets the message about the card.
int CSelectDevice::ValidateDrive(const char* root) {
    const bool removable = plat::GetDriveType(root) == plat::kDriveRemovable;
    int ok = 0;
    if (m_allDrives) {
        ok = removable ||
             ShowMessageBox(kFixedDriveQuestion, kDriveChoiceCaption, plat::ui::kMbYesNo) != plat::ui::kIdNo;
        if (!removable && m_list) m_list->Redraw();
        return ok;
    }
    if (!plat::FileExists(root)) {
        ShowMessageBox(kNoCardInDriveText, kDriveChoiceCaption, 0);
    } else if (removable) {
        return 1;
    } else {
        ShowMessageBox(kNotRemovableText, kDriveChoiceCaption, 0);
    }
    if (m_list) m_list->Redraw();
    return 0;
}

void CSelectDevice::OnInitDialog(plat::ui::DriveDialog* dialog) {
    m_list = dialog;
    FillDriveList(1);
    if (m_list) m_list->Redraw();
}

void CSelectDevice::OnCheckClicked(plat::ui::DriveDialog* dialog) {
    m_list = dialog;
    // Set before the refill, because FillOnce reads it to decide on fixed disks.
    m_allDrives = dialog && dialog->IsChecked() ? 1 : 0;
    GetAppData()->m_allDrives = m_allDrives;
    FillDriveList(0);
}

bool CSelectDevice::OnOk(plat::ui::DriveDialog* dialog) {
    m_list = dialog;
    // Cleared first, so a refused OK leaves no earlier choice behind.
    m_chosenRoot[0] = 0;
    const int data = dialog ? dialog->SelectedData() : 0;
    if (data < 'A' || data > 'Z') return false;   // no row, or a row without its drive
    char root[4];
    MakeRoot(static_cast<char>(data), root);
    if (!ValidateDrive(root)) return false;
    memcpy(m_chosenRoot, root, sizeof root);
    return true;
}

// Other device events leave the list alone. The refill is silent, so pulling out the last card
// empties the list without a message.
void CSelectDevice::OnDeviceChange(plat::ui::DriveDialog* dialog, unsigned event) {
    if (event != plat::ui::kDeviceArrival && event != plat::ui::kDeviceRemoveComplete) return;
    m_list = dialog;
    FillDriveList(0);
}
