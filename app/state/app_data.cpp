/*
 * Keeps the program's one shared state object and the two global tables, layout and colours, that
 * go with it. The first GetAppData call builds the object, and its constructor reads the program's
 * version and fills both tables. Later the server, card and car choices held here are gathered by
 * FillTransferSession into one session for the transfer code, and ReadCardThreadResults brings the
 * card workers' results back. A text too long for a session is refused, whereas the path and name
 * buffers here take a bounded copy.
 */
#include "app/state/app_data.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/state/registry_settings.h"
#include "app/state/version_resource.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/paths.h"
#include "platform/version.h"
#include "transfer/card_threads.h"

// Both tables are zero until the first CAppData is constructed, so nothing may draw from them
// before GetAppData has been called.
int UI_LAYOUT[kLayoutWords];
DWORD UI_COLORS[kColorWords];

namespace {

// The main window is always this size; the tables are laid out for it.
constexpr int kWindowLeft = 0, kWindowTop = 0, kWindowRight = 900, kWindowBottom = 600;

const char* const kDefaultWebServerDir = "Quillmarsh/";

const char* const kDefaultVersionTexts[5] = {
    "MARBECK 2.5.2 (2009.06.04)", "V4.0 (2009.06.04)", "v6.3 (2009.06.04)",
    "v1.3 (2009.06.04)",          "v1.3 (2009.06.04)",
};

// A static inside the function is constructed on first use, so the holder is ready even when
// another file's start-up code asks for it early. It starts empty, and GetAppData fills it.
std::unique_ptr<CAppData>& Holder() {
    static std::unique_ptr<CAppData> holder;
    return holder;
}

// The number of a string of the program's own version block.
int ReadProgramVersionNumber(const char* name) {
    std::string module;
    // Without a module path the version is 0, and CheckProgramUpdate then takes any positive
    // number from the server as newer.
    if (!plat::GetModuleFileName(&module)) return 0;
    return GetVersionResourceInt(module.c_str(), name);
}

// "Ver %c.%c.%c.%c" of the first four characters of the number's text; the text
// ends where the characters end.
void FormatVersionText(char* out, size_t size, int version) {
    char digits[16];
    snprintf(digits, sizeof digits, "%d", version);
    std::string text = "Ver ";
    for (int i = 0; i < 4; ++i) {
        if (i >= (int)strlen(digits)) break;
        text += digits[i];
        if (i < 3) text += '.';
    }
    snprintf(out, size, "%s", text.c_str());
}

}  // namespace

void InitLayoutTable() {
    const int l = kWindowLeft, t = kWindowTop, r = kWindowRight, b = kWindowBottom;
    int* w = UI_LAYOUT;
    // Slots that no line below names stay zero, also when the table is filled a second time.
    memset(UI_LAYOUT, 0, sizeof UI_LAYOUT);
    // The content rectangle of the screens, then the same reaching down to the footer.
    w[kLayoutContentLeft] = l + 12, w[kLayoutContentTop] = t + 56;
    // With the 900 by 600 window the content spans 12 to 888 across and 56 to 538 down; the footer
    // form keeps the sides and the top but ends at 593.
    w[kLayoutContentRight] = r - 12, w[kLayoutContentBottom] = b - 62;
    w[kLayoutFooterContentLeft] = l + 12, w[kLayoutFooterContentTop] = t + 56;
    w[kLayoutFooterContentRight] = r - 12, w[kLayoutFooterContentBottom] = b - 7;
    // The panel: 780 wide, centred in the content width.
    int contentLeft = l + 12, contentWidth = (r - 12) - contentLeft;
    // The content is 888 - 12 = 876 wide, which leaves (876 - 780) / 2 = 48 on each side: the
    // panel runs from 60 to 840.
    w[kLayoutPanelLeft] = contentLeft + (contentWidth - 780) / 2;
    w[kLayoutPanelTop] = t + 59;
    w[kLayoutPanelRight] = w[kLayoutPanelLeft] + 780;
    w[kLayoutPanelBottom] = t + 268;
    // The array's length comes from kLayoutSizeCount: a longer list does not compile, but a
    // shorter one is padded with zeros without a word, so change the count and the list together.
    static const int kSizes[kLayoutSizeCount] = {18, 18, 31, 47, 31, 47, 31, 47, 103, 66, 169, 66, 169, 66, 88,
                                                 74, 26, 26, 26, 26, 26, 26, 26, 26, 17,  17, 42,  59, 14,  14};
    memcpy(w + kLayoutSizes, kSizes, sizeof kSizes);
    w[44] = 40;
}

