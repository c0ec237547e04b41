/*
 * Builds the program-information text from the window title, the stored version and fixed stamps,
 * and shows it in the system message box.
 */
#include "app/dialogs/program_info.h"

#include <cstdio>

#include "app/state/app_data.h"
#include "app/window/main_window.h"
#include "platform/ui/ui.h"

void FormatProgramInfo(char* out, int size) {
    if (!out || size <= 0) return;
    // The version is held in thousandths, so 2150 prints as 2.150. Text too long for the buffer is
    // cut but still terminated.
    std::snprintf(out, static_cast<size_t>(size), kProgramInfoFormat, GetAppTitle(),
                  GetAppData()->m_programVersion / 1000.0, kProgramInfoDate, kProgramInfoTime);
}

int ShowProgramInfo() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    if (!ui) return 0;
    char text[512];
    FormatProgramInfo(text, sizeof text);
    CMainWindow* main = GetAppData()->GetMainWindow();
    return ui->MessageBox(main ? main->GetHwnd() : 0, text, kProgramInfoCaption,
                          plat::ui::kMbOk | kMessageBoxWarning);
}
