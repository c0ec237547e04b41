#pragma once
// The records of the older install lists and their on-disk forms. Files are read
// and written field by field, little-endian, never as host structs:
//   TBL_HEADER (536 bytes): 0 i32 entry count, 4 root path char[532]
//   SCAN_FILE_ITEM (540 bytes): 0 char[260] (zero), 260 relative path char[260],
//     520 write time (u32 low, u32 high), 528 size u32 (low 32 bits), 532 8 zero bytes
//   file attribute data (36 bytes): u32 attributes, creation, access and write time
//     (u32 low, u32 high each), u32 size high, u32 size low
// A .TBL file is a header and count FILE_LIST_ITEM records (568 bytes, download_list.h);
// a .EXT file a header and count SCAN_FILE_ITEM records sorted by relative path.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"
#include "transfer/download_list.h"

constexpr int kTblHeaderSize = 536;
constexpr int kScanFileItemSize = 540;
constexpr int kFileAttributeDataSize = 36;

struct TBL_HEADER {
    int32_t count;
    char rootPath[532];
};

struct SCAN_FILE_ITEM {
    char reserved[260];       // always empty
    char path[260];           // upper case, '/' separators, starting with '/'
    FILETIME writeTime;
    DWORD size;               // low 32 bits
    BYTE zero[8];
};

struct FILE_ATTRIBUTE_DATA {
    DWORD attributes;
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    DWORD sizeHigh;
    DWORD sizeLow;
};

// One device registered to a user account (memory only).
struct DEVICE_INFO {
    char name[128];
    char power[128];           // the model code text, without its 'P'
    char smartTableCode[128];
    uint8_t supportCount;      // at most kMaxSupportTypes
    int32_t supportTypes[8];
    int32_t supportIsT[8];     // 1 when the item began with 'T'
    char dataPath1[128];
    char dataPath2[128];
    int32_t openDate;
    int32_t openTime;
    int32_t hasP;              // the power text held a 'P'
    int32_t modelCode;
};
constexpr int kMaxSupportTypes = 8;

void WriteTblHeader(const TBL_HEADER& header, BYTE out[kTblHeaderSize]);
// The root path is terminated within its field whatever the bytes hold.
void ReadTblHeader(const BYTE in[kTblHeaderSize], TBL_HEADER* header);
void WriteScanFileItem(const SCAN_FILE_ITEM& item, BYTE out[kScanFileItemSize]);
void ReadScanFileItem(const BYTE in[kScanFileItemSize], SCAN_FILE_ITEM* item);
void WriteFileAttributeData(const FILE_ATTRIBUTE_DATA& data, BYTE out[kFileAttributeDataSize]);
void ReadFileAttributeData(const BYTE in[kFileAttributeDataSize], FILE_ATTRIBUTE_DATA* data);

// Whole files in the forms above; the header's count is the number of items given.
// 1 when written.
int WriteTblFile(const char* path, const char* rootPath, const std::vector<FILE_LIST_ITEM>& items);
int WriteExtFile(const char* path, const char* rootPath, const std::vector<SCAN_FILE_ITEM>& items);

// The text of an Etc list file: the key lines, then "FILECNT=<n>" and each entry as
// its line and its 36 attribute bytes.
struct ETC_LIST_ENTRY {
    std::string line;          // "path[,more fields]"
    FILE_ATTRIBUTE_DATA data;
};
std::string BuildEtcListFile(const std::string& serverRoot, const std::string& installRoot,
                             const std::vector<ETC_LIST_ENTRY>& entries);
