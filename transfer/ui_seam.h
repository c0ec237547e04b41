#pragma once
// How a transfer worker asks the UI for something. Workers never touch the UI: they
// call these functions, which hand the request to the UI that registered itself.
// Until one does (and in headless runs) a default logs the request and answers as a
// headless run would: OK for a plain box, No or Cancel for a question.
#include <memory>
#include <string>

#include "platform/types.h"

// Box types and answers, in the numbering of the program's message boxes.
enum : UINT {
    UI_MB_OK = 0x0,
    UI_MB_OKCANCEL = 0x1,
    UI_MB_YESNO = 0x4,
    UI_MB_ICONERROR = 0x10,
    UI_MB_ICONQUESTION = 0x20,
    UI_MB_ICONWARNING = 0x30,
    UI_MB_ICONINFORMATION = 0x40,
};
enum : int { UI_IDOK = 1, UI_IDCANCEL = 2, UI_IDYES = 6, UI_IDNO = 7 };

// The answer a headless run gives to a box of this type.
int DefaultBoxAnswer(UINT type);

// One box asked for by a worker. The UI answers it once, from any thread. A reply
// that was cancelled (the workers are being stopped) needs no box any more.
class UiReply {
public:
    explicit UiReply(UINT type);
    void Answer(int result);
    bool Cancelled() const;

    // Worker side: waits until answered; a cancel or the quit flag ends the wait with
    // the default answer.
    int Wait();
    void Cancel();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// What the UI implements. Every call comes on a worker's thread and must return
// without waiting for the UI thread: the UI posts the work to its own thread.
class TransferUi {
public:
    virtual ~TransferUi() = default;
    // The skinned message box (owner: the main window).
    virtual void RequestMessageBox(const std::string& text, const std::string& caption, UINT type,
                                   std::shared_ptr<UiReply> reply) = 0;
    // The system's standard box.
    virtual void RequestSystemBox(const std::string& text, const std::string& caption, UINT type,
                                  std::shared_ptr<UiReply> reply) = 0;
    // The number the UI gives the wait popup up now, 0 when none is. Asked on the main
    // thread when a card worker starts: the popup its step shows.
    virtual unsigned ShownWaitPopup() { return 0; }
    // Closes the wait popup numbered `popup` when it is still up, never another one
    // shown after it (kWaitPopupShownNow: the one up as the worker asks; 0: none).
    virtual void CloseWaitPopup(unsigned popup) = 0;
    // A state for the vehicle information screen's queue (dropped when it is closed).
    virtual void PostCarInfoState(int state) = 0;
    virtual void ShowStartButton(int show) = 0;
};

constexpr unsigned kWaitPopupShownNow = ~0u;

// The UI registers itself before it starts a worker and unregisters (nullptr) only
// after the workers are stopped; a call in progress finishes first.
void SetTransferUi(TransferUi* ui);

// Worker side. The box functions wait for the answer.
int UiMessageBox(const char* text, const char* caption, UINT type);
int UiSystemBox(const char* text, const char* caption, UINT type);
// Closes the wait popup of this worker's step: the one up when the worker started
// (SetWorkerWaitPopup), or, on a thread that no starter gave one, the one up now.
void UiCloseWaitPopup();
void UiPostCarInfoState(int state);
// The starter's side (main thread): the popup up now, as the UI numbers it; and the
// worker's, before its routine runs: the popup its close is to end.
unsigned UiShownWaitPopup();
void SetWorkerWaitPopup(unsigned popup);
void UiShowStartButton(int show);

// While the main thread waits for workers it cannot show a box: the stop functions
// suspend the requests first. Every box wait in progress ends with its default
// answer, and a box asked for meanwhile is answered so at once. Calls nest.
void SuspendUiRequests();
void ResumeUiRequests();
