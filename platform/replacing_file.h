#pragma once
// A file written whole or not at all, in as many pieces as the writer likes: the bytes
// go into path + ".tmp" (made anew, a regular file, never through a link), which at
// commit() is flushed and renamed over the path, and then the folder's entries are
// flushed. After a crash or a kill the file holds its old bytes or the new ones, never
// a part. A link at the path is replaced, not followed; a read-only file is refused
// (5). Dropped without a commit, or failed at any step, the temporary file goes and the
// path stays as it was. The fault hook sees "open" (before the temporary file is made)
// and "write" (after the first piece) on the temporary file, and "rename" (everything
// in it and flushed) on the path. Failures set the last error.
#include <cstddef>
#include <string>

namespace plat {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // A Windows-form path.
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

    int fd_ = -1;
    bool replace_ = true;
    bool wrote_ = false;
    std::string host_, temp_;
};

}  // namespace plat
