#pragma once
// Whole-folder operations and one-call file helpers.
#include <cstddef>
#include <string>

namespace plat {
class Event;
}

// Results of DeleteFolderTree.
constexpr int kTreeDeleted = 0;
constexpr int kTreeSearchFailed = -1;   // the folder could not be searched
constexpr int kTreeDeleteFailed = -2;   // something in it could not be deleted

// Deletes everything below `path`; depth 0 keeps the folder itself, depth 1 removes it
// too. Read-only files go as well. Symbolic links are removed as links, never followed.
int DeleteFolderTree(const char* path, int depth);

// Whole-file writes and reads. A write replaces the file in one step: a kill or a
// failure leaves the old file, never a part (plat::WriteFileAtomically).
bool WriteFileData(const char* path, const void* data, size_t n);
// Writes a header line naming the file and its length, then the raw bytes.
bool DumpFileData(const char* path, const void* data, size_t n);
// Reads up to n bytes; the count read goes to *bytesRead when given.
bool ReadFileData(const char* path, void* buffer, size_t n, size_t* bytesRead = nullptr);

// Waits `ms` milliseconds; on the UI thread the UI keeps running meanwhile.
void WaitPumpingMessages(unsigned ms);

// The folder-tree family. A stop event that is set ends an operation between two
// entries (NULL never stops); `pump` dispatches UI work before each entry. Names that
// begin with "." are skipped; an empty pattern means "*.*".
void AddBackslash(std::string& path);
void RemoveBackslash(std::string& path);
bool DeleteFolderContents(const std::string& path, bool recurse, const std::string& pattern, plat::Event* stop,
                          bool pump);
bool DeleteFolder(const std::string& path, plat::Event* stop, bool pump);
double GetFolderSize(const std::string& path, bool recurse, const std::string& pattern, plat::Event* stop, bool pump);
bool CreateFolderPath(const std::string& path);
bool CopyFolder(const std::string& source, const std::string& target, bool recurse, const std::string& pattern,
                plat::Event* stop, bool pump);
bool CopyFolderAll(const std::string& source, const std::string& target, plat::Event* stop, bool pump);
bool MoveFolder(const std::string& source, const std::string& target, bool recurse, const std::string& pattern,
                plat::Event* stop, bool pump);
bool MoveFolderAll(const std::string& source, const std::string& target, plat::Event* stop, bool pump);
