#pragma once
// What the older install paths (the legacy lists, the older copy threads and the
// package unpacking) take from the application: a small record the application
// fills in, and the log those paths write. Until the application sets a record,
// every text is empty and no hook is called.
#include "platform/types.h"

class CExtFileList;

struct LEGACY_CONTEXT {
    char tblRoot[532];       // root path of the application's file-list header
    char installRoot[260];   // the install root of the settings ("E:\"), "" when none
    char downloadRoot[260];  // the download folder of the application data
    char carFolder[260];     // folder name of the chosen car
    int pcDevice;            // the current device is of a PC type
    CExtFileList* extList;   // the application's .EXT list (file times of a package)
    // The device list met the model code 21050.
    void (*onModelCode21050)();
    // Shows the program's message box (owner: the main window) without waiting.
    void (*showMessageBox)(const char* text, const char* caption, UINT type);
};

// The record is copied; texts are cut on a character boundary to their fields.
void SetLegacyContext(const LEGACY_CONTEXT& context);
LEGACY_CONTEXT GetLegacyContext();
void ResetLegacyContext();

// One line of the older paths' log, printf-style: into the application log, and
// also into the debug log when `alsoDebugLog` is set.
int LegacyLog(bool alsoDebugLog, const char* format, ...) __attribute__((format(printf, 2, 3)));