void InitColorTable() {
    // A run covers first to last with both ends included, so {35, 39} sets five entries. The
    // values are not all colours: ApplyItemSkin, for one, passes entry 44 as a number.
    struct Run {
        int first, last;
        DWORD value;
    };
    static const Run kRuns[] = {
        {1, 1, 0xfff3f3f3},    {2, 2, 0xffffffff},    {3, 3, 0xffe5e5e5},    {4, 4, 0xffbebebe},
        {5, 5, 2},             {6, 6, 10},            {7, 7, 3},             {8, 8, 127},
        {9, 9, 1},             {10, 10, 18},          {11, 11, 0xfff1f1f1},  {15, 15, 0xff000000},
        {16, 16, 0xff5d1000},  {20, 20, 0xffffc772},  {24, 24, 0xffffffff},  {25, 25, 0xff645b55},
        {26, 26, 0xffbfbfbf},  {27, 27, 0xff8e8075},  {28, 28, 2},           {29, 29, 10},
        {30, 30, 127},         {31, 31, 0xff67554f},  {32, 32, 0xffdedede},  {33, 33, 0xff00ffff},
        {34, 34, 0xff3c3c3c},  {35, 39, 0xffffffff},  {40, 40, 0xff000000},  {41, 41, 0xff00f2ff},
        {42, 42, 0xff828282},  {43, 43, 0xffffc8c8},  {44, 44, 102},         {45, 45, 0x00181833},
        {46, 46, 0x00dedede},  {47, 47, 0x0000ffff},  {48, 48, 0xfff3f3f3},  {49, 52, 0x00a6a6bb},
        {53, 56, 0xff000000},  {57, 57, 0x00363874},  {58, 58, 255},         {59, 62, 0xffffffff},
        {63, 66, 0xffb1b1b1},  {67, 70, 0xff000000},  {71, 71, 0x00363874},  {72, 72, 255},
        {73, 73, 0xff204bca},  {74, 74, 0xff82adfe},  {75, 75, 0xff00ffff},  {76, 76, 0xff82adfe},
        {77, 80, 0xffb1b1b1},  {81, 81, 0xffffffff},  {82, 84, 0xff000000},  {85, 85, 0xff477fff},
        {86, 86, 255},         {87, 87, 0xffb1a097},  {88, 88, 0xffdedede},  {89, 89, 0xff00ffff},
        {90, 90, 0xff3c3c3c},  {91, 94, 0xff90837b},  {95, 98, 0xff382923},  {99, 99, 0xffdbd2c7},
        {100, 100, 255},       {101, 101, 0x00ffffff}, {102, 102, 0x00dedede}, {103, 103, 0x0000ffff},
        {104, 104, 0x00ffffff}, {105, 108, 0x00a6a6bb}, {109, 112, 0xff000000},
    };
    // Indexes that no run covers, such as 12 to 14, keep this zero.
    memset(UI_COLORS, 0, sizeof UI_COLORS);
    for (const Run& run : kRuns) {
        for (int i = run.first; i <= run.last; ++i) UI_COLORS[i] = run.value;
    }
}

