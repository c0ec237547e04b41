#pragma once
// A file written whole or not at all, in as many pieces as the writer likes: the bytes
// go into a file of its own in the path's folder, without a name where the file system
// keeps such files, else under a new name no other file has. At commit() it is flushed
// and takes the path's name in one step, and then the folder's entries are flushed.
// After a crash or a kill the file holds its old bytes or the new ones, never a part.
// Two writers of one path never meet: the last commit's bytes stay. A link at the path
// is replaced, not followed; a read-only file is refused (5); a file it replaces hands
// its permission bits to the new one. Nothing that this object did not make is removed.
// Dropped without a commit, or failed at any step, its file goes and the path stays as
// it was. The fault hook sees "open" (before the file is made) and "write" (after the
// first piece) on path + ".tmp", the name that stands for that file whatever it has on
// disk; "unnamed" on the folder (a file system that keeps no file without a name); and
// "rename" (everything in it and flushed) on the path. Failures set the last error.
#include <cstddef>
#include <string>

namespace plat {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // A Windows-form path; a new file is 0644.
    bool open(const char* path);
    // A host path, for the platform's own files, with the permissions of a new file;
    // `replace` false: the finished file takes the name only when nothing has it (183
    // otherwise), so it never replaces one.
    bool openHost(const std::string& host, unsigned mode, bool replace);
    bool write(const void* data, size_t n);
    bool commit();

private:
    bool fail(unsigned long code);
    void drop();
    // Gives the finished file the path's name: 0 or the errno.
    int takeName();

    int fd_ = -1;
    bool replace_ = true;
    bool wrote_ = false;
    std::string host_;
    std::string temp_;   // the file's name while it is written; "" while it has none
};

}  // namespace plat
