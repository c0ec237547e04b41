#pragma once
// The check list of one update run of the chosen vehicle: one FILE_LIST_ITEM per file
// that the server lists for the map data and for the software, each marked complete
// (already in the model folder with the listed size and CRC) or to be downloaded, with
// the byte totals of the progress display. It also writes the per-model list files
// "<model folder>_FileListMap.dat" and "_FileListFirmware.dat" that the next run uses
// to delete an older download, and points the CRC cache at "<model folder>_crc.dat".
//
// Built on the main thread before the download thread starts; while that thread runs
// it writes existingSize, isValid and localCrc of the entries and the main thread only
// reads the totals.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/item_array.h"
#include "transfer/card_names.h"
#include "platform/types.h"
#include "transfer/transfer_session.h"

namespace Json {
class Value;
}

// One file of an update. In memory plain fields; in files the 568-byte record written
// and read by WriteFileListItem / ReadFileListItem (little-endian):
//   0 path[260]  260 localPath[260]  520 writeTime (low, high)  528 size (low, high)
//   536 existingSize (low, high)  544 isValid  548 needDownload  552 crc  556 localCrc
//   560 isMap  564 reserved (zero)
struct FILE_LIST_ITEM {
    char path[260];        // the server's path: the download URL's path= value
    char localPath[260];   // below the model folder and the card root; same text here
    FILETIME writeTime;    // the list's modified_date; 0 = none
    uint64_t size;         // listed size
    uint64_t existingSize; // local bytes found by the download thread before it starts
    int32_t isValid;       // 1 when that local file is complete
    int32_t needDownload;  // 1 when the entry must be downloaded
    DWORD crc;             // listed CRC-32; 0 = none listed
    DWORD localCrc;        // CRC-32 of the downloaded file, set by the download thread
    int32_t isMap;         // 1 map data, 0 software
    BYTE reserved[4];
};
constexpr int kFileListItemSize = 568;
static_assert(sizeof(FILE_LIST_ITEM) == kFileListItemSize, "one list item is 568 bytes");

void WriteFileListItem(const FILE_LIST_ITEM& item, BYTE out[kFileListItemSize]);
// Texts are terminated within their fields whatever the bytes hold.
void ReadFileListItem(const BYTE in[kFileListItemSize], FILE_LIST_ITEM* item);

// The top-level names of an update on the card; the clean-up deletes them before a copy.
constexpr int kCardUpdateNameCount = 7;
extern const char* const kCardUpdateNames[kCardUpdateNameCount];

class CDownloadFileList {
public:
    CDownloadFileList();
    ~CDownloadFileList();
    CDownloadFileList(const CDownloadFileList&) = delete;
    CDownloadFileList& operator=(const CDownloadFileList&) = delete;

    // The session the list works for: its download root, model folder, card root and
    // latest versions. Handed in before PrepareDownloadFolder.
    void SetSession(const TRANSFER_SESSION& session);
    const TRANSFER_SESSION& GetSession() const { return m_session; }

    // Empties the list, creates the download root and the model folder, and loads the
    // model's CRC cache for the latest versions. 0 (nothing created, the list stays
    // empty and unusable) when the download root is not set or the model folder name
    // is empty or refused: a bad name never makes the download root the model folder.
    int PrepareDownloadFolder();
    // Appends the entries of one file-list answer (map when isMap is set) and rewrites
    // both list files. Returns the number of entries now in the list. A path that
    // would leave the model folder, or that names on the card what an earlier entry
    // of the run names (the same file or folder without regard to ASCII case or to
    // dots that end a name, or a file where another entry has a folder), is refused,
    // logged and counted in GetRefusedCount.
    // Called on the UI thread with a long answer (a list of many thousand files), the
    // answer is read on a worker while the UI keeps running, and the call returns
    // when it is done.
    int BuildDownloadFileList(const char* answer, int isMap);
    // 1 when the entry's file is complete in the model folder (listed size, and the
    // listed CRC when there is one). existing gets the size of the local file (0 when
    // there is none). The list and its totals are not changed.
    int IsPassFile(const FILE_LIST_ITEM* entry, int isMap, uint64_t* existing = nullptr);
    // (seconds + 11,644,473,600) x 10^7; seconds before 1601 give 0.
    static void UnixTimeToFileTime(int64_t seconds, FILETIME* out);

    uint64_t GetTotalSize() const { return m_totalSize; }
    uint64_t GetDownloadSize() const { return m_downloadSize; }
    int GetDownloadCount() const;
    int GetCount() const { return m_fileList.getCount(); }
    FILE_LIST_ITEM* GetItem(int i) const { return static_cast<FILE_LIST_ITEM*>(m_fileList.getAt(i)); }
    // Entries the server listed that were refused. A run with any of them is not
    // complete: the download thread reports them as failed files.
    int GetRefusedCount() const { return (int)m_vtRefused.size(); }
    // Answers since PrepareDownloadFolder that could not be read as a file list (not
    // JSON, over their bound, no array of files): such a list is no list at all.
    int GetUnreadableCount() const { return m_unreadable; }
    const std::string& GetFolder() const { return m_folder; }

    // The card paths to delete before a copy, under the drive of a card root ("E:\",
    // or an install root "E:\Target": only its letter counts). Without a usable root the set stays empty: never relative paths.
    // Returns the number of paths in the set.
    int FillCardDeletePaths(const char* cardRoot);

    uint64_t m_totalSize;
    uint64_t m_downloadSize;
    CItemPtrArray m_fileList;
    int m_passCount;
    uint64_t m_passSize;
    uint64_t m_partialSize;
    std::string m_folder;                        // download root + "\" + model folder
    std::vector<std::string> m_vtFileListMap;    // localPath of each map entry, '\' separators
    std::vector<std::string> m_vtFileListFirmware;
    std::set<std::string> m_setSDcardPathDel;
    std::vector<std::string> m_vtRefused;        // refused list paths, printable

private:
    TRANSFER_SESSION m_session;
    int m_unreadable = 0;
    // The run's names on the card, over the two path lists. Emptied with them.
    CardNames m_cardNames;
    int BuildFromAnswer(const char* answer, int isMap);
    // One element of a list's "files": refused (and counted), or an entry.
    void TakeElement(const Json::Value& element, size_t index, int isMap);
    void ClearTotals();
    void WriteListFiles();
};

// path with the model folder name and '_' put before its file name:
// "\version.json" → "\ABC_version.json".
std::string MakeModelFileName(const char* modelFolder, const char* path);

// Decimal digits of the value.
std::string UInt64ToString(uint64_t value);

// A list file: the lines joined by single LF bytes, none after the last; an empty
// list gives an empty file. It replaces the old file in one step. 1 when written.
int WriteFileListDat(const char* path, const std::vector<std::string>& lines);
// Reads a list file (LF or CR LF, at most 64 MiB). Lines that are not a checked
// relative path are left out with a log line, empty ones silently. 1 when read.
int ReadFileListDat(const char* path, std::vector<std::string>* lines);
