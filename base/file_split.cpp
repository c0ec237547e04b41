#include "base/file_split.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/system.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/replacing_file.h"

namespace {

constexpr size_t kBlock = 1024;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool StoreFolder(char* field, const char* path) {
    if (!path) return false;
    size_t n = std::strlen(path);
    bool needSlash = n == 0 || !IsSeparator(path[n - 1]);
    if (n + (needSlash ? 1 : 0) >= kSplitPathSize) return false;
    std::memcpy(field, path, n);
    if (needSlash) field[n++] = '\\';
    field[n] = 0;
    return true;
}

bool StorePath(char* field, const char* path) {
    if (!path) return false;
    size_t n = std::strlen(path);
    if (n >= kSplitPathSize) return false;
    std::memcpy(field, path, n + 1);
    return true;
}

// stem + the part number; false when it would not fit a path field.
bool NumberedPart(const std::string& stem, int number, std::string* out) {
    char num[16];
    FormatPartNumber(number, num, sizeof num);
    *out = stem + num;
    return out->size() < kSplitPathSize;
}

// A part is there when a file has its name, whether it can be read or not; a folder
// of that name is none.
bool PartPresent(const std::string& path) {
    return plat::FileExists(path.c_str()) && !plat::IsDirectory(path.c_str());
}

// Target + name + "." + part number; false when it would not fit a path field.
bool PartPath(const char* target, const char* name, int number, std::string* out) {
    return NumberedPart(std::string(target) + name + ".", number, out);
}

// A file written whole under its name, or not at all; its folders are made when the
// first try fails.
bool OpenWhole(const char* path, plat::ReplacingFile* file) {
    return file->open(path) || (CreatePathFolders(path) && file->open(path));
}

// Whether two paths name one place, a file there or not: the same last component
// (ASCII case aside, as a card's file system takes it) in one folder.
bool NamesOnePlace(const std::string& a, const std::string& b) {
    const size_t endA = a.find_last_of("\\/"), endB = b.find_last_of("\\/");
    if (endA == std::string::npos || endB == std::string::npos) return false;
    return plat::AsciiEqualsNoCase(a.c_str() + endA + 1, b.c_str() + endB + 1) &&
           plat::IsSameFile(a.substr(0, endA + 1).c_str(), b.substr(0, endB + 1).c_str());
}

// Moves the file at `path` to a free name beside it ("<path>.old", "<path>.old2", ...).
bool MoveAside(const std::string& path, std::string* aside) {
    for (int k = 1; k < 100; ++k) {
        *aside = path + ".old" + (k > 1 ? std::to_string(k) : "");
        if (plat::FileExists(aside->c_str())) continue;
        if (plat::MoveFile(path.c_str(), aside->c_str(), false)) return true;
        if (plat::GetLastError() != plat::kErrAlreadyExists) break;
    }
    aside->clear();
    return false;
}

// Gives each written part its name. One part replaces the file at its name in one
// step. Of several, the files at their names stay until every new part has its name:
// they are moved aside first and removed at the end, and when a part cannot take its
// name they come back and the parts named so far go, so that the files are as they
// were. (A kill in between leaves them under their ".old" names.)
bool NameParts(std::vector<std::unique_ptr<plat::ReplacingFile>>& parts, const std::vector<std::string>& paths) {
    if (parts.size() == 1) return parts[0]->commit();
    std::vector<std::string> asides(parts.size());
    size_t named = 0;
    bool ok = true;
    for (size_t k = 0; ok && k < paths.size(); ++k)
        if (plat::FileExists(paths[k].c_str())) ok = MoveAside(paths[k], &asides[k]);
    while (ok && named < parts.size()) {
        if (parts[named]->commit()) ++named;
        else ok = false;
    }
    if (ok) {
        for (const std::string& aside : asides)
            if (!aside.empty() && !plat::DeleteFile(aside.c_str())) DebugLog("split: %s stays behind", aside.c_str());
        return true;
    }
    for (size_t k = 0; k < paths.size(); ++k) {
        const char* path = paths[k].c_str();
        if (k < named && asides[k].empty()) plat::DeleteFile(path);
        if (!asides[k].empty() && !plat::MoveFile(asides[k].c_str(), path, k < named))
            DebugLog("split: %s stays as %s", path, asides[k].c_str());
    }
    return false;
}

class Progress {
public:
    Progress(const SplitProgressCallback& cb, uint64_t step) : cb_(cb), step_(step) {}
    void add(uint64_t n) {
        total_ += n;
        if (cb_ && total_ - reported_ >= step_) report();
    }
    void finish() {
        if (cb_ && total_ != reported_) report();
    }

private:
    void report() {
        reported_ = total_;
        cb_(total_);
    }
    const SplitProgressCallback& cb_;
    uint64_t step_;
    uint64_t total_ = 0;
    uint64_t reported_ = 0;
};

// The error callback, else the owner window (which answers before the work goes on),
// else every top-level window.
void Notify(int code, int value, int* lastError, const SplitErrorCallback& cb, HWND owner, UINT broadcast,
            const char* who) {
    *lastError = value;
    if (cb) {
        cb(value);
    } else if (owner) {
        plat::ui::SendMessage(owner, kSplitNotifyMessage, (WPARAM)code, (LPARAM)value);
    } else {
        plat::ui::PostMessage(plat::ui::kHwndBroadcast, broadcast, (WPARAM)code, (LPARAM)value);
        DebugLog("%s: notification %d, error %d", who, code, value);
    }
}

}  // namespace

