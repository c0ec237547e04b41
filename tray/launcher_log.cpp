/*
 * Formats each notice once and sends the same text to the debug log and stderr.
 */
#include "tray/launcher_log.h"

#include <cstdarg>
#include <cstdio>

#include "base/debug_log.h"
#include "base/text_bounds.h"

namespace tray {

void UseLauncherLog() { SetDebugLogFileName(kLauncherLogName); }

void LauncherNotice(const char* format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (n < 0) text[0] = 0;
    // A notice over 1023 bytes was cut by vsnprintf, perhaps inside a multi-byte character.
    CutToCharBoundary(text);
    DebugLog("%s", text);
    fprintf(stderr, "TrayApp: %s\n", text);
}

}  // namespace tray
