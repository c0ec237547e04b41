#include "base/file_split.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/system.h"
#include "platform/files.h"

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
    uint64_t size = GetFileSize64(source_);
    if (size <= partSize) {
        std::string whole = std::string(target_) + name;
        if (whole.size() >= kSplitPathSize || !CreatePathFolders(whole.c_str()) ||
            !plat::CopyFile(source_, whole.c_str(), false)) {
            notify(1, kSplitErrCreate);
            return false;
        }
        return true;
    }
    // By count, a size that does not divide evenly needs one more part: the limit is
    // checked on the parts actually written.
    if (realPartCount(size, partSize) > kMaxSplitParts) {
        notify(1, kSplitErrTooManyParts);
        return false;
    }
    plat::File in;
    if (!in.open(source_, plat::kAccessRead, plat::kOpenExisting)) {
        notify(1, kSplitErrOpenRead);
        return false;
    }

    std::vector<std::string> written;
    FILE* part = nullptr;
    uint64_t inPart = 0;
    int error = -1;
    Progress progress(progressCallback_, progressStep_);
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
            if (!part) {
                std::string path;
                if (!PartPath(target_, name, (int)written.size() + 1, &path)) {
                    error = kSplitErrCreate;
                    break;
                }
                // A part that is the source itself (a hard link of that name) would be
                // emptied before the source is read.
                if (plat::IsSameFile(path.c_str(), source_)) {
                    error = kSplitErrCreate;
                    break;
                }
                part = OpenStream(path.c_str(), "wb");
                if (!part && CreatePathFolders(path.c_str())) part = OpenStream(path.c_str(), "wb");
                if (!part) {
                    error = kSplitErrCreate;
                    break;
                }
                written.push_back(path);
                inPart = 0;
            }
            size_t n = got - at;
            if ((uint64_t)n > partSize - inPart) n = (size_t)(partSize - inPart);
            if (std::fwrite(block + at, 1, n, part) != n) {
                error = kSplitErrWrite;
                break;
            }
            at += n;
            inPart += n;
            if (inPart == partSize) {
                if (CloseStream(part) != 0) error = kSplitErrWrite;
                part = nullptr;
            }
        }
        if (error >= 0) break;
        progress.add(got);
    }
    in.close();
    if (part && CloseStream(part) != 0 && error < 0) error = kSplitErrWrite;
    if (error >= 0) {
        for (const auto& path : written) plat::DeleteFile(path.c_str());
        notify(1, error);
        return false;
    }
    progress.finish();
    return true;
}

// ---- CFileJoiner ----

CFileJoiner::CFileJoiner(HWND owner) : CFileJoiner() { owner_ = owner; }

CFileJoiner::CFileJoiner() : out_(nullptr), broadcastMessage_(plat::ui::RegisterWindowMessage(kSplitBroadcastName)) {
    firstPart_[0] = 0;
    target_[0] = 0;
    lastError_ = 0;
    progressStep_ = 0;
    processed_ = reported_ = 0;
}

CFileJoiner::~CFileJoiner() { closeOutput(); }

void CFileJoiner::closeOutput() {
    if (out_) CloseStream(out_);
    out_ = nullptr;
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
    if (path && *path) {
        out_ = OpenStream(path, "wb");
        if (!out_ && CreatePathFolders(path)) out_ = OpenStream(path, "wb");
    }
    if (!out_) {
        notify(1, kSplitErrCreate);
        return false;
    }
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
        if (std::fwrite(block, 1, got, out_) != got) {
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
    // The output must not be one of the parts it is made of: opening it would empty
    // that part before it is read.
    std::string stem(firstPart_, std::strlen(firstPart_) - 3);
    for (int k = 1; k < INT_MAX; ++k) {
        std::string part;
        if (!NumberedPart(stem, k, &part) || !PartPresent(part)) break;
        if (plat::IsSameFile(part.c_str(), output.c_str())) {
            notify(1, kSplitErrCreate);
            return false;
        }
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
        // An output named as the part after the last one is that part now: reading
        // it would append its own bytes to it without end.
        if (present && plat::IsSameFile(part.c_str(), output.c_str())) {
            notify(1, kSplitErrCreate);
            failed = true;
            break;
        }
        if (!appendPart(present ? part.c_str() : "")) {
            // The missing part after the last one ends the join; a part that exists
            // but could not be opened or copied whole fails it.
            failed = present;
            break;
        }
        ++appended;
    }
    bool closed = CloseStream(out_) == 0;
    out_ = nullptr;
    if (!closed && !failed) {
        notify(1, kSplitErrWrite);
        failed = true;
    }
    if (failed || appended == 0) {
        plat::DeleteFile(output.c_str());
        return false;
    }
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