// ---- CFileSplitter ----

CFileSplitter::CFileSplitter() : broadcastMessage_(plat::ui::RegisterWindowMessage(kSplitBroadcastName)) { reset(); }

CFileSplitter::CFileSplitter(const char* source) : CFileSplitter() { setSource(source); }

CFileSplitter::CFileSplitter(HWND owner) : CFileSplitter() { owner_ = owner; }

CFileSplitter::CFileSplitter(const char* source, HWND owner) : CFileSplitter() {
    owner_ = owner;
    setSource(source);
}

void CFileSplitter::reset() {
    source_[0] = 0;
    target_[0] = 0;
    partSize_ = 0;
    partCount_ = 0;
    lastError_ = 0;
    mode_ = 1;
    progressStep_ = 0;
    errorCallback_ = nullptr;
    progressCallback_ = nullptr;
}

void CFileSplitter::notify(int code, int value) {
    Notify(code, value, &lastError_, errorCallback_, owner_, broadcastMessage_, "split");
}

bool CFileSplitter::setSource(const char* path) {
    if (!StorePath(source_, path) || !CanOpenForRead(source_)) {
        notify(1, kSplitErrSourceUnreadable);
        return false;
    }
    return true;
}

bool CFileSplitter::setTargetFolder(const char* path) { return StoreFolder(target_, path); }

void CFileSplitter::setPartSize(uint64_t bytes) {
    partSize_ = bytes;
    mode_ = 1;
}

void CFileSplitter::setPartCount(int count) {
    partCount_ = count;
    mode_ = 2;
}

void CFileSplitter::setProgress(SplitProgressCallback callback, uint64_t step) {
    progressCallback_ = std::move(callback);
    progressStep_ = progressCallback_ ? step : 0;
}

uint64_t CFileSplitter::getPartSize() {
    if (!CanOpenForRead(source_)) {
        notify(1, kSplitErrSourceUnreadable);
        return 0;
    }
    if (mode_ == 2) return partCount_ > 0 ? GetFileSize64(source_) / (uint64_t)partCount_ : 0;
    return partSize_;
}

int CFileSplitter::realPartCount(uint64_t fileSize, uint64_t partSize) const {
    if (partSize == 0) return 0;
    uint64_t n = fileSize / partSize + (fileSize % partSize ? 1 : 0);
    return n > (uint64_t)INT_MAX ? INT_MAX : (int)n;
}

int CFileSplitter::getPartCount() {
    if (mode_ == 2) return partCount_;
    return realPartCount(GetFileSize64(source_), partSize_);
}

