#include "transfer/download_list.h"

#include <json/json.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/app_log.h"
#include "base/byte_order.h"
#include "base/debug_log.h"
#include "base/file_helpers.h"
#include "base/folders.h"
#include "base/text_bounds.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/json_reader.h"
#include "platform/message_pump.h"
#include "platform/paths.h"
#include "platform/replacing_file.h"
#include "platform/thread.h"
#include "transfer/crc_cache.h"
#include "transfer/path_check.h"

const char* const kCardUpdateNames[kCardUpdateNameCount] = {
    "DATA", "NAVI", "vr2_6", "CORVENNA", "CORVENNA_M", "swversion", "PRADWICK_Navi.apk",
};

namespace {

constexpr size_t kMaxLocalPath = 259;
constexpr uint64_t kMaxListFileBytes = 64ull << 20;
// Far more files than any real update holds.
constexpr Json::ArrayIndex kMaxListFiles = 100000;
// A list answer at least this long is read on a worker when the UI thread asks.
constexpr size_t kWorkerListBytes = 1u << 20;
constexpr int64_t kFileTimeEpochSeconds = 11644473600LL;   // 1601-01-01 to 1970-01-01

void NoItemFree(void*) {}

void PutU32(BYTE* p, uint32_t v) { WriteLe32(p, v); }
void PutU64(BYTE* p, uint64_t v) {
    WriteLe32(p, (uint32_t)v);
    WriteLe32(p + 4, (uint32_t)(v >> 32));
}
uint32_t GetU32(const BYTE* p) { return ReadLe32(p); }
uint64_t GetU64(const BYTE* p) { return (uint64_t)ReadLe32(p) | ((uint64_t)ReadLe32(p + 4) << 32); }

void CopyField(char* dst, size_t size, const std::string& text) { CopyUtf8Bounded(dst, text.c_str(), size - 1); }

std::string BackslashPath(const char* text) {
    std::string out = text;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// folder + rel with exactly one separator between them.
std::string JoinLocal(const std::string& folder, const std::string& rel) {
    if (folder.empty()) return rel;
    bool folderSep = folder.back() == '\\' || folder.back() == '/';
    bool relSep = !rel.empty() && (rel[0] == '\\' || rel[0] == '/');
    if (folderSep && relSep) return folder + rel.substr(1);
    if (!folderSep && !relSep) return folder + "\\" + rel;
    return folder + rel;
}

// Decimal digits only, within 32 bits.
bool ParseCrcText(const std::string& text, DWORD* out) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (uint64_t)(ch - '0');
    }
    if (value > 0xFFFFFFFFull) return false;
    *out = (DWORD)value;
    return true;
}

// The element's members in the types and ranges the list must hold; otherwise *why
// says what is wrong and the element is refused.
bool ReadElement(const Json::Value& e, std::string* path, uint64_t* modified, uint64_t* size, DWORD* crc,
                 const char** why) {
    *why = "not an entry";
    if (!e.isObject()) return false;
    const Json::Value& p = e["path"];
    if (!p.isString()) return false;
    *path = p.asString();
    const Json::Value& m = e["modified_date"];
    const Json::Value& s = e["size"];
    const Json::Value& c = e["crc"];
    if (!m.isIntegral() || !m.isUInt64()) {
        *why = "bad modified_date";
        return false;
    }
    if (!s.isIntegral() || !s.isUInt64()) {
        *why = "bad size";
        return false;
    }
    *modified = m.asUInt64();
    *size = s.asUInt64();
    if (c.isString()) {
        if (ParseCrcText(c.asString(), crc)) return true;
    } else if (c.isIntegral() && c.isUInt()) {
        *crc = (DWORD)c.asUInt();
        return true;
    }
    *why = "bad crc";
    return false;
}

// Seconds, or milliseconds when the value has eleven digits or more.
int64_t ModifiedSeconds(uint64_t value) {
    size_t digits = UInt64ToString(value).size();
    for (size_t i = 10; i < digits; ++i) value /= 10;
    return (int64_t)value;
}

