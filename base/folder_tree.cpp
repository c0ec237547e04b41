/*
 * Deletes, copies, moves and measures folder trees, creates folder paths, and reads or writes
 * small blocks of file data. There are two separate ways to delete: DeleteFolderTree carries on
 * past failures and does not follow links, while DeleteFolderContents and DeleteFolder stop at the
 * first failure and can be cancelled. The cancellable walks share ForEachEntry, whose callback
 * decides whether to go on and reports its outcome through captured variables. A move is a
 * complete copy followed by a delete of the source's contents, so nothing is removed before the
 * copy has succeeded.
 */
#include "base/folder_tree.h"

#include <cstdio>
#include <cstring>

#include "base/debug_log.h"
#include "base/system.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/message_pump.h"
#include "platform/sync.h"

namespace {

// Longest path in characters; the terminating zero brings it to 260.
constexpr size_t kMaxTreePath = 259;

bool EndsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Polls without blocking; a null event means the work cannot be cancelled.
bool Stopped(plat::Event* stop) { return stop && stop->wait(0); }

// True for names such as ".cfg" too, not just "." and "..", so the walks that use it pass over
// such entries. DeleteFolderTree does not use it and deletes them.
bool IsDotName(const std::string& name) { return !name.empty() && name[0] == '.'; }

std::string Join(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// Every entry of folder\mask, without "." and "..".
template <typename Fn>
bool ForEachEntry(const std::string& folder, const std::string& mask, Fn fn) {
    plat::DirSearch search;
    plat::FindData d;
    // False means the search found no first entry. The callers here ignore that, so a mask that
    // matches nothing is not a failure.
    if (!search.first(Join(folder, mask).c_str(), &d)) return false;
    do {
        if (d.name == "." || d.name == "..") continue;
        // A callback that returns false ends the walk, yet the result is still true; callers must
        // keep their own flag to tell an early end from a full walk.
        if (!fn(d)) break;
    } while (search.next(&d));
    return true;
}

bool IsFolder(const std::string& path) { return plat::IsDirectory(path.c_str()); }

}  // namespace

// Empties the folder and, below depth 0, removes it as well: the folder the caller names stays,
// its subfolders go. The depth also decides how a link is treated.
int DeleteFolderTree(const char* path, int depth) {
    if (!path) return kTreeSearchFailed;
    std::string base = path;
    if (EndsWith(base, "\\*.*")) base.resize(base.size() - 4);
    // Leaves room for the "\*.*" added for the search: a base of 255 characters gives 259 and
    // passes, one of 256 is refused.
    if (base.size() + 4 > kMaxTreePath) return kTreeSearchFailed;

    DWORD attrs = plat::GetFileAttributes(base.c_str());
    if (attrs != plat::kInvalidAttributes && (attrs & plat::kAttrReparsePoint)) {
        // A link is never entered: removing the tree removes the link alone.
        if (depth == 0) {
            DebugLog("DeleteFolderTree: %s is a link, not emptied", base.c_str());
            return kTreeDeleteFailed;
        }
        return plat::DeleteFile(base.c_str()) ? kTreeDeleted : kTreeDeleteFailed;
    }
    if (attrs == plat::kInvalidAttributes || !(attrs & plat::kAttrDirectory)) {
        if (attrs != plat::kInvalidAttributes) {
            // A path that names a file is deleted here, but the result is still kTreeSearchFailed,
            // so that value does not prove that nothing was removed.
            plat::SetFileAttributes(base.c_str(), plat::kAttrNormal);
            plat::DeleteFile(base.c_str());
        }
        return kTreeSearchFailed;
    }

    bool failed = false;
    plat::DirSearch search;
    plat::FindData d;
    if (search.first((base + "\\*.*").c_str(), &d)) {
        do {
            if (d.name == "." || d.name == "..") continue;
            std::string child = Join(base, d.name);
            if (child.size() > kMaxTreePath) {
                DebugLog("DeleteFolderTree: path too long below %s", base.c_str());
                failed = true;
                // One entry that cannot be handled does not end the walk; its siblings are still
                // deleted and the failure is reported at the end.
                continue;
            }
            // Must come before the delete, since a read-only entry would refuse it.
            if (d.attributes & plat::kAttrReadOnly) plat::SetFileAttributes(child.c_str(), plat::kAttrNormal);
            if (d.attributes & plat::kAttrDirectory) {
                if (DeleteFolderTree(child.c_str(), depth + 1) != kTreeDeleted) failed = true;
            } else if (!plat::DeleteFile(child.c_str())) {
                failed = true;
            }
        } while (search.next(&d));
    } else if (plat::GetLastError() != plat::kErrFileNotFound) {
        // Unreadable; an empty volume root (nothing found) counts as empty.
        if (depth > 0) plat::RemoveDirectory(base.c_str());
        return kTreeSearchFailed;
    }
    if (depth > 0 && !plat::RemoveDirectory(base.c_str())) failed = true;
    if (failed) DebugLog("DeleteFolderTree: could not delete everything in %s", base.c_str());
    return failed ? kTreeDeleteFailed : kTreeDeleted;
}

bool WriteFileData(const char* path, const void* data, size_t n) {
    return path && plat::WriteFileAtomically(path, data, n);
}

// Writes one text line with the path and length, then the raw bytes. For "a.bin" and 5 bytes the
// line is ">>  filename:  a.bin,  len:  5 ".
bool DumpFileData(const char* path, const void* data, size_t n) {
    if (!path || (!data && n)) return false;
    char head[1024];
    int len = snprintf(head, sizeof head, ">>  filename:  %s,  len:  %d \n", path, (int)n);
    if (len <= 0) return false;
    // snprintf returns the length the full text needs, which can exceed the buffer; a longer
    // header is cut to the 1023 characters actually stored.
    std::string bytes(head, (size_t)len < sizeof head ? (size_t)len : sizeof head - 1);
    bytes.append(static_cast<const char*>(data), n);
    return plat::WriteFileAtomically(path, bytes.data(), bytes.size());
}

// True means the file was opened, not that n bytes arrived: a shorter file is seen only through
// bytesRead, and a longer one is read up to n.
bool ReadFileData(const char* path, void* buffer, size_t n, size_t* bytesRead) {
    if (bytesRead) *bytesRead = 0;
    FILE* f = plat::OpenStream(path, "rb");
    if (!f) return false;
    size_t got = fread(buffer, 1, n, f);
    fclose(f);
    if (bytesRead) *bytesRead = got;
    return true;
}

void WaitPumpingMessages(unsigned ms) { plat::WaitPumping(ms); }

// Trailing spaces go first, so "C:\a  " becomes "C:\a\"; an empty or all-space path becomes "\".
void AddBackslash(std::string& path) {
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (path.empty() || path.back() != '\\') path.push_back('\\');
}

void RemoveBackslash(std::string& path) {
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (!path.empty() && path.back() == '\\') path.pop_back();
}

bool DeleteFolderContents(const std::string& path, bool recurse, const std::string& pattern, plat::Event* stop,
                          bool pump) {
    if (!IsFolder(path)) return false;
    // A mask like "*.txt" would miss subfolders with other names. With a pattern, pass 0 therefore
    // deletes the matching files and pass 1 lists everything to find the subfolders; without one,
    // a single pass does both.
    const int passes = recurse && !pattern.empty() ? 2 : 1;
    bool result = true;
    if (Stopped(stop)) return false;
    for (int pass = 0; pass < passes && result; ++pass) {
        std::string mask = pass == 0 && !pattern.empty() ? pattern : "*.*";
        bool stopped = false;
        ForEachEntry(path, mask, [&](const plat::FindData& d) {
            if (IsDotName(d.name)) return true;
            if (pump) PumpMessages();
            std::string child = Join(path, d.name);
            if (!(d.attributes & plat::kAttrDirectory)) {
                if (pass == 0) result = plat::DeleteFile(child.c_str());
            } else if (recurse && (pass == 1 || passes == 1)) {
                result = DeleteFolderContents(child, recurse, pattern, stop, pump);
                // With a pattern the subfolders are kept, as they may still hold files that did
                // not match.
                if (result && pattern.empty()) result = plat::RemoveDirectory(child.c_str());
            }
            // Checked after each entry, so the entry in hand is finished before a stop takes
            // effect.
            if (Stopped(stop)) {
                stopped = true;
                return false;
            }
            return result;
        });
        if (stopped) return false;
    }
    return result;
}

bool DeleteFolder(const std::string& path, plat::Event* stop, bool pump) {
    // A folder that is not there counts as already deleted.
    if (!IsFolder(path)) return true;
    if (!DeleteFolderContents(path, true, "", stop, pump)) return false;
    plat::SetFileAttributes(path.c_str(), plat::kAttrNormal);
    return plat::RemoveDirectory(path.c_str());
}

double GetFolderSize(const std::string& path, bool recurse, const std::string& pattern, plat::Event* stop,
                     bool pump) {
    if (!IsFolder(path)) return 0;
    if (Stopped(stop)) return -1;
    double total = 0;
    std::string mask = pattern.empty() ? "*.*" : pattern;
    bool stopped = false;
    ForEachEntry(path, mask, [&](const plat::FindData& d) {
        if (IsDotName(d.name)) return true;
        if (pump) PumpMessages();
        if (d.attributes & plat::kAttrDirectory) {
            if (recurse) {
                double sub = GetFolderSize(Join(path, d.name), recurse, pattern, stop, pump);
                // A negative size is the stop signal from a deeper level; it is passed up and must
                // not be added to the total.
                if (sub < 0) {
                    stopped = true;
                    return false;
                }
                total += sub;
            }
        } else {
            // Joins the 32-bit halves: 5368709120 bytes is 1 * 4294967296 + 1073741824.
            total += (double)(d.size >> 32) * 4294967296.0 + (double)(d.size & 0xFFFFFFFFu);
        }
        return true;
    });
    if (stopped || Stopped(stop)) return -1;
    return total;
}

// Builds the path one component at a time and creates what is missing. "C:/a/b" starts with the
// prefix "C:\", then handles "C:\a" and "C:\a\b". Folders made before a failure stay.
bool CreateFolderPath(const std::string& input) {
    std::string path = input;
    for (char& c : path)
        if (c == '/') c = '\\';
    RemoveBackslash(path);
    std::string prefix;
    size_t start = 0;
    size_t drive = path.find(":\\");
    if (drive != std::string::npos) {
        start = drive + 2;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        start = 2;
    }
    prefix = path.substr(0, start);
    bool exists = false;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        prefix += path.substr(start, end - start);
        // Doubled or leading separators give an empty component, which is not checked or created.
        if (end > start) {
            exists = plat::FileExists(prefix.c_str());
            if (!exists) {
                if (!plat::CreateDirectory(prefix.c_str())) return false;
                exists = true;
            }
        }
        if (end < path.size()) prefix += "\\";
        start = end + 1;
    }
    return exists;
}