bool CFileSplitter::split() {
    if (!CanOpenForRead(source_)) {
        notify(1, kSplitErrSourceUnreadable);
        return false;
    }
    char name[kSplitPathSize];
    if (PathPart(source_, name, sizeof name, kPathName | kPathExtension) <= 0) {
        notify(1, kSplitErrBadArgument);
        return false;
    }
    uint64_t partSize = getPartSize();
    if (partSize == 0) {
        notify(1, kSplitErrBadArgument);
        return false;
    }
    const uint64_t size = GetFileSize64(source_);
    // A source no larger than a part is copied whole, as the one file without a number.
    const bool whole = size <= partSize;
    // By count, a size that does not divide evenly needs one more part: the limit is
    // checked on the parts actually written.
    if (!whole && realPartCount(size, partSize) > kMaxSplitParts) {
        notify(1, kSplitErrTooManyParts);
        return false;
    }
    plat::File in;
    if (!in.open(source_, plat::kAccessRead, plat::kOpenExisting)) {
        notify(1, whole ? kSplitErrCreate : kSplitErrOpenRead);
        return false;
    }

    // Each part is written whole under a temporary name; all of them take their names
    // only once the source is read to its end, so a failed split leaves what was there.
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<plat::ReplacingFile>> parts;
    plat::ReplacingFile* part = nullptr;
    uint64_t inPart = 0;
    int error = -1;
    auto openPart = [&]() {
        std::string path;
        if (whole) {
            path = std::string(target_) + name;
            if (path.size() >= kSplitPathSize) return false;
        } else if (!PartPath(target_, name, (int)parts.size() + 1, &path)) {
            return false;
        }
        // A part that is the source itself (a hard link of that name) is refused.
        if (plat::IsSameFile(path.c_str(), source_)) return false;
        auto file = std::make_unique<plat::ReplacingFile>();
        if (!OpenWhole(path.c_str(), file.get())) return false;
        part = file.get();
        parts.push_back(std::move(file));
        paths.push_back(path);
        inPart = 0;
        return true;
    };
    // A whole copy reports no progress.
    const SplitProgressCallback none;
    Progress progress(whole ? none : progressCallback_, progressStep_);
    unsigned char block[kBlock];
    for (;;) {
        const int64_t read = in.read(block, sizeof block);
        if (read <= 0) {
            if (read < 0) error = kSplitErrOpenRead;
            break;
        }
        const size_t got = (size_t)read;
        size_t at = 0;
        while (at < got && error < 0) {
            if (!part && !openPart()) {
                error = kSplitErrCreate;
                break;
            }
            size_t n = got - at;
            if ((uint64_t)n > partSize - inPart) n = (size_t)(partSize - inPart);
            if (!part->write(block + at, n)) {
                error = kSplitErrWrite;
                break;
            }
            at += n;
            inPart += n;
            if (inPart == partSize) part = nullptr;
        }
        if (error >= 0) break;
        progress.add(got);
    }
    in.close();
    // An empty source is copied as an empty file.
    if (error < 0 && parts.empty() && !openPart()) error = kSplitErrCreate;
    if (error < 0 && !NameParts(parts, paths)) error = kSplitErrWrite;
    if (error >= 0) {
        // What the copy of a whole file fails with.
        notify(1, whole ? kSplitErrCreate : error);
        return false;
    }
    plat::FileInfo from;
    if (whole && plat::GetFileInfo(source_, &from)) {
        // A copy keeps the source's times and its read-only mark.
        const char* copy = paths[0].c_str();
        plat::SetFileTimes(copy, nullptr, &from.lastAccessTime, &from.lastWriteTime);
        if (from.attributes & plat::kAttrReadOnly) plat::SetFileAttributes(copy, plat::kAttrReadOnly);
    }
    progress.finish();
    return true;
}

// ---- CFileJoiner ----

CFileJoiner::CFileJoiner(HWND owner) : CFileJoiner() { owner_ = owner; }