CAppData::CAppData() {
    m_pCarInfo = nullptr;
    m_cardMapVersion[0] = 0;
    memset(m_cardSdVersion, 0, sizeof m_cardSdVersion);
    memset(m_cardSwShort, 0, sizeof m_cardSwShort);
    memset(m_cardMapText, 0, sizeof m_cardMapText);
    memset(m_cardMapVersionLong, 0, sizeof m_cardMapVersionLong);
    memset(m_cardSwLine, 0, sizeof m_cardSwLine);
    memset(m_cardTypeCode, 0, sizeof m_cardTypeCode);
    memset(m_cardModelCode, 0, sizeof m_cardModelCode);
    memset(m_sdRoot, 0, sizeof m_sdRoot);
    memset(m_downloadPath, 0, sizeof m_downloadPath);
    memset(m_modelPath, 0, sizeof m_modelPath);
    memset(m_fileNameBuf, 0, sizeof m_fileNameBuf);
    memset(m_mode, 0, sizeof m_mode);
    m_listVersion = 0;
    m_isDownloadMap = 0;
    m_isDownloadSw = 0;

    // Read before m_versionText is formatted further down, which needs the number.
    m_programVersion = ReadProgramVersionNumber("PrivateBuild");
    LogPrint("VERSION IS : %d", m_programVersion);
    DebugLog("VERSION IS : %d[%d]", m_programVersion, 107);

    m_pMainWnd = nullptr;
    // The tables are globals, not members, so constructing another CAppData resets them as well
    // and drops changes made to them since.
    InitLayoutTable();
    InitColorTable();

    m_pPressedView = nullptr;
    m_pressWord = 0;
    m_pressUnused = -999;
    m_pressSpare[0] = m_pressSpare[1] = 0;
    m_downX = m_downY = m_lastX = m_lastY = m_moveDistance = 0;

    for (int i = 0; i < 5; ++i) snprintf(m_versionTexts[i], sizeof m_versionTexts[i], "%s", kDefaultVersionTexts[i]);

    m_pCurrentDevice = nullptr;
    memset(m_deviceTexts, 0, sizeof m_deviceTexts);
    memset(m_reserved, 0, sizeof m_reserved);
    memset(m_pathSlots, 0, sizeof m_pathSlots);
    m_deviceListFlag = 0;
    memset(m_versionText, 0, sizeof m_versionText);
    FormatVersionText(m_versionText, sizeof m_versionText, m_programVersion);
    memset(m_title, 0, sizeof m_title);
    snprintf(m_title, sizeof m_title, "%s", "Tollivane Dunmere");
    m_storedWord = 0;
    memset(m_testServerDir, 0, sizeof m_testServerDir);
    memset(m_usageLogText, 0, sizeof m_usageLogText);
    memset(m_signInText, 0, sizeof m_signInText);
    m_versionFileWritten = 0;
    memset(m_password, 0, sizeof m_password);
    m_allDrives = 0;
    m_formatResult = 0;
    m_sdCleanResult = 0;
    m_copyResult = 0;
    m_copyGoodCount = 0;
    m_copyFailedCount = 0;
    m_updateId = 0;
    m_majorVersion = 0;
    // Cleared as raw bytes, so these structs must stay plain data: a std::string member would be
    // corrupted by it.
    memset(&m_latest, 0, sizeof m_latest);
    memset(&m_selectedCar, 0, sizeof m_selectedCar);
    memset(m_oldFirmware, 0, sizeof m_oldFirmware);
    memset(m_oldMap, 0, sizeof m_oldMap);
    memset(m_oldApp, 0, sizeof m_oldApp);
    memset(m_newFirmware, 0, sizeof m_newFirmware);
    memset(m_newMap, 0, sizeof m_newMap);
    memset(m_newApp, 0, sizeof m_newApp);
    memset(m_oilPathFile, 0, sizeof m_oilPathFile);
    memset(m_cameraPathFile, 0, sizeof m_cameraPathFile);
    snprintf(m_webServerDir, sizeof m_webServerDir, "%s", kDefaultWebServerDir);
    memset(m_liveUpdateDir, 0, sizeof m_liveUpdateDir);
    m_nameList.init((int)sizeof(FILE_LIST_ITEM), 30);
    memset(&m_setting, 0, sizeof m_setting);
}

