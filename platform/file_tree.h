#pragma once
// The files of one run below one folder (a memory card's root it writes, or the
// folder it copies from) at a small cost per file: each folder on the way is looked
// up, checked and made once per run, and a file is created by its exact name, never
// through the search without regard to case that a name not there yet would need. A
// folder that was there before the run is listed once, so that a file of another
// case in it is still found and replaced, as a Windows volume would do.
//
// Paths are relative to the root ("NAVI\DATA\map.bin", '\' or '/'). No folder on the
// way may be a link (1920); a file is never opened through one.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"

namespace plat {

class FileTree {
public:
    // The folder the run reads or writes below (Windows form), translated once. False (last
    // error set) when it cannot be.
    bool begin(const char* winRoot);
    // Makes the missing folders of rel's parent, each once per run.
    bool makeParent(const char* rel);
    // Makes the folder `rel` and its missing parents, each once per run.
    bool makeFolder(const char* rel);
    // Creates `rel` for writing in a folder made by makeParent, as a new file that
    // takes the name from a file there (not a read-only one: 5), never emptying it.
    bool create(const char* rel, File* out);
    // Opens the file `rel` for reading; `info` (may be NULL) gets what the open file
    // is, from the same look at it.
    bool openRead(const char* rel, File* out, FileInfo* info);
    // Gives `from` the name `to`, replacing a file there (not a read-only one: 5).
    bool rename(const char* from, const char* to);
    // Deletes the file `rel`; a missing one is fine.
    bool remove(const char* rel);

    // A file written whole before it has its name `rel`: created for writing in a
    // folder made by makeParent with no name at all where the file system keeps such
    // files (a run that ends first leaves nothing behind), else under `partName` in
    // the same folder. A file an earlier run left under the part name goes first; one
    // this run named so stays. One at a time; name() or drop() ends it.
    bool createUnnamed(const char* rel, const char* partName, File* out);
    // Gives the file of createUnnamed (still open) its name, replacing a file there
    // (not a read-only one: 5).
    bool name(File* file);
    // Closes the file of createUnnamed without a name: nothing of it stays.
    void drop(File* file);

private:
    struct Folder {
        std::string host;
        bool listed = false;                                  // names below is complete
        bool noUnnamed = false;   // its file system keeps no file without a name
        std::unordered_map<std::string, std::string> names;   // lower case -> as on disk
        // The part names (keys) whose leftover went, before the folder's first file
        // under that part name: a file of that name later on is the run's own.
        std::vector<std::string> partsCleared;
    };
    // The folder of the first n components, looked up (and made, when `make`) once.
    Folder* folder(const std::vector<std::string>& parts, size_t n, bool make);
    // Reads a folder's names once.
    void list(Folder* f);
    // Opens a file of the tree by its host path: a regular file only, never a link.
    bool openHost(const std::string& host, int flags, File* out, FileInfo* info);
    // The host path of the file `rel` and its folder.
    bool fileHost(const char* rel, std::string* host, Folder** where, std::string* key);
    // The folder of rel's parent (made when `make`), and rel's last component. Each
    // parent is split and looked up once: later files find it by its text as given.
    Folder* parentOf(const char* rel, bool make, std::string* name);
    // Links the open unnamed file as `host` (never replacing): 0 or the errno.
    int linkUnnamed(const File& file, const std::string& host);
    // The part name's host path and key in `f`, into pending_.
    void partOf(Folder* f);
    void clearPending();
    std::string root_;
    std::unordered_map<std::string, Folder> folders_;
    bool linkByDescriptor_ = false;   // /proc shows this process's descriptors
    bool linkByEmptyPath_ = true;     // linkat() takes the descriptor itself
    std::unordered_map<std::string, Folder*> parents_;   // rel's text up to its last
                                                         // separator -> its folder
    std::string parentText_;                             // the key being looked up
    // The file of createUnnamed; its strings keep their room from file to file.
    struct Pending {
        Folder* folder = nullptr;
        const char* partName = nullptr;
        std::string host, key;         // its name to be, and that name's key
        std::string partHost, partKey;   // "" while it has no name at all
    } pending_;
};

}  // namespace plat
