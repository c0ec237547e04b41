#pragma once
// CRC-32 of local files, and the per-model cache of them ("<model folder>_crc.dat" in
// the download root) so that a file is read once per update version.
//
// The cache file:
//   [MAP]
//   VERSION=<map version>
//   COUNT=<n>
//   FILE_1=<path without the model folder>|<crc>
//   ...
//   [FIRMWARE]
//   VERSION=... COUNT=... FILE_1=...
// Written with LF line ends; read with LF or CR LF. Entries are ordered by path.
//
// One lock guards the object: the download thread stores CRCs and saves while the
// exit path may save too, and two saves never interleave. The lock is not held while
// a file's CRC is computed.
#include <map>
#include <mutex>
#include <string>

#include "platform/types.h"

class CCRCChecker {
public:
    virtual ~CCRCChecker() = default;
    // 1 when the CRC of the whole file was computed (an empty file gives 0), else 0.
    virtual int CheckFile(const char* path, DWORD* crc);
};

class CCachedCRCChecker : public CCRCChecker {
public:
    CCachedCRCChecker() = default;
    ~CCachedCRCChecker() override = default;
    CCachedCRCChecker(const CCachedCRCChecker&) = delete;
    CCachedCRCChecker& operator=(const CCachedCRCChecker&) = delete;

    // From the section (map when isMap is set, else software) when it holds the exact
    // path, else computed and stored. 1 when a CRC is delivered.
    virtual int GetFileCrc(const char* path, DWORD* crc, int isMap);
    // Stores or replaces one entry.
    void SetFileCrc(const char* path, DWORD crc, int isMap);
    // The stored value only, nothing computed. 1 when found.
    int FindFileCrc(const char* path, DWORD* crc, int isMap) const;

    // Reads the cache file. 1 when it is valid: both versions set and each COUNT
    // equal to the entries read. The entries read stay either way.
    int LoadCache();
    // Writes the whole cache (replacing the file in one step). 1 when written; a
    // failed write keeps the object marked as changed.
    int SaveCache();
    // SaveCache when the object holds unsaved changes; 1 when nothing was due.
    int SaveCacheIfDirty();

    void Reset();
    void SetCachePath(const char* path);
    void SetPrefix(const char* prefix);
    void SetMapVersion(const char* version);
    void SetFirmwareVersion(const char* version);
    // A different version drops that section's entries and takes the new version.
    void CheckMapVersion(const char* version);
    void CheckFirmwareVersion(const char* version);

    bool IsDirty() const;
    std::string GetCachePath() const;
    std::string GetMapVersion() const;
    std::string GetFirmwareVersion() const;
    int GetEntryCount(int isMap) const;

    // Removes the first occurrence of part from text; false when it does not occur.
    static bool RemoveFirst(std::string& text, const std::string& part);
    void StripPrefix(std::string& path) const;

private:
    using CrcMap = std::map<std::string, DWORD>;
    CrcMap& Section(int isMap) { return isMap ? m_mapCrcs : m_firmwareCrcs; }
    const CrcMap& Section(int isMap) const { return isMap ? m_mapCrcs : m_firmwareCrcs; }
    void ResetLocked();
    // The lines of the cache file are added to `out`.
    bool WriteSection(std::string& out, const char* name, const std::string& version, const CrcMap& crcs) const;
    static bool WriteLine(std::string& out, const char* text);
    static bool WriteKeyText(std::string& out, const char* key, const char* value);
    static bool WriteKeyInt(std::string& out, const char* key, int value);
    static bool WriteKeyUInt(std::string& out, const char* key, unsigned value);

    mutable std::recursive_mutex m_lock;
    std::string m_mapVersion;
    CrcMap m_mapCrcs;
    std::string m_firmwareVersion;
    CrcMap m_firmwareCrcs;
    std::string m_cachePath;
    std::string m_prefix;
    int m_dirty = 1;
};

// The program's one cache object. It lives until the process ends, so a worker that
// outlives the exit path never touches a destroyed object.
CCachedCRCChecker& GetCrcCache();

// The download thread saves the cache when the count of CRCs it stored in this run,
// taken before that count is increased, is above 0 and a multiple of ten: at the
// 11th, 21st, ... stored CRC.
bool IsCrcSaveDue(int storedCount);
// The cache is rewritten whole at each save, so a run saves by the clock, not by the
// file: the first save of a run at the 11th stored CRC as above, each later one once
// kCrcSaveIntervalMs have passed since the last (and the end of the run saves).
constexpr uint64_t kCrcSaveIntervalMs = 5000;
bool IsCrcSaveDue(int storedCount, bool savedInRun, uint64_t msSinceLastSave);

// A decimal text read as an unsigned 32-bit number, as strtoul reads it: leading
// blanks and one sign, then the digits; 0 when no digit follows, 4294967295 when the
// value is larger, a negative value taken modulo 2^32.
DWORD ParseUInt32Text(const char* text);
