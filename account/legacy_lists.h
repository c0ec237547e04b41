#pragma once
// The older file lists the application holds beside its global data: the device
// list of the web account, the two folder scans, the two install lists, the .TBL list
// with a copy of its header and the .EXT list. Only the web-account screens fill and
// read them. UI thread only.
#include "transfer/device_list.h"
#include "transfer/etc_list.h"
#include "transfer/legacy_records.h"
#include "transfer/scan_file_list.h"
#include "transfer/table_lists.h"

struct LEGACY_LISTS {
    tbl tblList;
    CExtFileList extList;
    CScanFileList scanLists[2];
    Etc etcLists[2];
    CDeviceList deviceList;
    TBL_HEADER tblHeader;   // the header of the last .TBL file loaded
    int model21050Seen;     // the device list met the model code 21050
};

// The one set of lists; never null.
LEGACY_LISTS* GetLegacyLists();

// Each resets its list and loads it: 1 when loaded. A .TBL file also becomes the
// header copy (cleared when the file does not load).
int LoadTblList(const char* path);
int LoadExtList(const char* path);
// The .EXT list of one file: its size and write time under its name.
int LoadExtListOfFile(const char* path);
// Scan list 0 or 1 from the files below the folder.
int LoadScanList(int index, const char* folder);

// The first install list from its list file, with the wait popup up meanwhile; true
// when the list holds files. The reload reads the same file again without the popup.
bool LoadInstallList(const char* path);
bool ReloadInstallList();

// The older transfer paths' view of the application: the header's root, the install
// root, the download folder and the car folder, the .EXT list, the program's message
// box and the model-code flag.
void UpdateLegacyContext();

// Tests: empty lists, as at program start.
void ResetLegacyListsForTesting();
