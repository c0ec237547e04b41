/*
 * Parses a list file into an array of FILE_LIST_ITEM records and leaves out entries whose copy on
 * disk already matches. LoadFileList reads the file into memory, ReadLines walks it through one
 * read position shared by text lines and raw attribute bytes, and AddListItem decides on each
 * entry. The roots are members that key lines overwrite as they are met, so an INSTALL line
 * affects only the entries after it. ReloadFileList sets m_loaded, which turns later comparisons
 * to the installed copies until Reset.
 */
#include "transfer/etc_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/string_util.h"
#include "base/text_bounds.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "transfer/legacy_context.h"
#include "transfer/legacy_paths.h"

namespace {

// A list file is a few hundred entries; anything this large is not one.
constexpr int64_t kMaxListFileBytes = 64ll << 20;
// Lines are read as a 1024-byte line buffer takes them.
constexpr size_t kMaxLineBytes = 1023;
// Detail lines one load logs: every line of a real list (a few hundred entries).
constexpr size_t kLoggedDetails = 1000;

bool IsBlankLine(const std::string& line) { return line == "\n" || line == "\r\n" || line == "\r"; }

}  // namespace

// The file's bytes with a read position.
struct Etc::ListReader {
    std::string bytes;
    size_t pos = 0;

    // pos never passes bytes.size(), since both readers below check before they advance; the
    // subtraction therefore cannot wrap.
    size_t Left() const { return bytes.size() - pos; }
    // The next line with its line end, at most kMaxLineBytes; false at the end.
    bool Line(std::string* line) {
        if (pos >= bytes.size()) return false;
        size_t end = bytes.find('\n', pos);
        size_t n = end == std::string::npos ? bytes.size() - pos : end - pos + 1;
        // A longer line comes out in pieces: 1500 bytes with the line end give 1023, then 477 on
        // the next call.
        if (n > kMaxLineBytes) n = kMaxLineBytes;
        line->assign(bytes, pos, n);
        pos += n;
        return true;
    }
    // All or nothing: when fewer than n bytes are left, neither the position nor the output
    // changes.
    bool Take(BYTE* out, size_t n) {
        if (Left() < n) return false;
        std::memcpy(out, bytes.data() + pos, n);
        pos += n;
        return true;
    }
};

