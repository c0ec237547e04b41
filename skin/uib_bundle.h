#pragma once
// The skin's image bundle (.uib): a directory read once at open, entries decoded on
// first use into one shared image record, counted per user and freed when the last
// user leaves. The file stays open for later decodes. UI thread only.
//
// File layout (little-endian, offsets from the file start):
//   0  "UIB_1.2" and a zero byte      16 u32 entry count N
//   8  u32 header word A (not read)   20 u32 name-block offset
//   12 u32 header word B (not read)   24 u32 name-block size (0: no names)
//   28 directory: N records of 16 bytes with names
//        {u32 name offset, u16 type, u16 -, u32 data offset, u32 data size}
//      or of 12 bytes without
//        {u16 type, u16 -, u32 data offset, u32 data size}
// Names are zero-terminated in the name block, in strcmp order. Entries are whole
// BMP, PNG or JPEG files, or raw bytes. Every value read is checked against the file.
//
// A second mode takes pictures from loose PNG or BMP files: when a folder named like
// the bundle without its extension exists, Open uses it instead of the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "skin/ximage.h"

class XBMP;

enum UIB_ENTRY_TYPE : int16_t {
    UIB_ENTRY_BMP = 0,
    UIB_ENTRY_PNG = 1,
    UIB_ENTRY_RAW = 2,
    UIB_ENTRY_JPEG = 3,
};

constexpr char UIB_MAGIC[8] = {'U', 'I', 'B', '_', '1', '.', '2', '\0'};
constexpr size_t kUibHeaderSize = 28;
constexpr size_t kUibRecordWithNames = 16;
constexpr size_t kUibRecordWithoutNames = 12;

struct UIB_ENTRY {
    uint32_t nameOffset;
    int16_t type;
    int32_t userCount;
    uint32_t dataOffset;
    uint32_t dataSize;
    XIMAGE image;                // all zero while not decoded
    std::vector<XBMP*> users;    // every image sharing the decoded record
};

class UIB_BUNDLE {
public:
    UIB_BUNDLE();
    ~UIB_BUNDLE();
    UIB_BUNDLE(const UIB_BUNDLE&) = delete;
    UIB_BUNDLE& operator=(const UIB_BUNDLE&) = delete;

    // 1 when open (or in loose-folder mode); an open bundle keeps its file.
    int Open(const char* path);
    // Every user is detached (it forgets the record without freeing it).
    void Close();

    // The shared record of the entry, null on failure. The swap flag goes to the BMP
    // decoder.
    XIMAGE* GetImage(int index, XBMP* user, int swapRedBlue);
    void ReleaseImage(int index, XBMP* user);
    // Index by name, −1 when absent; in loose-folder mode the name is kept for the
    // next GetImage and the mark kUibLooseIndex comes back.
    int FindName(const char* name);

    uint32_t GetSize(int index) const;
    int GetType(int index) const;
    // "" for an index outside the directory or a bundle without names.
    const char* GetName(int index) const;
    int GetDirectory(UIB_ENTRY** entries, const char** names);
    int GetCount() const { return static_cast<int>(entries_.size()); }
    int GetDecodedCount() const { return decodedCount_; }
    bool HasNames() const { return nameBlockSize_ > 0; }
    bool IsOpen() const { return file_.isOpen(); }
    bool IsLooseFolder() const { return loosePath_[0] != '\0'; }
    uint32_t GetHeaderWordA() const { return headerA_; }
    uint32_t GetHeaderWordB() const { return headerB_; }

    void SetKeepDecoded(int flag) { keepDecoded_ = flag; }
    // With more than `limit` entries decoded, every user is unloaded and every record
    // freed.
    void TrimCache(int limit);
    // Exactly `count` bytes at `offset`, or 0.
    uint32_t ReadAt(uint32_t offset, uint32_t count, void* buffer);
    // A MemAlloc copy of a PNG or raw entry, or of a BMP entry without its file
    // header; null for JPEG entries and on failure. *size is the bytes returned (for
    // a BMP entry its own header's length less the file header).
    uint8_t* ReadRaw(const char* name, uint32_t* size);

    static constexpr int kUibLooseIndex = 0x7FFFFFFF;

private:
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(entries_.size()); }
    bool decodeEntry(UIB_ENTRY& e, int swapRedBlue);
    uint8_t* readBmpHead(const UIB_ENTRY& e, uint32_t* fileSize);
    XIMAGE* getLooseImage(int swapRedBlue);

    uint32_t headerA_ = 0;
    uint32_t headerB_ = 0;
    std::vector<UIB_ENTRY> entries_;
    std::vector<char> names_;
    uint32_t nameBlockOffset_ = 0;
    uint32_t nameBlockSize_ = 0;
    plat::File file_;
    int64_t fileSize_ = 0;
    int decodedCount_ = 0;
    int keepDecoded_ = 0;
    char loosePath_[300] = {};
    char lastName_[108] = {};
    XIMAGE looseImage_ = {};
    // Images holding a copy of their own from the loose folder.
    std::vector<XBMP*> looseUsers_;
};
