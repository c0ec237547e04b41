#pragma once
// The launcher's notices: a time-stamped line in its own log beside it (the updater's
// logs in the same folder stay the updater's), and the same text on stderr.

namespace tray {

constexpr const char* kLauncherLogName = "TollivaneDunmere_TrayApp.log";

// Makes the debug log the launcher's own; before the first notice.
void UseLauncherLog();
void LauncherNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tray
