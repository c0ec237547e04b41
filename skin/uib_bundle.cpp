#include "skin/uib_bundle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/folders.h"
#include "base/memory.h"
#include "skin/image_decode.h"
#include "skin/xbmp.h"

namespace {

bool HasDecodedRows(const UIB_ENTRY& e) { return e.image.rowBlock != nullptr || e.image.bitmap != nullptr; }

}  // namespace

UIB_BUNDLE::UIB_BUNDLE() = default;

UIB_BUNDLE::~UIB_BUNDLE() { Close(); }

int UIB_BUNDLE::Open(const char* path) {
    if (!path) return 0;
    const size_t len = std::strlen(path);
    if (len >= sizeof(loosePath_)) return 0;  // longer paths are refused, never cut
    // An open bundle keeps its file: its images hold the file's rows, and a loose
    // folder taking over now would have them given back as copies of their own.
    if (file_.isOpen()) return 1;

    // Anything on disk named like the path cut at its last '.' stands in for the
    // bundle. A path without a '.' would name the bundle file itself: no cut, no check.
    const char* dot = std::strrchr(path, '.');
    if (dot && dot != path) {
        std::memcpy(loosePath_, path, static_cast<size_t>(dot - path));
        loosePath_[dot - path] = '\0';
        if (plat::FileExists(loosePath_)) return 1;
    }
    loosePath_[0] = '\0';

    if (!file_.open(path, plat::kAccessRead, plat::kOpenExisting)) return 0;
    decodedCount_ = 0;
    auto fail = [this] {
        Close();
        file_.close();
        return 0;
    };
    fileSize_ = file_.size();
    uint8_t head[kUibHeaderSize];
    if (fileSize_ < static_cast<int64_t>(kUibHeaderSize) || file_.read(head, sizeof(head)) != sizeof(head))
        return fail();
    if (std::memcmp(head, UIB_MAGIC, sizeof(UIB_MAGIC)) != 0) return fail();
    headerA_ = ReadLe32(head + 8);
    headerB_ = ReadLe32(head + 12);
    const uint32_t count = ReadLe32(head + 16);
    nameBlockOffset_ = ReadLe32(head + 20);
    nameBlockSize_ = ReadLe32(head + 24);
    const size_t recordSize = nameBlockSize_ ? kUibRecordWithNames : kUibRecordWithoutNames;
    // The directory must fit the file before anything is allocated for it.
    const uint64_t dirBytes = uint64_t{count} * recordSize;
    if (dirBytes > static_cast<uint64_t>(fileSize_) - kUibHeaderSize) return fail();
    if (nameBlockSize_ && uint64_t{nameBlockOffset_} + nameBlockSize_ > static_cast<uint64_t>(fileSize_))
        return fail();

    std::vector<uint8_t> dir(static_cast<size_t>(dirBytes));
    if (dirBytes && file_.read(dir.data(), dir.size()) != static_cast<int64_t>(dir.size())) return fail();
    entries_.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = dir.data() + i * recordSize;
        UIB_ENTRY& e = entries_[i];
        e.userCount = 0;
        e.image = XIMAGE{};
        if (nameBlockSize_) {
            e.nameOffset = ReadLe32(r);
            e.type = static_cast<int16_t>(ReadLe16(r + 4));
            e.dataOffset = ReadLe32(r + 8);
            e.dataSize = ReadLe32(r + 12);
            if (e.nameOffset >= nameBlockSize_) return fail();
        } else {
            e.nameOffset = 0;
            e.type = static_cast<int16_t>(ReadLe16(r));
            e.dataOffset = ReadLe32(r + 4);
            e.dataSize = ReadLe32(r + 8);
        }
        // A BMP entry is as long as its own header says (checked when it is read); the
        // directory's size of it is not used.
        const uint64_t end = uint64_t{e.dataOffset} + (e.type == UIB_ENTRY_BMP ? 0 : e.dataSize);
        if (end > static_cast<uint64_t>(fileSize_)) return fail();
    }
    if (nameBlockSize_) {
        names_.resize(nameBlockSize_);
        if (file_.seek(nameBlockOffset_, plat::kSeekBegin) != nameBlockOffset_ ||
            file_.read(names_.data(), nameBlockSize_) != nameBlockSize_)
            return fail();
        // Every name ends inside the block.
        if (names_.back() != '\0') return fail();
    }
    return 1;
}

