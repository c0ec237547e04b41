#pragma once
// Splitting a file into numbered parts (name.ext.001, .002, ...) of a fixed size or a
// fixed number, and joining such parts back into one file. Progress goes to a
// callback. An error goes to the error callback; without one it is sent to the owner
// window as kSplitNotifyMessage (wParam the notification code, 1 for an error;
// lParam the error value); without an owner it is posted to every top-level window
// as the registered message "WM_SPLITMSG", and written to the debug log.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/window_messages.h"

namespace plat {
class ReplacingFile;
}

// Error values handed to the error callback and kept as the last error.
enum SplitError {
    kSplitErrBadArgument = 0,    // part size 0, or a path too short to hold a name
    kSplitErrSourceUnreadable = 1,
    kSplitErrTooManyParts = 2,   // more than 100 parts
    kSplitErrOpenRead = 3,       // a source or part file cannot be opened
    kSplitErrCreate = 4,         // an output or part file cannot be created
    kSplitErrNoOutput = 5,
    kSplitErrWrite = 6,
    kSplitErrPartName = 7,       // the first part's name is too short
};

using SplitErrorCallback = std::function<void(int value)>;
using SplitProgressCallback = std::function<void(uint64_t processed)>;

constexpr int kMaxSplitParts = 100;
constexpr size_t kSplitPathSize = 260;

// The message an owner window gets (WM_USER + 1), and the name of the one every
// top-level window gets without an owner.
constexpr UINT kSplitNotifyMessage = plat::ui::kWmUser + 1;
constexpr const char* kSplitBroadcastName = "WM_SPLITMSG";
// The notification code of an error.
constexpr int kSplitNotifyError = 1;

class CFileSplitter {
public:
    CFileSplitter();
    explicit CFileSplitter(const char* source);
    explicit CFileSplitter(HWND owner);
    CFileSplitter(const char* source, HWND owner);
    CFileSplitter(const CFileSplitter&) = delete;
    CFileSplitter& operator=(const CFileSplitter&) = delete;

    void reset();   // clears the job (paths, sizes, callbacks), mode 1; the owner window stays
    bool setSource(const char* path);
    bool setTargetFolder(const char* path);
    void setPartSize(uint64_t bytes);   // mode 1
    void setPartCount(int count);       // mode 2
    uint64_t getPartSize();
    int getPartCount();
    // Called with the running total each time at least `step` more bytes are done,
    // and once at the end.
    void setProgress(SplitProgressCallback callback, uint64_t step);
    void setErrorCallback(SplitErrorCallback callback) { errorCallback_ = std::move(callback); }
    void setOwnerWindow(HWND owner) { owner_ = owner; }
    int lastError() const { return lastError_; }
    // The number "WM_SPLITMSG" was registered as.
    UINT broadcastMessage() const { return broadcastMessage_; }
    // A source no larger than a part is copied whole, without a number. A part whose
    // name is the source itself (a hard link) is refused (4). Each part is written
    // whole and all take their names at the end: a failed split leaves no parts behind
    // and the files at their names as they were, also when a part cannot take its
    // name (6). Those files are moved aside ("<name>.old") until every part has its
    // name, then removed; only a kill in between leaves them there.
    bool split();

private:
    void notify(int code, int value);
    int realPartCount(uint64_t fileSize, uint64_t partSize) const;

    char source_[kSplitPathSize];
    char target_[kSplitPathSize];
    uint64_t partSize_;
    int partCount_;
    int lastError_;
    int mode_;
    uint64_t progressStep_;
    SplitErrorCallback errorCallback_;
    SplitProgressCallback progressCallback_;
    HWND owner_ = 0;
    UINT broadcastMessage_ = 0;
};

class CFileJoiner {
public:
    CFileJoiner();
    explicit CFileJoiner(HWND owner);
    ~CFileJoiner();
    CFileJoiner(const CFileJoiner&) = delete;
    CFileJoiner& operator=(const CFileJoiner&) = delete;

    void reset();   // closes an open output
    bool setFirstPart(const char* path);
    bool setTargetFolder(const char* path);
    void setProgress(SplitProgressCallback callback, uint64_t step);
    void setErrorCallback(SplitErrorCallback callback) { errorCallback_ = std::move(callback); }
    void setOwnerWindow(HWND owner) { owner_ = owner; }
    int lastError() const { return lastError_; }
    UINT broadcastMessage() const { return broadcastMessage_; }
    // Joins parts 1, 2, ... up to the first one missing into target + (name or the
    // first part's name without ".001"). outPath/outName (may be NULL) receive the
    // output path and the derived name. True when at least one part went in and every
    // existing part was copied whole (one that is there but cannot be read fails it).
    // The output takes its name only when the join went well: a failed join leaves
    // nothing of it, and a file at its name as it was.
    bool join(const char* name, char* outPath, size_t outPathSize, char* outName, size_t outNameSize);
    // The output is written whole: it takes its name when reset() or the destructor
    // closes it.
    bool openOutput(const char* path);
    bool appendPart(const char* path);

private:
    void notify(int code, int value);
    void closeOutput();

    char firstPart_[kSplitPathSize];
    char target_[kSplitPathSize];
    int lastError_;
    uint64_t progressStep_;
    uint64_t processed_;
    uint64_t reported_;
    SplitErrorCallback errorCallback_;
    SplitProgressCallback progressCallback_;
    std::unique_ptr<plat::ReplacingFile> out_;
    HWND owner_ = 0;
    UINT broadcastMessage_ = 0;
};

enum PathPartFlags { kPathDrive = 1, kPathFolder = 2, kPathName = 4, kPathExtension = 8 };
// Concatenates the selected parts of `path` in the order drive, folder, name,
// extension ('\' and '/' both separate). Returns the length, or -1 when it does not fit.
int PathPart(const char* path, char* out, size_t outSize, int flags);
bool CanOpenForRead(const char* path);
// "%d" padded with zeros to at least three digits: 7 gives 007, 1234 gives 1234.
int FormatPartNumber(int n, char* out, size_t outSize);
// The number of consecutive parts base + name + ".001", ".002", ... that exist.
int CountParts(const char* base, const char* name);
// Creates every missing folder above the last backslash of `path`. Each one on the
// way is probed by making and removing the file "fs2482405282.tmp" in it; where that
// fails the folder is made. An existing file of that name is left as it is.
bool CreatePathFolders(const char* path);
