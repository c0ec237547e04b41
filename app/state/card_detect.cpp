#include "app/state/card_detect.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <json/json.h>

#include "app/state/app_data.h"
#include "app/state/drive_scan.h"
#include "base/app_log.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/text_bounds.h"
#include "base/whole_file.h"
#include "platform/files.h"
#include "transfer/server_api.h"

int g_bSdCardRead = 0;
int g_bSdModelMatched = 0;
const char* const kUnknownMapVersion = "알 수 없음.";

namespace {

// Every text field is filled cut on a character boundary.
template <size_t N>
void Store(char (&field)[N], const std::string& text, size_t maxBytes = N - 1) {
    CopyUtf8Bounded(field, text.c_str(), maxBytes < N - 1 ? maxBytes : N - 1);
}

// The whole file without a leading byte-order mark; false when it is missing,
// unreadable or over the bound.
bool ReadCardFile(const char* path, std::string* text) {
    if (ReadWholeFile(path, kCardFileLimit, text) != 1) return false;
    if (text->size() >= 3 && text->compare(0, 3, "\xEF\xBB\xBF") == 0) text->erase(0, 3);
    return true;
}

// The first line, at most 199 bytes, without its line end.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, Utf8CutLength(text.c_str(), text.size(), 199));
    size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    return line;
}

// The n-th '.'-separated part of the line; "" where the line has fewer.
std::string Part(const std::string& line, int n) {
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find('.', start);
        if (start == std::string::npos) return "";
        ++start;
    }
    size_t end = line.find('.', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void MatchCardModel(CARD_READ_STATE* state) {
    CAppData* app = GetAppData();
    CModelList& models = app->m_modelList;
    for (int i = 0; i < models.GetCount(); ++i) {
        MODEL_ITEM* type = models.GetModel(i);
        if (strcmp(type->code, app->m_cardTypeCode) != 0) continue;
        LogPrint("SD 카드에 있는 차량정보가 리스트에 존재함. %s 자동 선택!", app->m_cardTypeCode);
        DebugLog("SD 카드에 있는 차량정보가 리스트에 존재함. %s 자동 선택!", app->m_cardTypeCode);
        for (int j = 0; type->submodels && j < type->submodels->getCount(); ++j) {
            const SUBMODEL_ITEM* sub = static_cast<const SUBMODEL_ITEM*>(type->submodels->getAt(j));
            if (strcmp(sub->code, app->m_cardModelCode) != 0) continue;
            LogPrint("SD 카드에 있는 모델정보가 리스트에 존재함. %s 자동 선택!", app->m_cardModelCode);
            DebugLog("SD 카드에 있는 모델정보가 리스트에 존재함. %s 자동 선택!", app->m_cardModelCode);
            if (state) state->modelMatched = 1;
            FillSelectedCar(&app->m_selectedCar, *type, *sub);
            break;
        }
        // The first car type of that code decides, whether or not a model matched.
        return;
    }
}

// "E:\" → "E:", so that the joined paths have one separator.
std::string RootWithoutSeparator(const char* root) {
    std::string r = root ? root : "";
    while (!r.empty() && (r.back() == '\\' || r.back() == '/')) r.pop_back();
    return r;
}

}  // namespace

void ResetCardFlags() {
    g_bSdCardRead = 0;
    g_bSdModelMatched = 0;
    // A reading that finds no version file keeps what is stored: it must be empty then,
    // not the last card's lines, which would make a blank card pass for an updated one.
    CAppData* app = GetAppData();
    app->m_cardSdVersion[0] = 0;
    app->m_cardSwShort[0] = 0;
    app->m_cardSwLine[0] = 0;
    app->m_cardTypeCode[0] = 0;
    app->m_cardModelCode[0] = 0;
    app->m_cardMapText[0] = 0;
    app->m_cardMapVersionLong[0] = 0;
    app->m_cardMapVersion[0] = 0;
}