// A list file's path: the download root and the model's file name, at most 259.
std::string ModelFilePath(const TRANSFER_SESSION& session, const char* name) {
    std::string path = std::string(session.downloadRoot) + MakeModelFileName(session.modelFolder, name);
    return path.size() > kMaxLocalPath ? std::string() : path;
}

void CreateFolder(const std::string& folder) { CreateDirectoryTree((folder + "\\").c_str()); }

}  // namespace

// ---- the record ---------------------------------------------------------------------

void WriteFileListItem(const FILE_LIST_ITEM& item, BYTE out[kFileListItemSize]) {
    memset(out, 0, kFileListItemSize);
    memcpy(out + 0, item.path, sizeof item.path);
    memcpy(out + 260, item.localPath, sizeof item.localPath);
    out[259] = 0;
    out[519] = 0;
    PutU32(out + 520, item.writeTime.dwLowDateTime);
    PutU32(out + 524, item.writeTime.dwHighDateTime);
    PutU64(out + 528, item.size);
    PutU64(out + 536, item.existingSize);
    PutU32(out + 544, (uint32_t)item.isValid);
    PutU32(out + 548, (uint32_t)item.needDownload);
    PutU32(out + 552, item.crc);
    PutU32(out + 556, item.localCrc);
    PutU32(out + 560, (uint32_t)item.isMap);
}

void ReadFileListItem(const BYTE in[kFileListItemSize], FILE_LIST_ITEM* item) {
    memset(item, 0, sizeof *item);
    memcpy(item->path, in + 0, sizeof item->path);
    memcpy(item->localPath, in + 260, sizeof item->localPath);
    item->path[sizeof item->path - 1] = 0;
    item->localPath[sizeof item->localPath - 1] = 0;
    item->writeTime.dwLowDateTime = GetU32(in + 520);
    item->writeTime.dwHighDateTime = GetU32(in + 524);
    item->size = GetU64(in + 528);
    item->existingSize = GetU64(in + 536);
    item->isValid = (int32_t)GetU32(in + 544);
    item->needDownload = (int32_t)GetU32(in + 548);
    item->crc = GetU32(in + 552);
    item->localCrc = GetU32(in + 556);
    item->isMap = (int32_t)GetU32(in + 560);
}

// ---- the list -----------------------------------------------------------------------

CDownloadFileList::CDownloadFileList() : m_cardNames(&m_vtFileListMap, &m_vtFileListFirmware) {
    m_fileList.init(kFileListItemSize, 100);
    m_fileList.setFreeCallback(NoItemFree);
    ClearTotals();
    m_totalSize = 0;
    ClearTransferSession(&m_session);
}

CDownloadFileList::~CDownloadFileList() = default;

void CDownloadFileList::SetSession(const TRANSFER_SESSION& session) {
    if (&session != &m_session) memcpy(&m_session, &session, sizeof m_session);
    // The list needs no token; it never keeps one.
    WipeTransferSession(&m_session);
}


void CDownloadFileList::ClearTotals() {
    m_downloadSize = 0;
    m_passCount = 0;
    m_passSize = 0;
    m_partialSize = 0;
}

int CDownloadFileList::PrepareDownloadFolder() {
    const TRANSFER_SESSION& s = m_session;
    CCachedCRCChecker& cache = GetCrcCache();
    m_fileList.removeAll();
    m_totalSize = 0;
    ClearTotals();
    m_vtFileListMap.clear();
    m_vtFileListFirmware.clear();
    m_setSDcardPathDel.clear();
    m_vtRefused.clear();
    m_cardNames.Clear();
    m_unreadable = 0;
    m_folder.clear();

    // What the cache holds for the model before is kept before it is pointed elsewhere.
    cache.SaveCacheIfDirty();

    const std::string root = s.downloadRoot;
    const std::string name = s.modelFolder;
    int check = CheckModelFolderName(name);
    if (root.empty() || check != kPathOk) {
        LogPrint("model folder refused (%s): [%s]", root.empty() ? "no download folder" : PathCheckReason(check),
                 PrintablePath(name).c_str());
        DebugLog("model folder refused (%s): [%s]", root.empty() ? "no download folder" : PathCheckReason(check),
                 PrintablePath(name).c_str());
        cache.Reset();
        cache.SetCachePath("");
        cache.SetPrefix("");
        return 0;
    }
    const std::string folder = root + "\\" + name;
    if (folder.size() > kMaxLocalPath) {
        LogPrint("model folder path too long: %s", folder.c_str());
        cache.Reset();
        cache.SetCachePath("");
        cache.SetPrefix("");
        return 0;
    }
    CreateFolder(root);
    CreateFolder(folder);
    m_folder = folder;
    CreateFolder(root);

    const std::string cachePath = root + MakeModelFileName(s.modelFolder, "\\crc.dat");
    cache.Reset();
    cache.SetCachePath(cachePath.c_str());
    cache.SetPrefix(m_folder.c_str());
    if (cache.LoadCache()) {
        cache.CheckFirmwareVersion(s.latest.firmware);
        cache.CheckMapVersion(s.latest.map);
    } else {
        cache.SetFirmwareVersion(s.latest.firmware);
        cache.SetMapVersion(s.latest.map);
    }
    return 1;
}

