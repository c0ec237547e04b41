#include "app/shell/app_startup.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "app/shell/app_transfer_ui.h"
#include "app/shell/self_update.h"
#include "app/state/app_data.h"
#include "app/state/app_helpers.h"
#include "app/state/registry_settings.h"
#include "app/state/settings_files.h"
#include "app/update/svapi.h"
#include "app/widgets/app_skin.h"
#include "app/window/exit_confirm.h"
#include "app/window/keep_awake.h"
#include "app/window/main_window.h"
#include "app/window/navigator.h"
#include "app/window/window_life.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/folders.h"
#include "base/system.h"
#include "base/system_settings.h"
#include "platform/named_objects.h"
#include "platform/paths.h"
#include "platform/time.h"
#include "skin/image_copy_buffer.h"
#include "skin/screen_buffer.h"
#include "skin/ui_view.h"
#include "skin/xbmp.h"
#include "transfer/card_threads.h"
#include "transfer/download_thread.h"
#include "transfer/transfer_control.h"
#include "transfer/transfer_session.h"

const char* const kCardEntryNames[kCardEntryCount] = {"DATA",       "NAVI",      "vr2_6",           "CORVENNA",
                                                      "CORVENNA_M", "swversion", "PRADWICK_Navi.apk"};
const char* const kSocketErrorText = "Windows 소켓 초기화에 실패하였습니다.";
const char* const kRuntimeFolderErrorText =
    "실행에 필요한 임시 폴더를 사용할 수 없습니다.\n다른 사용자가 만든 폴더이거나 다른 사용자도 쓸 수 있는 폴더입니다.";
const char* const kResourceErrorText = "Error in loading resource file!";
const char* const kResourceErrorCaption = "Resource Error";

namespace {

bool g_socketFailure = false;
// The start was refused for want of the private runtime folder: the program ends as
// failed. Set by InitInstance, read by RunApplication.
bool g_runtimeFolderRefused = false;
void* g_instance = nullptr;

// The single-instance lock and the listener for later processes.
std::mutex g_instanceMutex;
plat::InstanceLock g_lock;
plat::MessageListener g_listener;
// A later process asked for the window before it existed: raised once it does.
std::atomic<bool> g_raiseWanted{false};

void RaiseMainWindow() {
    plat::ui::Ui* ui = plat::ui::GetUi();
    HWND main = GetMainWnd();
    if (!ui || !main || !ui->IsWindow(main)) return;
    g_raiseWanted = false;
    ui->ShowWindow(main, plat::ui::kRestore);
    ui->BringToFront(main);
}

void OnInstanceMessage(uint32_t value) {
    if (value != kBringForwardMessage) return;
    g_raiseWanted = true;
    // The window system may not be up yet; its window is raised when it is made.
    std::lock_guard<std::mutex> g(g_instanceMutex);
    if (plat::ui::Ui* ui = GetOpenUi()) ui->Post(RaiseMainWindow);
}

void CloseScreensHook() { UI_FindView(0); }

void SetBusyHook(int seconds) { SetBusyTicks(seconds); }

}  // namespace

bool AcquireSingleInstance() {
    std::lock_guard<std::mutex> g(g_instanceMutex);
    if (g_lock.held()) return true;
    if (!g_lock.acquire(kInstanceName)) {
        // Another updater runs (or starts): it comes to the front, this one goes. The
        // logs beside the program are the running one's: this one writes none.
        int reached = plat::SendToListeners(kInstanceName, kBringForwardMessage);
        // One updater runs per user, whatever the display or the folder it was started from.
        if (reached > 0) {
            fprintf(stderr,
                    "TollivaneDunmere: an updater of this user is running already (on this or another display, "
                    "from this or another folder); its window was asked to come to the front. Finish or close "
                    "it there to start a new one.\n");
        } else {
            fprintf(stderr,
                    "TollivaneDunmere: an updater of this user is starting or ending and does not answer yet; "
                    "wait a moment and start it again.\n");
        }
        return false;
    }
    g_listener.start(kInstanceName, OnInstanceMessage);
    return true;
}

void ReleaseSingleInstance() {
    g_listener.stop();
    std::lock_guard<std::mutex> g(g_instanceMutex);
    g_lock.release();
}