void UIB_BUNDLE::Close() {
    loosePath_[0] = '\0';
    // Images holding a loose copy go back to "not loaded" like the file's users: their
    // copies are freed here, so that nothing of them reaches this bundle later.
    for (XBMP* user : looseUsers_) {
        user->FreeOwnImage();
        user->Detach();
    }
    looseUsers_.clear();
    if (!file_.isOpen()) return;
    for (UIB_ENTRY& e : entries_) {
        if (e.userCount > 0 || (keepDecoded_ && HasDecodedRows(e))) {
            for (XBMP* user : e.users)
                if (user) user->Detach();
            FreeDecodedImage(&e.image);
        }
        e.users.clear();
        e.userCount = 0;
    }
    file_.close();
    entries_.clear();
    names_.clear();
    nameBlockSize_ = nameBlockOffset_ = 0;
    decodedCount_ = 0;
}

uint32_t UIB_BUNDLE::ReadAt(uint32_t offset, uint32_t count, void* buffer) {
    if (!file_.isOpen() || IsLooseFolder() || !buffer) return 0;
    if (uint64_t{offset} + count > static_cast<uint64_t>(fileSize_)) return 0;
    if (file_.seek(offset, plat::kSeekBegin) != offset) return 0;
    return file_.read(buffer, count) == count ? count : 0;
}

uint8_t* UIB_BUNDLE::readBmpHead(const UIB_ENTRY& e, uint32_t* fileSize) {
    // The length of a BMP entry is the one in its own file header.
    uint8_t head[58];
    if (ReadAt(e.dataOffset, sizeof(head), head) != sizeof(head) || ReadLe16(head) != 0x4D42) return nullptr;
    const uint32_t size = ReadLe32(head + 2);
    if (size < sizeof(head) || uint64_t{e.dataOffset} + size > static_cast<uint64_t>(fileSize_)) return nullptr;
    auto* buf = static_cast<uint8_t*>(MemAlloc(size));
    if (!buf) return nullptr;
    if (ReadAt(e.dataOffset, size, buf) != size) {
        MemFree(buf);
        return nullptr;
    }
    *fileSize = size;
    return buf;
}

bool UIB_BUNDLE::decodeEntry(UIB_ENTRY& e, int swapRedBlue) {
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    int ok = 0;
    switch (e.type) {
        case UIB_ENTRY_PNG:
        case UIB_ENTRY_JPEG:
            if (e.dataSize == 0) return false;
            buf = static_cast<uint8_t*>(MemAlloc(e.dataSize));
            if (!buf) return false;
            size = ReadAt(e.dataOffset, e.dataSize, buf);
            if (size == e.dataSize)
                ok = e.type == UIB_ENTRY_PNG ? DecodePngMemory(buf, size, &e.image) : DecodeJpegMemory(buf, size, &e.image);
            break;
        case UIB_ENTRY_BMP:
            buf = readBmpHead(e, &size);
            if (buf) ok = DecodeBmpFileMemory(buf, size, &e.image, swapRedBlue);
            break;
        default:
            return false;  // raw bytes are not a picture
    }
    MemFree(buf);
    if (!ok) e.image = XIMAGE{};
    return ok != 0;
}

XIMAGE* UIB_BUNDLE::getLooseImage(int swapRedBlue) {
    char file[sizeof(loosePath_) + sizeof(lastName_) + 8];
    std::snprintf(file, sizeof(file), "%s\\%s.png", loosePath_, lastName_);
    if (isFileExist(file)) return LoadPngFile(file, &looseImage_) ? &looseImage_ : nullptr;
    std::snprintf(file, sizeof(file), "%s\\%s.bmp", loosePath_, lastName_);
    if (isFileExist(file)) return LoadBmpFile(file, &looseImage_, swapRedBlue) ? &looseImage_ : nullptr;
    return nullptr;
}

XIMAGE* UIB_BUNDLE::GetImage(int index, XBMP* user, int swapRedBlue) {
    // Each loose picture is decoded for its caller, who then owns the copy.
    if (IsLooseFolder()) {
        XIMAGE* image = getLooseImage(swapRedBlue);
        if (image && user) looseUsers_.push_back(user);
        return image;
    }
    if (!file_.isOpen() || !validIndex(index)) return nullptr;
    UIB_ENTRY& e = entries_[index];
    if (e.userCount > 0 || (keepDecoded_ && HasDecodedRows(e))) {
        e.users.push_back(user);
        ++e.userCount;
        return &e.image;
    }
    if (!decodeEntry(e, swapRedBlue)) return nullptr;
    e.users.push_back(user);
    ++decodedCount_;
    ++e.userCount;
    return &e.image;
}

