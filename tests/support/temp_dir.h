#pragma once
// Test fixtures: temporary host folders and a volume table that maps them as drives.
#include <map>
#include <string>
#include <vector>

namespace tdtest {

// A fresh host folder under the system's temporary folder, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string sub(const std::string& relative) const { return path_ + "/" + relative; }

protected:
    explicit TempDir(const std::string& parent);

private:
    std::string path_;
};

// A fresh private folder (0700) for the named objects and sockets of a test and its
// programs (XDG_RUNTIME_DIR), removed on destruction. A socket's path holds at most
// 107 bytes: the folder lies below /tmp, as a session's runtime folder lies below
// /run, whatever the temporary folder's name.
class RuntimeDir : public TempDir {
public:
    RuntimeDir();
};

// Writes a volume-table file and points the platform at it for the test's life.
class VolumeTable {
public:
    VolumeTable();
    ~VolumeTable();
    // Adds or replaces a line such as "E: type=removable fs=FAT32 root=/tmp/x".
    void set(const std::string& lines);
    const std::string& file() const { return file_; }

private:
    TempDir dir_;
    std::string file_;
};

// Host-side helpers for checking what the code under test did.
void WriteHostFile(const std::string& path, const std::string& bytes);
std::string ReadHostFile(const std::string& path);
bool HostExists(const std::string& path);
void MakeHostDirs(const std::string& path);
// Every regular file below a host folder: path relative to it -> bytes (empty when
// the folder is missing).
std::map<std::string, std::string> HostTree(const std::string& root);

}  // namespace tdtest
