#pragma once
// The workers' UI seam for tests: every box is recorded and answered OK at once, with
// the states posted, the wait-popup closes and the start-button calls. With `answers`
// off the boxes are left for the test to answer, as by a UI thread that is busy.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/ui_seam.h"

namespace tdtest {

struct UiBox {
    std::string text, caption;
    UINT type;
    bool system;   // the system's standard box rather than the skinned one
};

class RecordingTransferUi : public TransferUi {
public:
    void RequestMessageBox(const std::string& text, const std::string& caption, UINT type,
                           std::shared_ptr<UiReply> reply) override {
        Add({text, caption, type, false}, reply);
    }
    void RequestSystemBox(const std::string& text, const std::string& caption, UINT type,
                          std::shared_ptr<UiReply> reply) override {
        Add({text, caption, type, true}, reply);
    }
    void CloseWaitPopup(unsigned) override { ++closes; }
    void PostCarInfoState(int state) override {
        std::lock_guard<std::mutex> lock(mutex);
        posted.push_back(state);
    }
    void ShowStartButton(int show) override {
        std::lock_guard<std::mutex> lock(mutex);
        startButton.push_back(show);
    }

    std::vector<UiBox> Boxes() {
        std::lock_guard<std::mutex> lock(mutex);
        return boxes;
    }
    std::vector<std::string> Texts() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const UiBox& b : boxes) out.push_back(b.text);
        return out;
    }
    std::vector<int> Posted() {
        std::lock_guard<std::mutex> lock(mutex);
        return posted;
    }

    bool answers = true;   // set before the UI is registered
    std::mutex mutex;
    std::vector<UiBox> boxes;
    std::vector<std::shared_ptr<UiReply>> replies;   // one per box, in order
    std::vector<int> posted;
    std::vector<int> startButton;
    std::atomic<int> closes{0};

private:
    void Add(const UiBox& b, const std::shared_ptr<UiReply>& reply) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            boxes.push_back(b);
            replies.push_back(reply);
        }
        if (answers) reply->Answer(UI_IDOK);
    }
};

}  // namespace tdtest