void UIB_BUNDLE::ReleaseImage(int index, XBMP* user) {
    // An image holding a loose copy frees it, whatever the bundle has opened since; it
    // never held an entry's rows.
    auto loose = std::find(looseUsers_.begin(), looseUsers_.end(), user);
    if (user && loose != looseUsers_.end()) {
        looseUsers_.erase(loose);
        user->FreeOwnImage();
        return;
    }
    if (IsLooseFolder()) return;
    if (!validIndex(index)) return;
    UIB_ENTRY& e = entries_[index];
    // Only an image that took the entry gives it back, once for each time it took it.
    auto listed = std::find(e.users.begin(), e.users.end(), user);
    if (e.userCount <= 0 || listed == e.users.end()) return;
    e.users.erase(listed);
    --e.userCount;
    if (e.userCount == 0) {
        if (keepDecoded_) {
            e.users.clear();
            return;
        }
        FreeDecodedImage(&e.image);
        e.image = XIMAGE{};
        if (decodedCount_ > 0) --decodedCount_;
        e.users.clear();
    }
}

int UIB_BUNDLE::FindName(const char* name) {
    if (!name) return -1;
    if (IsLooseFolder()) {
        const size_t len = std::strlen(name);
        if (len >= sizeof(lastName_)) {
            lastName_[0] = '\0';
            return -1;
        }
        std::memcpy(lastName_, name, len + 1);
        return kUibLooseIndex;
    }
    if (!nameBlockSize_) return -1;
    int lo = 0, hi = static_cast<int>(entries_.size()) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = std::strcmp(GetName(mid), name);
        if (c == 0) return mid;
        if (c < 0) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

uint32_t UIB_BUNDLE::GetSize(int index) const {
    return file_.isOpen() && validIndex(index) ? entries_[index].dataSize : 0;
}

int UIB_BUNDLE::GetType(int index) const { return validIndex(index) ? entries_[index].type : -1; }

const char* UIB_BUNDLE::GetName(int index) const {
    if (!validIndex(index) || !nameBlockSize_) return "";
    return names_.data() + entries_[index].nameOffset;
}

int UIB_BUNDLE::GetDirectory(UIB_ENTRY** entries, const char** names) {
    if (entries) *entries = nullptr;
    if (names) *names = nullptr;
    if (entries_.empty()) return 0;
    if (entries) *entries = entries_.data();
    if (names) *names = names_.empty() ? nullptr : names_.data();
    return 1;
}

void UIB_BUNDLE::TrimCache(int limit) {
    if (decodedCount_ <= limit) return;
    decodedCount_ = 0;
    for (UIB_ENTRY& e : entries_) {
        if (e.userCount <= 0 && !(keepDecoded_ && HasDecodedRows(e))) continue;
        // Unloading re-enters ReleaseImage and edits the list: walk a copy.
        std::vector<XBMP*> users = e.users;
        for (XBMP* user : users)
            if (user) user->Unload();
        FreeDecodedImage(&e.image);
        e.image = XIMAGE{};
        e.users.clear();
        e.userCount = 0;
    }
    decodedCount_ = 0;
}

uint8_t* UIB_BUNDLE::ReadRaw(const char* name, uint32_t* size) {
    if (size) *size = 0;
    const int index = FindName(name);
    if (!file_.isOpen() || !validIndex(index)) return nullptr;
    const UIB_ENTRY& e = entries_[index];
    if (e.type == UIB_ENTRY_BMP) {
        uint32_t fileSize = 0;
        uint8_t* whole = readBmpHead(e, &fileSize);
        if (!whole) return nullptr;
        // The information header, palette and rows, without the file header.
        std::memmove(whole, whole + 14, fileSize - 14);
        // The bytes handed back, whatever the directory says the entry holds.
        if (size) *size = fileSize - 14;
        return whole;
    }
    if (e.type != UIB_ENTRY_PNG && e.type != UIB_ENTRY_RAW) return nullptr;
    auto* buf = static_cast<uint8_t*>(MemAlloc(e.dataSize ? e.dataSize : 1));
    if (!buf) return nullptr;
    if (e.dataSize && ReadAt(e.dataOffset, e.dataSize, buf) != e.dataSize) {
        MemFree(buf);
        return nullptr;
    }
    if (size) *size = e.dataSize;
    return buf;
}
