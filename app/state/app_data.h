#pragma once
// The one global application data object: what the screens, the workers and the
// shell share (folders, settings, session strings, the chosen card and vehicle, the
// latest-version answer, the card workers' results, the input press state), and the
// layout and colour tables its constructor fills.
#include <string>

#include "app/state/drive_list.h"
#include "app/state/model_list.h"
#include "platform/types.h"
#include "transfer/card_threads.h"
#include "transfer/download_list.h"
#include "transfer/transfer_session.h"

class CMainWindow;
class DLG_CAR_INFO;
class UI_VW;
struct DEVICE_INFO;

// Geometry of the screens for the 900 x 600 main window.
constexpr int kLayoutWords = 46;
constexpr int kColorWords = 113;
extern int UI_LAYOUT[kLayoutWords];
// The words of UI_LAYOUT (values for the 900 x 600 window in brackets).
enum UI_LAYOUT_WORD : int {
    // The content rectangle that the vehicle screens, the drive choice and the older
    // dialogs take as their screen rectangle (12, 56, 888, 538).
    kLayoutContentLeft = 0,
    kLayoutContentTop = 1,
    kLayoutContentRight = 2,
    kLayoutContentBottom = 3,
    // The same, reaching down to the footer (12, 56, 888, 593).
    kLayoutFooterContentLeft = 4,
    kLayoutFooterContentTop = 5,
    kLayoutFooterContentRight = 6,
    kLayoutFooterContentBottom = 7,
    // The panel: 780 wide, centred in the content width (60, 59, 840, 268).
    kLayoutPanelLeft = 8,
    kLayoutPanelTop = 9,
    kLayoutPanelRight = 10,
    kLayoutPanelBottom = 11,
    // Thirty element sizes from here; word 44 holds 40 and 42, 43 and 45 hold 0, for
    // no reader of this program.
    kLayoutSizes = 12,
    kLayoutSizeCount = 30,
};
// Colours as 0xAABBGGRR; small numbers are sizes or flags.
extern DWORD UI_COLORS[kColorWords];
void InitLayoutTable();
void InitColorTable();

// LATEST_VERSION, the latest-update answer, is the transfer session's (transfer_session.h).

// The chosen vehicle.
struct SELECTED_CAR {
    char carTypeCode[128];
    char carTypeName[128];
    char modelCode[128];
    char modelName[128];
    char year[32];
    int32_t generation;
    char modelFolder[128];   // names the download subfolder and the per-model files
};

// The settings block kept in ui_setting.cfg (its byte layout lives in
// settings_files.cpp). Texts are zero-terminated; the password is never part of it.
struct UI_SETTING {
    int32_t version;
    char userName[256];
    char deviceName[128];
    char sizeText[32];
    char downloadFolder[260];   // of the older settings; the download root is the registry's
    char installRoot[260];      // the card drive, "X:\"; "" when none is chosen
    BYTE deviceInfo[724];       // a device record as the older program stored it
    BYTE autoSignIn;
};

// The chosen vehicle from a car type and one of its models, each text cut to its field.
void FillSelectedCar(SELECTED_CAR* car, const MODEL_ITEM& type, const SUBMODEL_ITEM& model);

class CAppData {
public:
    CAppData();
    ~CAppData();
    CAppData(const CAppData&) = delete;
    CAppData& operator=(const CAppData&) = delete;

    CMainWindow* GetMainWindow() const { return m_pMainWnd; }
    void SetMainWindow(CMainWindow* window) { m_pMainWnd = window; }

    // path with the model folder name and '_' put before its file name:
    // "\version.json" → "\ABC_version.json". The result lives in m_fileNameBuf.
    const char* MakeModelFileName(const char* path);

    // The transfer engine's view of this data: the server, the token, the update,
    // the folders, the latest versions and the download list. False (logged, and
    // *out left an empty session) when a text does not fit its field: the engine
    // never works with a cut id, token or address.
    [[nodiscard]] bool FillTransferSession(TRANSFER_SESSION* out) const;
    // Hands the session to the download list, prepares its folder (the list's
    // PrepareDownloadFolder: 1, or 0 for a refused folder) and keeps the model folder
    // path in m_modelPath; -1 when the session does not fit (nothing prepared).
    int PrepareDownloadFolder();
    // The download root (m_downloadPath).
    const char* GetDownloadRoot() const { return m_downloadPath; }
    // Builds <download root>\<model folder> of the chosen car in m_modelPath (cut at
    // 511 bytes on a character boundary) and returns it.
    const char* BuildModelPath();
    // Copies the card threads' results (card_threads.h) into m_formatResult,
    // m_sdCleanResult, m_copyResult and the copy counts.
    void ReadCardThreadResults();

    // The picture of a vehicle model of the model list, or null.
    XBMP* FindSubmodelImage(const char* code, const char* submodelCode) const {
        return m_modelList.FindSubmodelImage(code, submodelCode);
    }

    // The server directory: the test-server text when set, else "Quillmarsh".
    const char* GetServerDirectory() const;
    void SetStoredWord(int value) { m_storedWord = value; }
    int GetStoredWord() const { return m_storedWord; }
    // The older path slots (0..4); an index outside gives NULL / does nothing.
    const char* GetPathSlot(int index) const;
    void SetPathSlot(int index, const char* text);