CFileJoiner::CFileJoiner() : broadcastMessage_(plat::ui::RegisterWindowMessage(kSplitBroadcastName)) {
    firstPart_[0] = 0;
    target_[0] = 0;
    lastError_ = 0;
    progressStep_ = 0;
    processed_ = reported_ = 0;
}

CFileJoiner::~CFileJoiner() { closeOutput(); }

void CFileJoiner::closeOutput() {
    // What was appended takes the output's name.
    if (out_) out_->commit();
    out_.reset();
}

void CFileJoiner::reset() { closeOutput(); }

void CFileJoiner::notify(int code, int value) {
    Notify(code, value, &lastError_, errorCallback_, owner_, broadcastMessage_, "join");
}

bool CFileJoiner::setFirstPart(const char* path) {
    if (!StorePath(firstPart_, path) || !CanOpenForRead(firstPart_)) {
        notify(1, kSplitErrSourceUnreadable);
        return false;
    }
    return true;
}

bool CFileJoiner::setTargetFolder(const char* path) { return StoreFolder(target_, path); }

void CFileJoiner::setProgress(SplitProgressCallback callback, uint64_t step) {
    progressCallback_ = std::move(callback);
    progressStep_ = progressCallback_ ? step : 0;
}

bool CFileJoiner::openOutput(const char* path) {
    closeOutput();
    auto out = std::make_unique<plat::ReplacingFile>();
    if (!path || !*path || !OpenWhole(path, out.get())) {
        notify(1, kSplitErrCreate);
        return false;
    }
    out_ = std::move(out);
    return true;
}

bool CFileJoiner::appendPart(const char* path) {
    if (!out_) {
        notify(1, kSplitErrNoOutput);
        return false;
    }
    plat::File in;
    if (!path || !*path || !in.open(path, plat::kAccessRead, plat::kOpenExisting)) {
        notify(1, kSplitErrOpenRead);
        return false;
    }
    unsigned char block[kBlock];
    bool ok = true;
    for (;;) {
        const int64_t read = in.read(block, sizeof block);
        if (read <= 0) {
            if (read < 0) {
                notify(1, kSplitErrOpenRead);
                ok = false;
            }
            break;
        }
        const size_t got = (size_t)read;
        if (!out_->write(block, got)) {
            notify(1, kSplitErrWrite);
            ok = false;
            break;
        }
        processed_ += got;
        if (progressCallback_ && processed_ - reported_ >= progressStep_) {
            reported_ = processed_;
            progressCallback_(processed_);
        }
    }
    return ok;
}

bool CFileJoiner::join(const char* name, char* outPath, size_t outPathSize, char* outName, size_t outNameSize) {
    if (out_) return false;
    char derived[kSplitPathSize];
    int len = PathPart(firstPart_, derived, sizeof derived, kPathName | kPathExtension);
    if (len <= 4) {
        notify(1, kSplitErrPartName);
        return false;
    }
    derived[len - 4] = 0;
    std::string output = std::string(target_) + (name && *name ? name : derived);
    if (output.size() >= kSplitPathSize || output == firstPart_) {
        notify(1, kSplitErrCreate);
        return false;
    }
    // The output must not take the place of one of the parts it is made of, nor of
    // the part after the last one, where it would become a part of its own join.
    std::string stem(firstPart_, std::strlen(firstPart_) - 3);
    for (int k = 1; k < INT_MAX; ++k) {
        std::string part;
        if (!NumberedPart(stem, k, &part)) break;
        const bool present = PartPresent(part);
        if (present ? plat::IsSameFile(part.c_str(), output.c_str()) : NamesOnePlace(part, output)) {
            notify(1, kSplitErrCreate);
            return false;
        }
        if (!present) break;
    }
    if (!openOutput(output.c_str())) return false;
    if (outPath && outPathSize) {
        std::strncpy(outPath, output.c_str(), outPathSize - 1);
        outPath[outPathSize - 1] = 0;
    }
    if (outName && outNameSize) {
        std::strncpy(outName, derived, outNameSize - 1);
        outName[outNameSize - 1] = 0;
    }

    processed_ = reported_ = 0;
    int appended = 0;
    bool failed = false;
    for (int k = 1; k < INT_MAX; ++k) {
        std::string part;
        const bool present = NumberedPart(stem, k, &part) && PartPresent(part);
        if (!appendPart(present ? part.c_str() : "")) {
            // The missing part after the last one ends the join; a part that exists
            // but could not be opened or copied whole fails it.
            failed = present;
            break;
        }
        ++appended;
    }
    // Only a whole join takes the output's name; a failed one leaves what was there.
    if (!failed && appended > 0 && !out_->commit()) {
        notify(1, kSplitErrWrite);
        failed = true;
    }
    out_.reset();
    if (failed || appended == 0) return false;
    if (progressCallback_ && processed_ != reported_) progressCallback_(processed_);
    return true;
}

