#pragma once
// The older files of the code base beside the settings: the test-server file, the
// run information (local-machine registry key and reg.inf), the three files of the
// older web folder (version titles, camera and oil paths) and their readers, and the
// name-list file. No screen of the updater reaches them. UI thread only.

// Home folder files and names.
constexpr const char* kTestServerFile = "\\tollivane.ini";
constexpr const char* kVersionNumberFile = "/Wendlecast.info";
constexpr const char* kRunInfoKey = "SOFTWARE\\Semmerly\\Wendlecast";
constexpr const char* kRunInfoFile = "%s\\reg.inf";
constexpr const char* kLocalInfoFolder = "\\Download_info";
constexpr const char* kVersionInfoName = "versioninfo.txt";
constexpr const char* kCameraPathName = "camerapath.txt";
constexpr const char* kOilPathName = "oilpath.txt";
constexpr int kVersionInfoSlot = 3;   // the path slot of versioninfo.txt

// tollivane.ini: the server folders (each shown in a box) and the version-number
// file. 0 without the file, or when the version-number file cannot be written.
int LoadTestServerSettings();

// The program's folder, file name and version under the local-machine key and in
// reg.inf beside the program; then the leftover "~<name>" of a replaced program goes.
// 1 done, 0 when the key or the file cannot be written.
int WriteRunInfo();
// Whether the last WriteRunInfo found no RUNPATH (the program's first run here).
bool IsFirstRun();

// Each keeps in its slot where its file of the older web folder lies in the work
// folder's Download_info, and returns 1. Nothing is fetched: the readers below use
// the file only when it is there.
int DownloadVersionInfoFile();
int DownloadCameraPathFile();
int DownloadOilPathFile();

// The camera file name for a device (code text `key`, model `name`): "CAMERA PATH"
// by name, by key, then DEFAULT, else the name by device family. 0 without the file.
int GetCameraPathName(const char* key, const char* name, char* out, int size);
// The oil file name: 0 without the file or when "EXT DEVICE" lists the device; else
// "OIL PATH" by name, by key, then DEFAULT: 1 when found.
int GetOilPathName(const char* key, const char* name, char* out, int size);
// The first four version texts from versioninfo.txt's section for the device.
// 1 when the file was read, else 0.
int LoadVersionTitles();
// A count, then one name a line: each name that exists in `folder` goes into the
// name list. Names that would leave the folder are refused. 1 when the list holds
// an item; 0 for a missing file or a count of 0 or less.
int LoadNameListFile(const char* listPath, const char* folder);