namespace {

bool ReadWhole(const char* path, std::string* out) {
    plat::File file;
    if (!file.open(path, plat::kAccessRead, plat::kOpenExisting)) return false;
    const int64_t size = file.size();
    // The size is checked before the buffer is made, so a huge file costs no memory. The error is
    // set by hand because the caller logs the last error, and no platform call has failed here.
    if (size < 0 || size > kMaxListFileBytes) {
        DebugLog("[LoadFileList] %s: %lld bytes is not a list file", path, (long long)size);
        plat::SetLastError(plat::kErrInvalidParameter);
        return false;
    }
    out->assign((size_t)size, '\0');
    size_t got = 0;
    // One read may return less than was asked, so reading goes on until the buffer is full. A file
    // that ends before its reported size fails; an empty file succeeds and yields no items.
    while (got < out->size()) {
        int64_t r = file.read(&(*out)[got], out->size() - got);
        if (r <= 0) return false;
        got += (size_t)r;
    }
    return true;
}

std::string CutLineEnd(std::string text) {
    size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

Etc::Etc() : m_loaded(0), m_local(0) {
    m_items.init(sizeof(FILE_LIST_ITEM), 500);
    m_serverRoot[0] = m_installRoot[0] = m_listPath[0] = 0;
}

void Etc::Reset() {
    m_serverRoot[0] = m_installRoot[0] = m_listPath[0] = 0;
    m_loaded = 0;
    m_items.removeAll();
}

int Etc::LoadFileList(const char* listPath, int local) {
    if (!listPath || !*listPath) return 0;
    // The field holds 259 bytes and the terminator. This return and the one above come before the
    // items are emptied, so the previous list stays.
    if (std::strlen(listPath) > sizeof m_listPath - 1) {
        DebugLog("[LoadFileList] the list path is too long");
        return 0;
    }
    // ReloadFileList passes m_listPath itself, and strcpy onto its own source is undefined.
    if (listPath != m_listPath) std::strcpy(m_listPath, listPath);
    m_local = local;
    m_items.removeAll();
    LegacyLog(false, "[LoadFileList] param : %s", m_listPath);
    // The list path stands in for both roots until key lines replace them. Roots from an earlier
    // load are kept, since only Reset clears them.
    if (!m_installRoot[0]) {
        CopyUtf8Field(m_serverRoot, m_listPath);
        CopyUtf8Field(m_installRoot, m_listPath);
    }
    ListReader in;
    if (!ReadWhole(m_listPath, &in.bytes)) {
        LegacyLog(false, "[LoadFileList] [ERR] : [%u]", (unsigned)plat::GetLastError());
        return 0;
    }
    m_loading = true;
    m_detailLeft = kLoggedDetails;
    m_blankLines = m_unlogged = 0;
    const int result = ReadLines(in, local);
    m_loading = false;
    if (m_blankLines || m_unlogged)
        LegacyLog(false, "[LoadFileList] %s: %zu blank lines and %zu further lines not logged", m_listPath,
                  m_blankLines, m_unlogged);
    return result;
}

// Spends one unit of the load's budget per line, or counts the line as left out. Outside a load
// there is no budget, so a direct AddListItem call logs everything.
bool Etc::LogDetail() {
    if (!m_loading) return true;
    if (m_detailLeft == 0) {
        ++m_unlogged;
        return false;
    }
    --m_detailLeft;
    return true;
}

int Etc::ReadLines(ListReader& in, int local) {
    const bool pcDevice = GetLegacyContext().pcDevice != 0;
    std::string line;
    while (in.Line(&line)) {
        if (IsBlankLine(line)) {
            ++m_blankLines;
            continue;
        }
        if (LogDetail()) LegacyLog(false, "[LoadFileList] readstring : %s", CutLineEnd(line).c_str());
        // npos is the largest size_t, so the minimum is the earlier marker, or npos when there is
        // none. "INSTALL=a;b//c" has them at 9 and 11 and is cut to "INSTALL=a".
        size_t comment = std::min(line.find("//"), line.find(';'));
        if (comment != std::string::npos) line.resize(comment);
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = TrimWhitespace(line.substr(0, eq)), value = TrimWhitespace(line.substr(eq + 1));
        for (char& c : key) c = plat::AsciiUpper(c);
        if (key == "SERVER") {
            CopyUtf8Field(m_serverRoot, value.c_str());
        } else if (key == "INSTALL") {
            CopyUtf8Field(m_installRoot, value.c_str());
        } else if (key == "FILECNT") {
            const long long n = std::strtoll(value.c_str(), nullptr, 10);
            // Every entry needs at least its attribute bytes, so with 36 per entry and 100 bytes
            // left, 2 passes and 3 is refused. A number too large for strtoll comes back as its
            // maximum and is refused too; text without digits gives 0 entries.
            if (n < 0 || (unsigned long long)n > in.Left() / kFileAttributeDataSize) {
                DebugLog("[LoadFileList] %s: FILECNT %lld does not fit the %zu bytes left", m_listPath, n, in.Left());
                return 0;
            }
            for (long long got = 0; got < n;) {
                std::string entry;
                BYTE raw[kFileAttributeDataSize];
                // The line must be read first, as the attribute bytes start right after its end.
                // They are taken by count because they may themselves contain a newline byte.
                if (!in.Line(&entry) || !in.Take(raw, sizeof raw)) {
                    DebugLog("[LoadFileList] %s: the list ends after %lld of %lld entries", m_listPath, got, n);
                    return 0;
                }
                entry = CutLineEnd(entry);
                if (entry.empty()) {
                    ++m_blankLines;
                } else if (LogDetail()) {
                    LegacyLog(false, "[LoadFileList] readstring : %s", entry.c_str());
                }
                std::string path = ForwardSlashes(entry.substr(0, entry.find(',')).c_str());
                if (path.empty()) continue;   // not an entry; its bytes are gone with it
                ++got;
                FILE_ATTRIBUTE_DATA data;
                ReadFileAttributeData(raw, &data);
                // When the first call adds the entry the second is skipped, so it is not listed
                // twice. A 0, as for a matching installed copy, leads on to the check of the
                // download folder.
                if (pcDevice) {
                    if (!AddListItem(path.c_str(), data, local, 1)) AddListItem(path.c_str(), data, local, 0);
                } else {
                    AddListItem(path.c_str(), data, local, m_loaded);
                }
            }
        }
    }
    return 1;
}

bool Etc::ReloadFileList() {
    m_loaded = 1;
    // The result is ignored: a damaged list still counts as loaded if entries before the damage
    // were added.
    LoadFileList(m_listPath, m_local);
    return GetCount() > 0;
}

int Etc::AddListItem(const char* path, const FILE_ATTRIBUTE_DATA& attributes, int local, int install) {
    if (!path) return 0;
    FILE_LIST_ITEM item;
    // Fields not filled below stay zero, among them crc, which CopyCheckedFile takes as no
    // checksum to compare.
    std::memset(&item, 0, sizeof item);
    item.writeTime = attributes.lastWriteTime;
    item.size = ((uint64_t)attributes.sizeHigh << 32) | attributes.sizeLow;
    CopyUtf8Field(item.path, path);
    const LEGACY_CONTEXT context = GetLegacyContext();
    // Local items are added without any look at the disk.
    if (local) {
        const std::string second = JoinLegacyPath(JoinLegacyPath(context.tblRoot, m_installRoot), path);
        CopyUtf8Field(item.localPath, ForwardSlashes(second.c_str()).c_str());
        return m_items.add(&item) ? 1 : 0;
    }
    CopyUtf8Field(item.localPath, path);

    std::string base;
    if (install) {
        // The installed copy lies below the table header's root on the install root.
        base = context.installRoot[0] ? JoinLegacyPath(context.installRoot, context.tblRoot) : std::string();
    } else if (context.downloadRoot[0]) {
        // The car's download folder, made when missing.
        MakeFolderPath(context.downloadRoot);
        base = std::string(context.downloadRoot) + "\\" + context.carFolder;
        MakeFolderPath(base.c_str());
    }
    const std::string full = JoinLegacyPath(JoinLegacyPath(base, m_installRoot), path);
    if (LogDetail()) LegacyLog(false, "[Etc::AddListItem] fullpath : %s", full.c_str());
    if (LogDetail())
        LegacyLog(false, "[Etc::AddListItem] Server : (%u, %u), (%u, %u)", item.writeTime.dwHighDateTime,
                  item.writeTime.dwLowDateTime, attributes.sizeHigh, attributes.sizeLow);
    plat::FileInfo info;
    // Without a folder to look in, or without the file, the entry is needed.
    if (!base.empty() && plat::GetFileInfo(full.c_str(), &info)) {
        const DWORD high = (DWORD)(info.size >> 32), low = (DWORD)info.size;
        if (LogDetail())
            LegacyLog(false, "[Etc::AddListItem] Install : (%u, %u), (%u, %u)", info.lastWriteTime.dwHighDateTime,
                      info.lastWriteTime.dwLowDateTime, high, low);
        // Write times match when their high words agree; one step of that word is 2^32 units of
        // 100 ns, about 429 seconds. The size must agree in both halves.
        if (info.lastWriteTime.dwHighDateTime == item.writeTime.dwHighDateTime && high == attributes.sizeHigh &&
            low == attributes.sizeLow)
            return 0;
    }
    return m_items.add(&item) ? 1 : 0;
}

// Scans from the front, so the first of several equal paths wins. Items loaded with local hold the
// joined path in localPath, and the caller must pass that form to find them.
FILE_LIST_ITEM* Etc::FindItem(const char* path) const {
    if (!path) return nullptr;
    char wanted[260];
    CopyUtf8Bounded(wanted, path, 259);
    for (int i = 0; i < GetCount(); ++i)
        if (plat::AsciiEqualsNoCase(GetItem(i)->localPath, wanted)) return GetItem(i);
    return nullptr;
}