int CDownloadFileList::BuildDownloadFileList(const char* answer, int isMap) {
    const plat::MessagePump* pump = plat::GetMessagePump();
    const bool onUi = pump && pump->onUiThread && pump->onUiThread();
    if (!onUi || !answer || strlen(answer) < kWorkerListBytes) return BuildFromAnswer(answer, isMap);
    // A long list is read on a worker while the window keeps running. Nothing else
    // touches the list meanwhile: the screen waits for it in this call.
    std::atomic<bool> done{false};
    int count = 0;
    plat::Thread worker;
    if (!worker.start([&] {
            count = BuildFromAnswer(answer, isMap);
            done = true;
        }))
        return BuildFromAnswer(answer, isMap);
    while (!done) plat::WaitPumping(10);
    worker.join(plat::Thread::kInfinite);
    return count;
}

int CDownloadFileList::BuildFromAnswer(const char* answer, int isMap) {
    if (m_folder.empty()) {
        // No checked model folder: nothing may be looked up or written.
        LogPrint("BuildDownloadFileList: no model folder");
        return m_fileList.getCount();
    }
    {
        // A list may be tens of megabytes: it is read where it lies, one entry parsed
        // at a time. Each folder is looked up once; the entries' lines are written
        // together.
        plat::LookupScope lookups;
        LogBatch lines;
        const size_t length = answer ? strlen(answer) : 0;
        std::string why;
        long files = -1;
        size_t index = 0;
        const int read =
            length == 0 ? plat::kJsonBad
                        : plat::ReadJsonArrayMember(answer, length, plat::kJsonFileListBounds, "files", kMaxListFiles,
                                                    [&](Json::Value& e) { TakeElement(e, index++, isMap); }, &files,
                                                    &why);
        if (read == plat::kJsonTooMany && files > 0) {
            why = std::to_string(files) + " files, more than " + std::to_string(kMaxListFiles);
        }
        if (read != plat::kJsonOk && length > 0) {
            LogPrint("file list refused: %s", why.c_str());
            DebugLog("file list refused: %s", why.c_str());
        }
        if (read != plat::kJsonOk || files < 0) ++m_unreadable;
    }

    CreateFolder(m_session.downloadRoot);
    WriteListFiles();

    // At list time the chosen card; the clean-up fills the set again from the card it
    // has checked before it deletes anything.
    FillCardDeletePaths(m_session.cardRoot);
    LogPrint("m_setSDcardPathDel size: %d", (int)m_setSDcardPathDel.size());
    for (const std::string& p : m_setSDcardPathDel) LogPrint("  %s", p.c_str());

    LogPrint("m_fileList.getCount() : %d", m_fileList.getCount());
    return m_fileList.getCount();
}