CAppData::~CAppData() {
    // The password never outlives the object; the session token goes with it too.
    volatile char* p = m_password;
    for (size_t i = 0; i < sizeof m_password; ++i) p[i] = 0;
    for (char& c : m_accessToken) *(volatile char*)&c = 0;
}

// The result points into this object's own buffer, so the next call overwrites it; copy the text
// if it must last longer.
const char* CAppData::MakeModelFileName(const char* path) {
    memset(m_fileNameBuf, 0, sizeof m_fileNameBuf);
    // The leading :: picks the free function of the same name; without it the lookup would stop at
    // this method.
    const std::string out = ::MakeModelFileName(m_selectedCar.modelFolder, path);
    CopyUtf8Bounded(m_fileNameBuf, out.c_str(), sizeof m_fileNameBuf - 1);
    return m_fileNameBuf;
}

namespace {

// A text of `length` bytes fits a field of `size` with its terminator; cut, an id, a
// token or an address would name another one.
bool Fits(size_t length, size_t size, const char* what) {
    // Strictly less, because the terminator needs a byte: a field of 16 takes at most 15. The log
    // gets the lengths and not the text, so a token that is too long is not written there.
    if (length < size) return true;
    LogBoth("[session] the %s is %zu bytes, more than the %zu the transfer takes", what, length, size - 1);
    return false;
}

// Copies a text whole into a field of the session; false when it does not fit.
template <size_t N>
bool CopyWhole(char (&field)[N], const char* text, size_t length, const char* what) {
    // N is taken from the array itself, so the limit cannot drift from the field's real size.
    if (!Fits(length, N, what)) return false;
    std::memcpy(field, text, length);
    field[length] = 0;
    return true;
}

template <size_t N>
size_t FieldLength(const char (&field)[N]) {
    // The search stops at the end of the field, so one without a terminator gives N instead of
    // reading on into the next member.
    return strnlen(field, N);
}

}  // namespace

// All or nothing: true with a complete session, or false with a cleared one. The session carries
// the access token, so the caller wipes its copy once it has handed it on, as
// PrepareDownloadFolder does.
bool CAppData::FillTransferSession(TRANSFER_SESSION* out) const {
    if (!out) return false;
    ClearTransferSession(out);
    // The chain stops at the first text that does not fit, so the log names that one alone. The
    // host is merely measured here; GetUpdateServer writes it once the rest has passed.
    const bool fits =
        Fits(m_serverHost.size(), sizeof out->server.host, "server address") &&
        CopyWhole(out->accessToken, m_accessToken.data(), m_accessToken.size(), "access token") &&
        CopyWhole(out->updateId, m_updateIdText.data(), m_updateIdText.size(), "update id") &&
        CopyWhole(out->downloadRoot, m_downloadPath, FieldLength(m_downloadPath), "download root") &&
        CopyWhole(out->modelFolder, m_selectedCar.modelFolder, FieldLength(m_selectedCar.modelFolder),
                  "model folder") &&
        CopyWhole(out->cardRoot, m_sdRoot, FieldLength(m_sdRoot), "card root") &&
        CopyWhole(out->installRoot, m_setting.installRoot, FieldLength(m_setting.installRoot), "install root");
    // The token is copied early in the chain, so it may already be in the session when a later
    // text fails.
    if (!fits) {
        // Nothing of a session that does not fit is handed on, the token least of all.
        WipeTransferSession(out);
        ClearTransferSession(out);
        return false;
    }
    GetUpdateServer(&out->server);
    out->latest = m_latest;
    // The session points to this object's own list, not to a copy: it must not be used after the
    // object is gone, and changes made through it show up here although this method is const.
    out->downloadList = const_cast<CDownloadFileList*>(&m_downloadList);
    return true;
}