bool GetProgramFolder(char* out, bool keepName) {
    if (!out) return false;
    out[0] = '\0';
    std::string path;
    if (!plat::GetModuleFileName(&path) || path.size() >= kPathResultSize) return false;
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return false;
    if (!keepName) path.resize(cut);
    memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

void* GetAppInstance() { return g_instance; }

int InitApplication() {
    char folder[kPathResultSize];
    if (!GetProgramFolder(folder, false)) {
        // Its resources cannot be found either (a folder of 300 characters or more):
        // the same box as for a missing bundle, not a silent end.
        DebugLog("[start] the program's own path is unknown or too long");
        if (plat::ui::Ui* ui = GetOpenUi()) ui->MessageBox(0, kResourceErrorText, kResourceErrorCaption, 0x10);
        return 0;
    }
    SetHomeDirectory(folder);
    SetProgramDirectory(folder);
    std::string resources = std::string(folder) + "\\MARBECK";
    SetResourceDirectory(resources.c_str());
    SetImageFolder("\\IMAGE");
    std::string work = std::string(folder) + "\\Save";
    SetWorkDirectory(work.c_str());
    CreateSystemSettings();
    SetBitmapInstance(g_instance);
    SetImageLoaderCallbacks(LoadBundleImage, FreeBundleImage);
    if (!LoadSkin()) {
        // Before the log and before any window: the system's own box.
        if (plat::ui::Ui* ui = GetOpenUi()) ui->MessageBox(0, kResourceErrorText, kResourceErrorCaption, 0x10);
        return 0;
    }
    OpenDebugLog();
    LoadRegistrySettings();
    LoadStartupSettings();
    SetUsageLogSource(FillUsageLogFields);
    RegisterDownloadThread();
    RegisterCardThreads();
    // A download whose token the server refuses opens a new session once.
    SetSessionRenewal(OpenUpdateSession);
    // Without a server address there is nobody to ask (and no request is built
    // around an empty host).
    int update = 1;
    if (GetAppData()->m_serverHost.empty())
        DebugLog("[start] no update server is set; the updater version is not checked");
    else
        update = CheckProgramUpdate();
    if (update == 0) {
        SELFUPDATE();
        return 0;
    }
    if (update == -1) return 0;
    return 1;
}

bool InitInstance(plat::ui::Ui* ui) {
    // Without a private folder there is no single-instance lock: say so rather than
    // leave as if another updater ran.
    std::string why;
    g_runtimeFolderRefused = false;
    if (plat::NamedObjectFolder(&why).empty()) {
        g_runtimeFolderRefused = true;
        DebugLog("[start] no private runtime folder: %s", why.c_str());
        fprintf(stderr, "TollivaneDunmere: no private runtime folder: %s\n", why.c_str());
        if (ui) ui->MessageBox(0, kRuntimeFolderErrorText, kMainWindowTitle, plat::ui::kMbOk);
        return false;
    }
    if (!AcquireSingleInstance()) return false;
    {
        std::lock_guard<std::mutex> g(g_instanceMutex);
        // The backend handed in is the current one from here on.
        if (ui && plat::ui::GetUi() != ui) plat::ui::RegisterMessagePump(ui);
        SetUiOpen(ui != nullptr);
    }
    if (!ui) return false;
    if (g_socketFailure) {
        ui->MessageBox(0, kSocketErrorText, kMainWindowTitle, plat::ui::kMbOk);
        return false;
    }
    CMainWindow* window = MakeMainWindowObject();
    if (!InitApplication()) return false;
    GetAppData()->SetMainWindow(window);
    if (!window->Create(ui)) {
        DebugLog("[start] the main window cannot be made");
        return false;
    }
    EXIT_WINDOW_HOOKS hooks;
    hooks.setBusyTicks = SetBusyHook;
    hooks.mainWindow = GetMainWnd;
    hooks.closeScreens = CloseScreensHook;
    hooks.stopUiTimer = StopUiTimer;
    hooks.destroyMainWindow = DestroyMainWindow;
    SetExitWindowHooks(hooks);
    BindTransferUi();
    ui->ShowWindow(window->GetHwnd(), plat::ui::kShow);
    AfterMainWindowCreate();
    if (g_raiseWanted) RaiseMainWindow();
    return true;
}

int ShutdownApplication() {
    StopKeepAwake();
    CloseDebugLog();
    FreeSystemSettings();
    FreeImageCopyBuffer();
    return 1;
}

int ExitInstance() {
    ShutdownApplication();
    // Every worker is stopped before the lists they fill go.
    StopAllThreads();
    SetSessionRenewal(nullptr);
    UnbindTransferUi();
    ClearExitWindowHooks();
    CAppData* app = GetAppData();
    app->SetMainWindow(nullptr);
    app->m_driveList.FreeDriveList();
    app->m_modelList.FreeModelList();
    StopAllThreads();
    ReleaseMainWindowObject();
    FreeSkin();
    {
        std::lock_guard<std::mutex> g(g_instanceMutex);
        SetUiOpen(false);
    }
    return 0;
}

int RunApplication(plat::ui::Ui* ui, bool headless) {
    int code = 0;
    if (InitInstance(ui)) {
        if (headless) {
            // No display: the loop is driven in real time by small steps.
            while (GetMainWnd() && ui->IsWindow(GetMainWnd())) {
                plat::Sleep(50);
                ui->RunFor(50);
            }
        } else {
            code = ui->Run();
        }
    } else {
        DestroyMainWindow();
    }
    int exitCode = ExitInstance();
    ReleaseSingleInstance();
    if (g_runtimeFolderRefused) return 1;
    return code ? code : exitCode;
}

void SetSocketStartupFailureForTesting(bool fail) { g_socketFailure = fail; }

void ResetStartupForTesting() {
    ResetWindowLifeForTesting();
    ResetNavigatorForTesting();
    g_socketFailure = false;
    g_runtimeFolderRefused = false;
    g_raiseWanted = false;
    ReleaseSingleInstance();
    std::lock_guard<std::mutex> g(g_instanceMutex);
    SetUiOpen(false);
}