void CDownloadFileList::TakeElement(const Json::Value& element, size_t index, int isMap) {
    std::string path;
    uint64_t modified = 0, size = 0;
    DWORD crc = 0;
    const char* bad = nullptr;
    if (!ReadElement(element, &path, &modified, &size, &crc, &bad)) {
        std::string shown = path.empty() ? "#" + std::to_string(index) : PrintablePath(path);
        LogPrint("file list entry refused (%s): %s", bad, shown.c_str());
        DebugLog("file list entry refused (%s): %s", bad, shown.c_str());
        m_vtRefused.push_back(shown);
        return;
    }

    std::string checked;
    int check = CheckListPath(path, &checked);
    if (check == kPathOk && m_folder.size() + checked.size() > kMaxLocalPath) check = kPathTooLong;
    if (check != kPathOk) {
        std::string shown = PrintablePath(path);
        LogPrint("file list path refused (%s): %s", PathCheckReason(check), shown.c_str());
        DebugLog("file list path refused (%s): %s", PathCheckReason(check), shown.c_str());
        m_vtRefused.push_back(shown);
        return;
    }
    const std::string rel = BackslashPath(checked.c_str());
    if (CardNames::HoldsPartName(rel)) {
        // The copy writes each file under that name first: it would take the entry's place.
        std::string shown = PrintablePath(path);
        LogPrint("file list path refused (the name the copy keeps for itself on the card): %s", shown.c_str());
        DebugLog("file list path refused (the name the copy keeps for itself on the card): %s", shown.c_str());
        m_vtRefused.push_back(shown);
        return;
    }
    if (!m_cardNames.Fits(rel)) {
        // Both would be one file on the card: the list is damaged.
        std::string shown = PrintablePath(path);
        LogPrint("file list path refused (one name on the card with an earlier entry): %s", shown.c_str());
        DebugLog("file list path refused (one name on the card with an earlier entry): %s", shown.c_str());
        m_vtRefused.push_back(shown);
        return;
    }

    FILE_LIST_ITEM e;
    memset(&e, 0, sizeof e);
    UnixTimeToFileTime(ModifiedSeconds(modified), &e.writeTime);
    CopyField(e.path, sizeof e.path, checked);
    CopyField(e.localPath, sizeof e.localPath, checked);
    e.size = size;
    e.crc = crc;
    e.isMap = isMap ? 1 : 0;

    // The list files are kept here, not in the check, so that a check made twice
    // never lists a file twice.
    (isMap ? m_vtFileListMap : m_vtFileListFirmware).push_back(rel);
    m_cardNames.Take(isMap ? 0 : 1);
    uint64_t existing = 0;
    if (IsPassFile(&e, isMap, &existing)) {
        m_passSize += e.size;
        m_passCount += 1;
    } else {
        m_downloadSize += e.size;
        e.needDownload = 1;
        m_partialSize += existing;
    }
    m_totalSize += e.size;
    m_fileList.add(&e);
}

void CDownloadFileList::WriteListFiles() {
    LogPrint("m_vtFileListMap size: %d", (int)m_vtFileListMap.size());
    std::string mapPath = ModelFilePath(m_session, "\\FileListMap.dat");
    if (!mapPath.empty()) WriteFileListDat(mapPath.c_str(), m_vtFileListMap);
    LogPrint("m_vtFileListFirmware size: %d", (int)m_vtFileListFirmware.size());
    std::string swPath = ModelFilePath(m_session, "\\FileListFirmware.dat");
    if (!swPath.empty()) WriteFileListDat(swPath.c_str(), m_vtFileListFirmware);
}

int CDownloadFileList::IsPassFile(const FILE_LIST_ITEM* entry, int isMap, uint64_t* existing) {
    if (existing) *existing = 0;
    if (!entry || m_folder.empty()) return 0;
    const std::string full = JoinLocal(m_folder, BackslashPath(entry->localPath));
    // One look: whether it is there, a file, and its size.
    plat::FileInfo info;
    if (!plat::GetFileInfo(full.c_str(), &info) || (info.attributes & plat::kAttrDirectory)) return 0;
    const uint64_t have = info.size;
    if (existing) *existing = have;
    // A file of another size fails whatever its CRC: it is not read.
    if (have != entry->size) return 0;
    if (entry->crc == 0) return 1;
    LogPrint("%s CRC 체크 시작..", full.c_str());
    DebugLog("%s CRC 체크 시작..", full.c_str());
    DWORD crc = 0;
    CCachedCRCChecker& cache = GetCrcCache();
    // Reading the file may take long: the lines so far go out first.
    if (!cache.FindFileCrc(full.c_str(), &crc, isMap)) FlushLogBatch();
    int got = cache.GetFileCrc(full.c_str(), &crc, isMap);
    LogPrint("%s CRC 체크 완료..", full.c_str());
    DebugLog("%s CRC 체크 완료..", full.c_str());
    return got && crc == entry->crc ? 1 : 0;
}

