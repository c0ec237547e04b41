#pragma once
// The numbers the launcher is written against: messages, commands, resource ids.
#include <cstdint>

#include "platform/types.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

namespace tray {

// Window messages the hidden main object answers.
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;    // wParam the system-menu command
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_TRAY_NOTIFY = 0x040A;   // the icon's callback: wParam id, lParam mouse code
constexpr UINT WM_DRIVE_ADDED = 0x040B;   // wParam the drive letter, lParam the event
constexpr LPARAM SHCNE_DRIVEADD = 0x100;

// Mouse codes on the icon.
constexpr LPARAM WM_LBUTTONUP = 0x202;
constexpr LPARAM WM_LBUTTONDBLCLK = 0x203;
constexpr LPARAM WM_RBUTTONDOWN = 0x204;
constexpr LPARAM WM_RBUTTONUP = 0x205;

// Commands.
constexpr UINT IDOK = 1;
constexpr UINT IDCANCEL = 2;
constexpr UINT IDCLOSE = 8;
constexpr UINT ID_TRAY_OPEN = 32771;
constexpr UINT ID_TRAY_CLOSE = 32772;
// The about entry of the system menu; its low word 16-31 opens the about box.
constexpr UINT IDM_ABOUTBOX = 0x0010;
constexpr const char* kAboutMenuText = "&About TollivaneDunmere_TrayApp...";

// Resources.
constexpr UINT IDR_MAINFRAME = 128;  // the icon
constexpr UINT IDR_TRAY = 129;       // the tray id and its menu

// Every launcher listens under this name; a new one sends it this value to make
// the older ones close, then waits before going on.
constexpr const char* kTrayMessageName = "TollivaneDunmere";
constexpr uint32_t kTrayCloseValue = 1;
constexpr DWORD kTrayCloseWaitMs = 200;

}  // namespace tray