int ReadSwVersionInfo(const char* swPath, const char* sdPath, CARD_READ_STATE* state) {
    CAppData* app = GetAppData();
    std::string text;
    // The sdversion text counts only beside a swversion.info: one of the two alone is
    // what a write cut short leaves, never a card's mark.
    if (!ReadCardFile(swPath, &text)) {
        Store(app->m_cardSdVersion, std::string());
        return 0;
    }
    const std::string line = FirstLine(text);
    std::string sd;
    Store(app->m_cardSdVersion, ReadCardFile(sdPath, &sd) ? FirstLine(sd) : std::string());
    Store(app->m_cardSwLine, line);
    Store(app->m_cardSwShort, line);
    Store(app->m_cardTypeCode, Part(line, 0));
    Store(app->m_cardModelCode, Part(line, 1));
    MatchCardModel(state);
    return 1;
}

int ReadSdVersion(const char* path, CARD_READ_STATE* state) {
    CAppData* app = GetAppData();
    std::string text;
    if (!ReadCardFile(path, &text)) return 0;
    // The last line read, each line taken up to 1024 bytes.
    std::string last;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        last = line.substr(0, Utf8CutLength(line.c_str(), line.size(), 1024));
        start = end + 1;
    }
    Store(app->m_cardSwLine, last);
    Store(app->m_cardTypeCode, Part(last, 0));
    Store(app->m_cardModelCode, Part(last, 2));
    MatchCardModel(state);
    return 1;
}

int ReadMapVersionSet(const char* path) {
    CAppData* app = GetAppData();
    std::string text;
    if (!ReadCardFile(path, &text)) {
        Store(app->m_cardMapVersionLong, kUnknownMapVersion);
        Store(app->m_cardMapVersion, kUnknownMapVersion);
        return 0;
    }
    Store(app->m_cardMapText, text);
    Json::Value root;
    if (!ParseSvapiAnswer(text, &root)) {
        Store(app->m_cardMapVersionLong, kUnknownMapVersion);
        Store(app->m_cardMapVersion, kUnknownMapVersion);
        return 0;
    }
    const Json::Value& v = root["map_data_version"];
    const std::string version = v.isString() ? v.asString() : std::string();
    Store(app->m_cardMapVersionLong, version);
    Store(app->m_cardMapVersion, version);
    return 1;
}

int ReadSdCardInfo(CARD_READ_STATE* state) {
    if (!state) return 0;
    CAppData* app = GetAppData();
    CardTarget card;
    std::string why;
    if (CheckCardRoot(app->m_sdRoot, &card, &why) != kCardOk) return state->swResult;
    // What is read is of the card held, or of the one that is held from this reading on:
    // every path of its letter reaches that volume or nothing.
    CardTarget held;
    if (GetHeldCard(&held) && !IsSameCard(held)) return state->swResult;
    plat::VolumePin pin(CardIdentity(card));
    const std::string root = RootWithoutSeparator(app->m_sdRoot);
    if (state->swResult == 0) {
        const std::string sw = root + "\\swversion\\swversion.info";
        const std::string sd = root + "\\swversion\\sdversion.info";
        LogPrint("SD 카드 Firmware 버전 경로: %s \n", sw.c_str());
        state->swResult = ReadSwVersionInfo(sw.c_str(), sd.c_str(), state);
    }
    if (state->mapResult == 0) {
        const std::string map = root + "\\NAVI\\VANTREL\\DATA\\KOR\\map_version.set";
        LogPrint("SD 카드 Map 버전 경로: %s \n", map.c_str());
        DebugLog("SD 카드 Map 버전 경로: %s \n", map.c_str());
        if (plat::FileExists(map.c_str())) state->mapResult = ReadMapVersionSet(map.c_str());
    }
    if (state->swResult) HoldCard(card);
    return state->swResult;
}

bool DetectSdCard() {
    char chosen[16];
    if (ScanRemovableDrives(chosen, sizeof chosen) == 0) return false;
    CAppData* app = GetAppData();
    CopyUtf8Bounded(app->m_sdRoot, chosen, sizeof app->m_sdRoot - 1);
    return IsRemovableDrive(app->m_sdRoot);
}
