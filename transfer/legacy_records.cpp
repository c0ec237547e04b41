/*
 * Turns list records into fixed-size byte images and back, and assembles whole list files from
 * them. The small Put and Get helpers place numbers, times and text at fixed offsets, so the
 * layout does not depend on how the compiler pads the structs. The list writers build header and
 * records in memory and hand them over in one write, while the Etc list mixes text lines with
 * binary attribute blocks in one string. Each Write function must keep the same offsets as its
 * Read partner.
 */
#include "transfer/legacy_records.h"

#include <cstring>

#include "base/byte_order.h"
#include "base/folder_tree.h"
#include "base/text_bounds.h"

namespace {

void PutU32(BYTE* p, uint32_t v) { WriteLe32(p, v); }
uint32_t GetU32(const BYTE* p) { return ReadLe32(p); }
void PutTime(BYTE* p, const FILETIME& t) {
    PutU32(p, t.dwLowDateTime);
    PutU32(p + 4, t.dwHighDateTime);
}
FILETIME GetTime(const BYTE* p) { return FILETIME{GetU32(p), GetU32(p + 4)}; }

// Copies the whole field, bytes behind the text's own zero included, so a caller that wants clean
// padding must clear the struct first. The last byte is forced to zero: a 260-byte path field
// carries at most 259 bytes of text.
template <size_t N>
void PutText(BYTE* p, const char (&text)[N]) {
    std::memcpy(p, text, N);
    p[N - 1] = 0;
}
template <size_t N>
void GetText(const BYTE* p, char (&text)[N]) {
    // The field may come from a file without any zero in it; ending it here keeps later string
    // calls inside the array.
    std::memcpy(text, p, N);
    text[N - 1] = 0;
}

}  // namespace

void WriteTblHeader(const TBL_HEADER& header, BYTE out[kTblHeaderSize]) {
    // Count and root path cover the whole header (4 + 532 = 536), so no byte of the buffer needs
    // clearing first.
    PutU32(out, (uint32_t)header.count);
    PutText(out + 4, header.rootPath);
}

void ReadTblHeader(const BYTE in[kTblHeaderSize], TBL_HEADER* header) {
    header->count = (int32_t)GetU32(in);
    GetText(in + 4, header->rootPath);
}

void WriteScanFileItem(const SCAN_FILE_ITEM& item, BYTE out[kScanFileItemSize]) {
    // Clears the first 260 bytes and the last 8, which no line below writes; the item's own
    // reserved and zero fields are not looked at.
    std::memset(out, 0, kScanFileItemSize);
    PutText(out + 260, item.path);
    PutTime(out + 520, item.writeTime);
    PutU32(out + 528, item.size);
}

void ReadScanFileItem(const BYTE in[kScanFileItemSize], SCAN_FILE_ITEM* item) {
    std::memset(item, 0, sizeof *item);
    GetText(in + 260, item->path);
    item->writeTime = GetTime(in + 520);
    item->size = GetU32(in + 528);
}

void WriteFileAttributeData(const FILE_ATTRIBUTE_DATA& data, BYTE out[kFileAttributeDataSize]) {
    PutU32(out, data.attributes);
    PutTime(out + 4, data.creationTime);
    PutTime(out + 12, data.lastAccessTime);
    PutTime(out + 20, data.lastWriteTime);
    // The high half goes first, unlike in the times: a size of 0x140000000 is stored as 1, then
    // 0x40000000.
    PutU32(out + 28, data.sizeHigh);
    PutU32(out + 32, data.sizeLow);
}

void ReadFileAttributeData(const BYTE in[kFileAttributeDataSize], FILE_ATTRIBUTE_DATA* data) {
    data->attributes = GetU32(in);
    data->creationTime = GetTime(in + 4);
    data->lastAccessTime = GetTime(in + 12);
    data->lastWriteTime = GetTime(in + 20);
    data->sizeHigh = GetU32(in + 28);
    data->sizeLow = GetU32(in + 32);
}

namespace {

// A header naming the records' count, then each record as `write` lays it out.
template <typename Item, size_t Size>
int WriteListFile(const char* path, const char* rootPath, const std::vector<Item>& items,
                  void (*write)(const Item&, BYTE*)) {
    // Zeroed so that the bytes behind the root path go to disk as zeros.
    TBL_HEADER header{};
    header.count = (int32_t)items.size();
    CopyUtf8Field(header.rootPath, rootPath);
    BYTE head[kTblHeaderSize];
    WriteTblHeader(header, head);
    std::string bytes((const char*)head, sizeof head);
    BYTE record[Size];
    for (const Item& item : items) {
        write(item, record);
        bytes.append((const char*)record, sizeof record);
    }
    return WriteFileData(path, bytes.data(), bytes.size()) ? 1 : 0;
}

void WriteTblRecord(const FILE_LIST_ITEM& item, BYTE* out) { WriteFileListItem(item, out); }
void WriteExtRecord(const SCAN_FILE_ITEM& item, BYTE* out) { WriteScanFileItem(item, out); }

}  // namespace

int WriteTblFile(const char* path, const char* rootPath, const std::vector<FILE_LIST_ITEM>& items) {
    return WriteListFile<FILE_LIST_ITEM, kFileListItemSize>(path, rootPath, items, WriteTblRecord);
}

// Items are written in the order given; the sorting by path that a .EXT file has is up to the
// caller.
int WriteExtFile(const char* path, const char* rootPath, const std::vector<SCAN_FILE_ITEM>& items) {
    return WriteListFile<SCAN_FILE_ITEM, kScanFileItemSize>(path, rootPath, items, WriteExtRecord);
}

std::string BuildEtcListFile(const std::string& serverRoot, const std::string& installRoot,
                             const std::vector<ETC_LIST_ENTRY>& entries) {
    std::string text = "SERVER=" + serverRoot + "\r\nINSTALL=" + installRoot + "\r\nFILECNT=" +
                       std::to_string(entries.size()) + "\r\n";
    BYTE data[kFileAttributeDataSize];
    for (const ETC_LIST_ENTRY& e : entries) {
        text += e.line + "\r\n";
        WriteFileAttributeData(e.data, data);
        // Appended by length, since the block may hold zero bytes; users of the result must go by
        // its size as well. No line end follows the block, so the next entry's line starts right
        // after the 36 bytes: a line of 6 characters takes 6 + 2 + 36 = 44.
        text.append((const char*)data, sizeof data);
    }
    return text;
}