// ---- helpers ----

int PathPart(const char* path, char* out, size_t outSize, int flags) {
    if (!out || outSize == 0) return -1;
    out[0] = 0;
    if (!path) return 0;
    size_t n = std::strlen(path);
    size_t driveEnd = (n >= 2 && path[1] == ':') ? 2 : 0;
    size_t nameStart = driveEnd;
    for (size_t i = driveEnd; i < n; ++i)
        if (IsSeparator(path[i])) nameStart = i + 1;
    size_t extStart = n;
    for (size_t i = n; i > nameStart; --i) {
        if (path[i - 1] == '.') {
            extStart = i - 1;
            break;
        }
    }
    std::string result;
    if (flags & kPathDrive) result.append(path, driveEnd);
    if (flags & kPathFolder) result.append(path + driveEnd, nameStart - driveEnd);
    if (flags & kPathName) result.append(path + nameStart, extStart - nameStart);
    if (flags & kPathExtension) result.append(path + extStart, n - extStart);
    if (result.size() >= outSize) return -1;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return (int)result.size();
}

bool CanOpenForRead(const char* path) {
    if (!path || !*path) return false;
    FILE* f = OpenStream(path, "rb");
    if (!f) return false;
    CloseStream(f);
    return true;
}

int FormatPartNumber(int n, char* out, size_t outSize) {
    if (!out || outSize == 0) return -1;
    int len = std::snprintf(out, outSize, "%03d", n);
    return len >= 0 && (size_t)len < outSize ? len : -1;
}

int CountParts(const char* base, const char* name) {
    int count = 0;
    std::string stem = std::string(base ? base : "") + (name ? name : "") + ".";
    for (int k = 1; k < INT_MAX; ++k) {
        std::string part;
        if (!NumberedPart(stem, k, &part) || !PartPresent(part)) break;
        ++count;
    }
    return count;
}

namespace {

constexpr char kFolderProbe[] = "fs2482405282.tmp";

// The folder takes a file: the probe is made new (an existing file of that name is
// never touched) and removed at once.
bool ProbeFolder(const std::string& folder) {
    const std::string probe = folder + "\\" + kFolderProbe;
    plat::File file;
    if (!file.open(probe.c_str(), plat::kAccessWrite, plat::kCreateNew)) return false;
    file.close();
    if (!plat::DeleteFile(probe.c_str())) DebugLog("CreatePathFolders: %s stays behind", probe.c_str());
    return true;
}

}  // namespace

bool CreatePathFolders(const char* path) {
    if (!path) return false;
    size_t n = std::strlen(path);
    std::string prefix;
    for (size_t i = 0; i < n; ++i) {
        if (IsSeparator(path[i]) && i > 0) {
            prefix.assign(path, i);
            // A drive ("X:") or the empty start of a "\\server" name is no folder to make.
            bool drive = prefix.size() == 2 && prefix[1] == ':';
            bool allSeparators = prefix.find_first_not_of("\\/") == std::string::npos;
            // A folder whose probe fails is made; one that is there and takes no file
            // (read-only) is still there.
            if (!drive && !allSeparators && !ProbeFolder(prefix) && !plat::CreateDirectory(prefix.c_str()) &&
                !plat::IsDirectory(prefix.c_str()))
                return false;
        }
    }
    return true;
}
