#include "app/shell/app_transfer_ui.h"

#include <memory>
#include <string>

#include "app/dialogs/message_box.h"
#include "app/dialogs/wait_popup.h"
#include "app/screens/car_info.h"
#include "base/system.h"
#include "platform/ui/ui.h"
#include "skin/screen_buffer.h"
#include "transfer/ui_seam.h"

namespace {

// Boxes and closes the workers ask for, carried to the UI thread.
class AppTransferUi : public TransferUi {
public:
    void RequestMessageBox(const std::string& text, const std::string& caption, UINT type,
                           std::shared_ptr<UiReply> reply) override {
        plat::ui::Ui* ui = plat::ui::GetUi();
        if (!ui) return reply->Cancel();
        ui->Post([text, caption, type, reply] {
            if (reply->Cancelled()) return;
            reply->Answer(ShowMessageBox(text.c_str(), caption.c_str(), type));
        });
    }
    void RequestSystemBox(const std::string& text, const std::string& caption, UINT type,
                          std::shared_ptr<UiReply> reply) override {
        plat::ui::Ui* ui = plat::ui::GetUi();
        if (!ui) return reply->Cancel();
        ui->Post([ui, text, caption, type, reply] {
            if (reply->Cancelled() || IsQuitRequested()) return reply->Cancel();
            int answer = ui->MessageBox(GetMainWnd(), text.c_str(), caption.c_str(), type);
            if (answer <= 0) answer = DefaultBoxAnswer(type);
            reply->Answer(answer);
        });
    }
    unsigned ShownWaitPopup() override { return GetWaitProgressNumber(); }
    // A card worker's close ends the popup its step showed, and never the next one.
    void CloseWaitPopup(unsigned popup) override {
        if (popup == kWaitPopupShownNow)
            CloseWaitProgress();
        else
            CloseWaitProgressNumbered(popup);
    }
    // The vehicle information screen's queue; dropped when no such screen is open.
    void PostCarInfoState(int state) override { ::PostCarInfoState(state); }
    void ShowStartButton(int show) override { UI_ShowStartButton(show); }
};

AppTransferUi g_transferUi;

}  // namespace

void BindTransferUi() { SetTransferUi(&g_transferUi); }

void UnbindTransferUi() { SetTransferUi(nullptr); }