void CDownloadFileList::UnixTimeToFileTime(int64_t seconds, FILETIME* out) {
    if (!out) return;
    uint64_t value = 0;
    if (seconds > -kFileTimeEpochSeconds) value = (uint64_t)(seconds + kFileTimeEpochSeconds) * 10000000ull;
    out->dwLowDateTime = (DWORD)value;
    out->dwHighDateTime = (DWORD)(value >> 32);
}

int CDownloadFileList::GetDownloadCount() const {
    int count = 0;
    for (int i = 0; i < m_fileList.getCount(); ++i)
        if (GetItem(i)->needDownload) ++count;
    return count;
}

int CDownloadFileList::FillCardDeletePaths(const char* cardRoot) {
    m_setSDcardPathDel.clear();
    char letter = cardRoot ? cardRoot[0] : 0;
    bool drive = ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && cardRoot[1] == ':' &&
                 (cardRoot[2] == 0 || cardRoot[2] == '\\' || cardRoot[2] == '/');
    if (!drive) return 0;
    const std::string root = std::string(1, letter) + ":\\";
    for (const char* name : kCardUpdateNames) m_setSDcardPathDel.insert(root + name);
    return (int)m_setSDcardPathDel.size();
}

// ---- helpers ------------------------------------------------------------------------

std::string UInt64ToString(uint64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%llu", (unsigned long long)value);
    return text;
}

int WriteFileListDat(const char* path, const std::vector<std::string>& lines) {
    if (!path) return 0;
    // Whole or not at all: a kill never leaves half a list that the next run would
    // delete files by. In writes of a megabyte: a list of 100,000 files is a few
    // writes, not 100,000, and never a second copy of the whole list in memory.
    plat::ReplacingFile file;
    bool ok = file.open(path);
    constexpr size_t kChunk = 1u << 20;
    std::string text;
    text.reserve(kChunk + 512);
    for (size_t i = 0; i < lines.size() && ok; ++i) {
        if (i > 0) text.push_back('\n');
        text += lines[i];
        if (text.size() >= kChunk || i + 1 == lines.size()) {
            ok = file.write(text.data(), text.size());
            text.clear();
        }
    }
    ok = ok && file.commit();
    // In the debug log too, which is always written.
    if (!ok) LogBoth("list file not written: %s (error %u)", path, (unsigned)plat::GetLastError());
    return ok ? 1 : 0;
}

int ReadFileListDat(const char* path, std::vector<std::string>* lines) {
    if (!lines) return 0;
    lines->clear();
    FILE* file = plat::OpenStream(path, "rb");
    if (!file) return 0;
    std::string bytes;
    char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) {
        bytes.append(block, n);
        if (bytes.size() > kMaxListFileBytes) break;
    }
    fclose(file);
    if (bytes.size() > kMaxListFileBytes) {
        LogPrint("list file too large: %s", path);
        return 0;
    }
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            int check = CheckListPath(line, nullptr);
            if (check == kPathOk) {
                if (line[0] != '\\' && line[0] != '/') line = "\\" + line;
                lines->push_back(line);
            } else {
                LogPrint("list file line refused (%s): %s", PathCheckReason(check), PrintablePath(line).c_str());
            }
        }
        start = end + 1;
    }
    return 1;
}

std::string MakeModelFileName(const char* modelFolder, const char* path) {
    const std::string in = path ? path : "";
    const std::string model = modelFolder ? modelFolder : "";
    size_t slash = in.rfind('\\');
    if (slash == std::string::npos) return model + "_" + in;
    return in.substr(0, slash + 1) + model + "_" + in.substr(slash + 1);
}