// Returns -1 with an empty m_modelPath when the session does not fit, otherwise the list's own
// result. The folder is copied whatever that result is, so check the result and not the path.
int CAppData::PrepareDownloadFolder() {
    TRANSFER_SESSION session;
    if (!FillTransferSession(&session)) {
        memset(m_modelPath, 0, sizeof m_modelPath);
        return -1;
    }
    m_downloadList.SetSession(session);
    WipeTransferSession(&session);
    int result = m_downloadList.PrepareDownloadFolder();
    memset(m_modelPath, 0, sizeof m_modelPath);
    CopyUtf8Bounded(m_modelPath, m_downloadList.GetFolder().c_str(), sizeof m_modelPath - 1);
    return result;
}

// Joins the text and leaves the disk and the download list alone: "D:\Data" and "ABC" give
// "D:\Data\ABC". PrepareDownloadFolder writes the same buffer, so the later call of the two
// decides what it holds.
const char* CAppData::BuildModelPath() {
    const std::string path = std::string(m_downloadPath) + "\\" + m_selectedCar.modelFolder;
    memset(m_modelPath, 0, sizeof m_modelPath);
    CopyUtf8Bounded(m_modelPath, path.c_str(), sizeof m_modelPath - 1);
    return m_modelPath;
}

// The members are a snapshot and do not follow the workers; call this again before reading them
// after another card step.
void CAppData::ReadCardThreadResults() {
    CARD_THREAD_RESULTS results;
    GetCardThreadResults(&results);
    m_formatResult = (BYTE)results.formatResult;
    m_sdCleanResult = results.sdCleanResult;
    m_copyResult = results.copyResult;
    m_copyGoodCount = results.copyGoodCount;
    m_copyFailedCount = results.copyFailedCount;
}

// The built-in name has no trailing slash, unlike kDefaultWebServerDir, because a caller such as
// SELFUPDATE adds "/Updater" itself. A test directory, when set, is returned as it stands.
const char* CAppData::GetServerDirectory() const { return m_testServerDir[0] ? m_testServerDir : "Quillmarsh"; }

const char* CAppData::GetPathSlot(int index) const {
    // Valid indexes are 0 to 4; others give null here and are ignored by SetPathSlot, so a caller
    // with a computed index must test the result.
    if (index < 0 || index >= 5) return nullptr;
    return m_pathSlots[index];
}

void CAppData::SetPathSlot(int index, const char* text) {
    if (index < 0 || index >= 5) return;
    // A null text is stored as an empty one, which is how a slot is emptied.
    CopyUtf8Bounded(m_pathSlots[index], text ? text : "", sizeof m_pathSlots[index] - 1);
}

void FillSelectedCar(SELECTED_CAR* car, const MODEL_ITEM& type, const SUBMODEL_ITEM& model) {
    CopyUtf8Bounded(car->carTypeCode, type.code, sizeof car->carTypeCode - 1);
    CopyUtf8Bounded(car->carTypeName, type.name, sizeof car->carTypeName - 1);
    CopyUtf8Bounded(car->modelCode, model.code, sizeof car->modelCode - 1);
    CopyUtf8Bounded(car->modelName, model.name, sizeof car->modelName - 1);
    CopyUtf8Bounded(car->year, model.year, sizeof car->year - 1);
    car->generation = model.generation;
    // The model's description serves as its folder name: BuildModelPath and the transfer session
    // both take it from here.
    CopyUtf8Bounded(car->modelFolder, model.description, sizeof car->modelFolder - 1);
}

CAppData* GetAppData() {
    auto& holder = Holder();
    // The holder is set after the constructor returns, so nothing the constructor runs may call
    // GetAppData: it would find the holder empty and build again without end. No lock is taken, so
    // the first call must be over before a second thread calls.
    if (!holder) holder.reset(new CAppData);
    return holder.get();
}

void ResetAppDataForTesting() {
    // Emptied first so that the old object is gone before the new one is built; the second line
    // alone would have both alive for a while. Pointers obtained earlier from GetAppData are
    // invalid afterwards.
    Holder().reset();
    Holder().reset(new CAppData);
}
