/*
 * Makes scratch folders and reads, writes and lists host files for tests. A folder is created in
 * the constructor and deleted with its contents in the destructor. The volume table keeps its file
 * in such a folder and registers the path with the platform until it is destroyed.
 */
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/volumes.h"

namespace tdtest {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path().string()) {}

TempDir::TempDir(const std::string& parent) {
    std::string base = parent + "/td-test-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back(0);
    // mkdtemp fills in the X's within buf; on failure path_ stays empty, which the destructor
    // takes as nothing to remove.
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only entries made by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the iterator advances, so a locked folder is opened up before the walk
        // enters it. Links are skipped because permissions would change their target, perhaps
        // outside this folder.
        if (!it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

RuntimeDir::RuntimeDir() : TempDir("/tmp") {
    if (!path().empty()) chmod(path().c_str(), 0700);
}

VolumeTable::VolumeTable() {
    file_ = dir_.path() + "/volumes.txt";
    WriteHostFile(file_, "");
    plat::SetVolumeTableFile(file_);
}

VolumeTable::~VolumeTable() { plat::SetVolumeTableFile(""); }

// The given lines become the whole table; earlier ones not repeated are gone.
void VolumeTable::set(const std::string& lines) {
    // A new file (new inode) so the platform notices the change at once.
    std::string tmp = file_ + ".new";
    WriteHostFile(tmp, lines);
    rename(tmp.c_str(), file_.c_str());
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool HostExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

void MakeHostDirs(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

std::map<std::string, std::string> HostTree(const std::string& root) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec)) return out;
    // Folders get no entry of their own; root/a/b.txt is keyed a/b.txt.
    for (auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file(ec)) out[fs::relative(e.path(), root).string()] = ReadHostFile(e.path().string());
    return out;
}

}  // namespace tdtest
