#pragma once
// Unpacks a zip archive into a folder, entry by entry, over minizip. The archive is
// read through the platform's files, so both paths are in Windows form.
//
// No entry ever lands outside the folder: a name that is absolute, holds a drive,
// a "." or ".." part, an empty part, a control byte or a character a card's file
// system refuses is refused, and so is the extraction; so is one named as the files
// are while they are written ("~tdunzip.tmp", as a card compares names). No link is
// followed on the way, and a file is written new, taking its name only when whole: a
// file or link of that name is replaced, never written through. Each entry's output
// stops at its declared size; an archive whose entries declare more than 4 GiB in all
// is refused before anything is written. An entry that breaks a bound or fails its
// check leaves nothing of it (a file of its name keeps its bytes) and fails the
// extraction.
#include <cstdint>
#include <string>

#include "platform/types.h"

namespace plat {
class FileTree;
}

// One entry of the archive. Sizes are the low 32 bits of the archive's values.
struct UZ_FILE_INFO {
    char name[261];           // '/' turned into '\'
    char comment[256];
    DWORD versionMadeBy;
    DWORD versionNeeded;
    DWORD flags;
    DWORD compressionMethod;
    DWORD dosDateTime;        // date in the high 16 bits, time in the low 16
    DWORD crc32;
    DWORD compressedSize;
    DWORD uncompressedSize;
    DWORD internalAttributes;
    DWORD externalAttributes;
    BOOL isFolder;            // attribute bit 0x10, or a name ending in a separator
};

// The most bytes one extraction writes.
constexpr uint64_t kUnzipByteLimit = 4ull << 30;

class CUnzipper {
public:
    explicit CUnzipper(const char* zipPath = nullptr);
    virtual ~CUnzipper();
    CUnzipper(const CUnzipper&) = delete;
    CUnzipper& operator=(const CUnzipper&) = delete;

    // Closes the archive; the output folder is forgotten. True when it closed cleanly.
    bool Close();
    // Opens the archive; the output folder is `outputFolder`, else the archive's own.
    // An output folder over 259 bytes is refused, never cut.
    bool OpenZip(const char* zipPath, const char* outputFolder);
    int GetFileCount();
    bool GetFileInfo(UZ_FILE_INFO* info);
    // Makes the entry of that name current (without regard to ASCII case); with
    // `byFileName`, when there is none, the first file entry whose name without its
    // folders matches.
    bool FindFile(const char* name, bool byFileName);
    // With an extension ("txt" or ".txt"): the first or next entry that has it.
    bool GotoFirstFile(const char* extension = nullptr);
    bool GotoNextFile(const char* extension = nullptr);
    bool GotoFile(int index);
    bool GetFileInfoAt(int index, UZ_FILE_INFO* info);
    // Writes the current entry below `folder` (NULL: the output folder); `flat`
    // drops the entry's folders. The file gets the entry's date and time.
    bool UnzipCurrentFile(const char* folder = nullptr, bool flat = false);
    bool UnzipFileAt(int index, const char* folder = nullptr, bool flat = false);
    // Every entry in order; false at the first that fails (those before stay).
    bool UnzipAll(const char* folder, bool flat = false);
    bool Unzip(bool flat = false);
    static bool UnzipTo(const char* zipPath, const char* folder, bool flat = false);
    // Refused for the path of an existing file; else kept and created.
    bool SetOutputFolder(const char* folder);
    const char* GetOutputFolder() const { return m_outputFolder; }

private:
    // The run's files below `folder` (made when missing).
    static bool BeginTree(const std::string& folder, plat::FileTree* tree);
    bool UnzipCurrentInto(const std::string& folder, plat::FileTree* tree, bool flat, uint64_t* budget);
    // True when the entries together declare more than kUnzipByteLimit.
    bool DeclaresPastBound();

    void* m_zip;
    char m_outputFolder[260];
};

// Creates the folder and its parents (false when the path names a file).
bool CreateFolderTree(const char* path);
// Creates the folders before the path's last separator.
bool CreateParentFolders(const char* filePath);
// Gives the file the DOS date and time (local time) as its write time.
bool SetFileDosTime(const char* path, DWORD dosDateTime);