bool CopyFolder(const std::string& source, const std::string& target, bool recurse, const std::string& pattern,
                plat::Event* stop, bool pump) {
    // A target inside the source would take its own copy in again at every level,
    // without end.
    if (plat::IsSameOrInsideFolder(target.c_str(), source.c_str())) {
        plat::SetLastError(plat::kErrInvalidParameter);
        return false;
    }
    if (!CreateFolderPath(target) || !plat::FileExists(source.c_str())) return false;
    // Two passes as in DeleteFolderContents, but the pattern limits only the files directly in the
    // source: subfolders are copied whole through CopyFolderAll.
    const int passes = recurse && !pattern.empty() ? 2 : 1;
    bool result = true;
    for (int pass = 0; pass < passes && result; ++pass) {
        std::string mask = pass == 0 && !pattern.empty() ? pattern : "*.*";
        bool stopped = false;
        ForEachEntry(source, mask, [&](const plat::FindData& d) {
            if (IsDotName(d.name)) return true;
            if (pump) PumpMessages();
            std::string from = Join(source, d.name), to = Join(target, d.name);
            if (!(d.attributes & plat::kAttrDirectory)) {
                if (pass == 0) result = plat::CopyFile(from.c_str(), to.c_str(), false);
            } else if (recurse && (pass == 1 || passes == 1)) {
                result = CopyFolderAll(from, to, stop, true);
            }
            if (Stopped(stop)) {
                stopped = true;
                return false;
            }
            // The first failed entry ends the copy; what was already copied stays in the target.
            return result;
        });
        if (stopped) return false;
    }
    return result;
}

bool CopyFolderAll(const std::string& source, const std::string& target, plat::Event* stop, bool pump) {
    return CopyFolder(source, target, true, "", stop, pump);
}

bool MoveFolder(const std::string& source, const std::string& target, bool recurse, const std::string& pattern,
                plat::Event* stop, bool pump) {
    if (!CopyFolder(source, target, recurse, pattern, stop, pump)) return false;
    // No stop event is passed, so a stop cannot interrupt the delete once the copy is complete.
    // The result reports the copy alone, and the source folder itself remains.
    DeleteFolderContents(source, recurse, pattern, nullptr, pump);
    return true;
}

bool MoveFolderAll(const std::string& source, const std::string& target, plat::Event* stop, bool pump) {
    return MoveFolder(source, target, true, "", stop, pump);
}