    // ui_setting.cfg (settings_files.cpp). LoadSetting: 1 loaded or nothing to load
    // (a block cut short gives what it holds, the rest keeps its values), 0 when the
    // file holds another length word (the block keeps its defaults).
    int LoadSetting(const char* path);
    // Creates the work folder and loads its ui_setting.cfg.
    int OpenSettings();
    int LoadSettings();

    CMainWindow* m_pMainWnd;
    int m_listVersion;          // kept for the sign-in screen
    int m_versionFileWritten;   // the test-server file led to the version-number file
    char m_versionTexts[5][64];
    char m_downloadPath[512];   // the download root, no trailing '\'
    char m_modelPath[512];      // scratch: download root + "\" + model folder
    char m_fileNameBuf[512];    // scratch of MakeModelFileName
    CDownloadFileList m_downloadList;   // the check list of the current model
    int m_programVersion;       // the version block's "PrivateBuild" number, 0 when absent
    char m_reserved[260];
    char m_pathSlots[5][260];
    char m_versionText[128];    // "Ver 1.2.0.3"
    char m_title[128];
    char m_testServerDir[128];
    char m_usageLogText[64];
    char m_signInText[64];
    char m_sdRoot[16];          // the chosen card, "X:\"
    char m_chosenCard[16] = {}; // the drive the user chose as the card, "X:\"; "" when none was chosen
    // The card as a volume, held from its choice or from the reading of it to the end of
    // the run (drive_scan.h): m_sdRoot is its letter while that letter names it.
    bool m_cardHeld = false;
    CardTarget m_heldCard{};
    DEVICE_INFO* m_pCurrentDevice;
    char m_deviceTexts[288];    // device code text; model folder text at 32

    std::string m_serverHost;   // UPDATE_SERVER_URL: host[:port]
    std::string m_webHost;      // the web site's host[:port]; "" = no web page is opened
    std::string m_downloadServerHost;   // DOWNLOAD_SERVER_URL: the older web folder's host[:port]
    std::string m_usageLogHost;         // USAGE_LOG_SERVER_URL: the usage report's host[:port]
    std::string m_uuid;         // the client identifier
    char m_mode[64];            // "" or "staging"
    BYTE m_isDownloadMap;
    BYTE m_isDownloadSw;
    std::string m_selfUpdateUrl;
    std::string m_accessToken;  // never logged
    std::string m_updateIdText;
    std::string m_startTime;
    std::string m_endTime;

    DLG_CAR_INFO* m_pCarInfo;
    BYTE m_formatResult;
    int m_sdCleanResult;        // 1 done, 2 card unreadable, 3 too little space,
                                // 4 an old path could not be deleted, 5 not the card
    // The copy to the card, stored before its end states are posted: 1 every file
    // copied and checked and the card's version files written, 0 failed, -1 cancelled.
    int m_copyResult;
    int m_copyGoodCount;        // files copied and checked in the last copy
    int m_copyFailedCount;      // files that failed or were never reached

    // Press state of the input routing.
    UI_VW* m_pPressedView;
    int m_pressWord;
    int m_pressUnused;          // -999
    int m_pressSpare[2];
    int m_downX, m_downY;
    int m_lastX, m_lastY;
    int m_moveDistance;

    int m_deviceListFlag;
    int m_storedWord;
    char m_password[128];       // in memory only; wiped at exit
    int m_allDrives;

    char m_cardMapVersion[50];  // short copy of m_cardMapVersionLong; "알 수 없음." when unknown
    char m_cardSdVersion[50];   // first line of the card's sdversion.info; "" without one
    char m_cardSwShort[50];     // first line of the card's swversion.info, cut to 49 bytes
    int m_updateId;
    int m_majorVersion;
    LATEST_VERSION m_latest;
    // What the start screen read from the card.
    char m_cardMapText[260];        // the map version file's text
    char m_cardMapVersionLong[64];  // its "map_data_version"
    char m_cardSwLine[1024];        // first line of swversion.info
    char m_cardTypeCode[32];        // first '.'-separated part of that line
    char m_cardModelCode[32];       // second part
    SELECTED_CAR m_selectedCar;

    // Report fields, filled by the version check.
    char m_oldFirmware[1024];
    char m_oldMap[50];
    char m_oldApp[50];
    char m_newFirmware[1024];
    char m_newMap[50];
    char m_newApp[50];
    char m_oilPathFile[256];
    char m_cameraPathFile[260];
    // From the test-server file: the older downloads' server folder ("Quillmarsh/"
    // unless set) and the live-update folder.
    char m_webServerDir[260];
    char m_liveUpdateDir[260];
    // The names of a name-list file that exist in its folder (FILE_LIST_ITEM records,
    // only the local path set).
    CItemPtrArray m_nameList;

    CModelList m_modelList;     // car types and their models, from the server
    CDriveList m_driveList;     // removable drives of the last scan
    UI_SETTING m_setting;
};

// The global object, made on first use; never NULL.
CAppData* GetAppData();
// Tests: a fresh object, as at program start.
void ResetAppDataForTesting();
