#include "platform/volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/errors.h"
#include "platform/internal.h"
#include "platform/paths.h"
#include "platform/udisks.h"

namespace plat {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool ParseU64(const std::string& s, int base, uint64_t* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(s.c_str(), &end, base);
    if (errno != 0 || end == s.c_str() || *end != '\0' || s[0] == '-') return false;
    *out = v;
    return true;
}

std::string StripTrailingSlashes(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

VolumeInfo HostRootVolume() {
    VolumeInfo v;
    v.letter = 'C';
    v.type = kDriveFixed;
    v.root = "/";
    v.fileSystem = "NTFS";
    v.label = "";
    return v;
}

// "\040" style escapes of /proc/self/mounts.
std::string UnescapeMountField(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() + 0 && isdigit((unsigned char)s[i + 1]) &&
            isdigit((unsigned char)s[i + 2]) && isdigit((unsigned char)s[i + 3])) {
            out.push_back((char)((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A volume table and the mount list are a few lines; a longer text is not read.
constexpr size_t kMaxTableBytes = 1u << 20;

// At most kMaxTableBytes of a regular file (or of a kernel list, whose size reads as
// 0); "" with *tooLarge set when there is more. A FIFO or device is never waited for.
std::string ReadSmallFile(const std::string& path, bool* tooLarge = nullptr) {
    if (tooLarge) *tooLarge = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return "";
    struct stat st;
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            if (text.size() + (size_t)n > kMaxTableBytes) {
                if (tooLarge) *tooLarge = true;
                text.clear();
                break;
            }
            text.append(buf, (size_t)n);
        }
    }
    close(fd);
    return text;
}

std::mutex g_sysfsRootMutex;
std::string g_sysfsRoot;   // "" = the system's own

std::string SysfsRoot() {
    std::lock_guard<std::mutex> lock(g_sysfsRootMutex);
    return g_sysfsRoot.empty() ? std::string("/sys") : g_sysfsRoot;
}

std::mutex g_deviceFolderMutex;
std::string g_deviceFolder;   // "" = /dev
std::string g_mountInfoFile;  // "" = /proc/self/mountinfo

std::string DeviceFolder() {
    std::lock_guard<std::mutex> lock(g_deviceFolderMutex);
    return g_deviceFolder.empty() ? std::string("/dev") : g_deviceFolder;
}

std::string MountInfoFile() {
    std::lock_guard<std::mutex> lock(g_deviceFolderMutex);
    return g_mountInfoFile;
}

bool IsRemovableBlockDevice(const std::string& device) {
    if (device.compare(0, 5, "/dev/") != 0) return false;
    std::string name = device.substr(5);
    if (name.empty() || name.find('/') != std::string::npos) return false;
    char resolved[4096];
    const std::string sys = SysfsRoot();
    // Every block device, partitions too, is under class/block; disks also under block.
    if (!realpath((sys + "/class/block/" + name).c_str(), resolved) &&
        !realpath((sys + "/block/" + name).c_str(), resolved))
        return false;
    std::string real = resolved;
    if (real.find("/usb") != std::string::npos || real.find("/mmc") != std::string::npos) return true;
    // A partition's "removable" flag sits on its parent disk.
    for (std::string dir = real; dir.size() > 1; dir = dir.substr(0, dir.rfind('/'))) {
        std::string flag = Trim(ReadSmallFile(dir + "/removable"));
        if (!flag.empty()) return flag == "1";
        if (dir.rfind('/') == 0) break;
    }
    return false;
}

std::string FileSystemName(const std::string& type, const std::string& mountPoint) {
    if (type == "vfat") {
        struct statvfs sv;
        if (statvfs(mountPoint.c_str(), &sv) == 0 && sv.f_blocks >= 65525) return "FAT32";
        return "FAT";
    }
    if (type == "exfat") return "exFAT";
    if (type == "ntfs" || type == "ntfs3" || type == "fuseblk") return "NTFS";
    std::string up = type;
    for (char& c : up) c = (char)toupper((unsigned char)c);
    return up;
}

// The host path of a device: itself, or where a test keeps its devices.
std::string DevicePath(const std::string& device) {
    const std::string folder = DeviceFolder();
    if (folder == "/dev" || device.compare(0, 5, "/dev/") != 0) return device;
    return folder + device.substr(4);
}

// The file system's UUID of a device from udev's links (/dev/disk/by-uuid): the name
// of the link that leads to the device; "" when none does.
std::string UuidFromLinks(const std::string& device) {
    char buf[PATH_MAX];
    if (!realpath(DevicePath(device).c_str(), buf)) return "";
    const std::string real = buf;
    const std::string folder = DeviceFolder() + "/disk/by-uuid";
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (realpath((folder + "/" + e->d_name).c_str(), buf) && real == buf) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The bound of one question to udisks2 about a device that has just been mounted.
constexpr DWORD kUuidQueryMs = 3000;

// The file system's identity on a mounted device: udev's links where they are, else
// udisks2 (as a desktop program reads it without rights to the device); "" when
// neither knows it.
std::string ReadFileSystemUuid(const std::string& device) {
    std::string uuid = UuidFromLinks(device);
    if (uuid.empty()) ReadUdisksUuid(device, kUuidQueryMs, &uuid);
    return uuid;
}

// The volume serial a UUID stands for: a FAT or exFAT one ("1234-ABCD") is the
// serial itself, an NTFS one (16 hex digits) ends with it; others are folded to 32 bits.
DWORD SerialOfUuid(const std::string& uuid) {
    std::string hex;
    for (char c : uuid)
        if (c != '-') hex.push_back(c);
    const bool allHex = !hex.empty() && hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (allHex && (hex.size() == 8 || hex.size() == 16) && (hex.size() != 8 || uuid.size() == 9))
        return (DWORD)strtoul(hex.substr(hex.size() - 8).c_str(), nullptr, 16);
    DWORD h = 2166136261u;
    for (unsigned char c : uuid) h = (h ^ c) * 16777619u;
    return h;
}

// One removable file system of the system's mount list.
struct MountedFs {
    std::string id;       // the system's id of this mount: a new one each time it is mounted
    std::string device;
    std::string point;
    std::string type;
};

// The removable devices' mounts in the order they were mounted.
std::vector<MountedFs> RemovableMounts(const std::string& mountInfo) {
    std::vector<MountedFs> out;
    std::istringstream in(mountInfo);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root point options [optional...] - type source super
        std::istringstream ls(line);
        std::string id, parent, numbers, root, point, options, word;
        if (!(ls >> id >> parent >> numbers >> root >> point >> options)) continue;
        while (ls >> word && word != "-") {
        }
        MountedFs m;
        if (word != "-" || !(ls >> m.type >> m.device)) continue;
        m.id = id;
        m.device = UnescapeMountField(m.device);
        m.point = StripTrailingSlashes(UnescapeMountField(point));
        if (IsRemovableBlockDevice(m.device)) out.push_back(m);
    }
    return out;
}

// The real path of `path`, or "" when some part of it is not there.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return !path.empty() && realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// `outer` is `inner` or one of the folders above it (both real paths).
bool HoldsOrIs(const std::string& outer, const std::string& inner) {
    if (outer.empty() || inner.empty()) return false;
    if (outer == "/") return true;
    return inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/');
}

// What a card's root may never be nor hold: the host root, the user's home and the
// program's own folder.
const char* GuardedBy(const std::string& realRoot) {
    if (realRoot == "/") return "is the host root";
    std::string home = GetEnvText("HOME");
    if (home.empty()) {
        if (struct passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (HoldsOrIs(realRoot, RealPath(home))) return "holds the user's home";
    if (HoldsOrIs(realRoot, RealPath(ModuleHostFolder()))) return "holds the program folder";
    return nullptr;
}

// Turns a volume's root into its real path, so that "/.", "/tmp/.." or a folder
// reached through a link is seen for what it is. A root of a volume other than a
// fixed one that is a link, or that is or holds a guarded folder, is refused. A root
// that is not there yet keeps its text (it has no media until it is there).
bool SettleRoot(VolumeInfo* v, std::string* why) {
    struct stat st;
    const bool card = v->type != kDriveFixed;
    if (card && lstat(v->root.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        *why = v->root + " is a link";
        return false;
    }
    std::string real = RealPath(v->root);
    if (!real.empty()) v->root = real;
    if (!card) return true;
    const char* guarded = GuardedBy(real.empty() ? v->root : real);
    if (guarded) {
        *why = v->root + " " + guarded;
        return false;
    }
    return true;
}

// A card's root still is the real folder it was settled to (checked at each look-up,
// as a folder may be replaced by a link later). The folder it was last found to be is
// kept: while the root names that very folder, one lstat answers; anything else is
// resolved again in full.
bool RootStillReal(VolumeInfo& v) {
    // The host root is always there: nothing to look at for each path of C:.
    if (v.type == kDriveFixed && v.root == "/") return true;
    struct stat st;
    if (lstat(v.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (v.type == kDriveFixed) return true;
    if (v.rootKnown && (uint64_t)st.st_dev == v.rootDevice && (uint64_t)st.st_ino == v.rootInode) return true;
    if (RealPath(v.root) != v.root) return false;
    v.rootKnown = true;
    v.rootDevice = (uint64_t)st.st_dev;
    v.rootInode = (uint64_t)st.st_ino;
    return true;
}

// Settles every root of a freshly built table; refused volumes are left out.
std::vector<VolumeInfo> SettleRoots(std::vector<VolumeInfo> table, std::vector<std::string>* errors) {
    std::vector<VolumeInfo> out;
    for (auto& v : table) {
        std::string why;
        if (SettleRoot(&v, &why)) {
            out.push_back(v);
        } else if (errors) {
            errors->push_back(std::string(1, v.letter) + ": refused: " + why);
        }
    }
    return out;
}

struct TableState {
    std::mutex mutex;
    std::string fileOverride;
    bool fileOverrideSet = false;
    // What the current table was built from, to notice a change.
    std::string sourcePath;
    bool sourceValid = false;
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    std::string mountsText;
    int mountsFd = -1;  // kept open: the kernel flags a change of the mounts on it
    std::string mountFile;   // a test's mount list, "" for the system's
    // The mounted removable volumes with the letters they were given, by the id of
    // their mount: each keeps its letter while it stays mounted.
    std::vector<std::pair<std::string, VolumeInfo>> mounted;
    std::vector<VolumeInfo> volumes;
    bool built = false;
};

TableState& State() {
    static TableState* s = new TableState;  // lives to the end of the process
    return *s;
}

// False when the mounts surely did not change since the last call: an open
// /proc/self/mountinfo polls with POLLPRI after a change. Without it, and for a
// test's list file (read again at each look), always true.
bool MountsMayHaveChanged(TableState& s) {
    const std::string file = MountInfoFile();
    const bool wasTestFile = !s.mountFile.empty();
    s.mountFile = file;
    if (!file.empty()) return true;
    if (s.mountsFd < 0) {
        s.mountsFd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        return true;
    }
    struct pollfd p = {s.mountsFd, POLLPRI, 0};
    return poll(&p, 1, 0) != 0 || wasTestFile;
}

// The mounted removable volumes: one that stays mounted keeps the letter it was
// given, a new one gets the first letter from D: that none has (so a letter is given
// again only once it is free), in the order they were mounted. The system gives a
// mount's id again once it is free, and another card in the same reader comes back
// at the same folder: a volume stays only while its file system's identity, read
// again at every change of the mounts, stays too.
std::vector<VolumeInfo> LetterMountedVolumes(TableState& s, const std::string& mountInfo,
                                             std::vector<std::string>* errors) {
    std::vector<std::pair<std::string, VolumeInfo>> kept, arrived;
    for (const MountedFs& m : RemovableMounts(mountInfo)) {
        VolumeInfo v;
        v.type = kDriveRemovable;
        v.device = m.device;
        v.root = m.point;
        v.fileSystem = FileSystemName(m.type, m.point);
        size_t slash = v.root.rfind('/');
        v.label = slash == std::string::npos ? v.root : v.root.substr(slash + 1);
        std::string why;
        if (!SettleRoot(&v, &why)) {
            if (errors) errors->push_back(m.device + ": refused: " + why);
            continue;
        }
        v.uuid = ReadFileSystemUuid(m.device);
        v.serial = v.uuid.empty() ? 0 : SerialOfUuid(v.uuid);
        bool known = false;
        for (const auto& old : s.mounted) {
            const VolumeInfo& o = old.second;
            if (old.first == m.id && o.device == v.device && o.root == v.root && o.uuid == v.uuid &&
                o.fileSystem == v.fileSystem) {
                kept.push_back(old);
                known = true;
                break;
            }
        }
        if (!known) arrived.emplace_back(m.id, v);
    }
    for (auto& a : arrived) {
        char letter = 'D';
        for (; letter <= 'Z'; ++letter) {
            bool taken = false;
            for (const auto& k : kept) taken |= k.second.letter == letter;
            if (!taken) break;
        }
        if (letter > 'Z') break;   // no letter left: not listed until one is free
        a.second.letter = letter;
        kept.push_back(a);
    }
    s.mounted = kept;
    std::vector<VolumeInfo> out;
    for (const auto& k : kept) out.push_back(k.second);
    std::sort(out.begin(), out.end(), [](const VolumeInfo& a, const VolumeInfo& b) { return a.letter < b.letter; });
    return out;
}

// A folder-backed card whose folder is gone, or is no longer the real folder it
// was (a link now, or under one), has no media.
bool MediaPresent(VolumeInfo& v) { return v.media && RootStillReal(v); }

// Re-reads the table when its source changed. Called with the lock held.
void Refresh(TableState& s) {
    std::string path = s.fileOverrideSet ? s.fileOverride : GetEnvText("TOLLIVANE_VOLUMES");
    if (!path.empty()) {
        struct stat st;
        bool ok = stat(path.c_str(), &st) == 0;
        if (s.built && s.sourceValid == ok && s.sourcePath == path &&
            (!ok || (st.st_mtim.tv_sec == s.mtime.tv_sec && st.st_mtim.tv_nsec == s.mtime.tv_nsec &&
                     st.st_size == s.size && st.st_ino == s.inode))) {
            return;
        }
        s.sourcePath = path;
        s.sourceValid = ok;
        if (ok) {
            s.mtime = st.st_mtim;
            s.size = st.st_size;
            s.inode = st.st_ino;
        }
        std::vector<std::string> errors;
        std::vector<VolumeInfo> table;
        bool tooLarge = false;
        std::string text = ok ? ReadSmallFile(path, &tooLarge) : "";
        if (tooLarge) {
            errors.push_back("longer than " + std::to_string(kMaxTableBytes) + " bytes, not read");
        } else if (ok) {
            table = SettleRoots(ParseVolumeTable(text, &errors), &errors);
        } else {
            errors.push_back("cannot read " + path);
        }
        for (const auto& e : errors) fprintf(stderr, "volume table %s: %s\n", path.c_str(), e.c_str());
        bool hasC = false;
        for (const auto& v : table) hasC |= v.letter == 'C';
        if (!hasC) table.insert(table.begin(), HostRootVolume());
        std::sort(table.begin(), table.end(),
                  [](const VolumeInfo& a, const VolumeInfo& b) { return a.letter < b.letter; });
        s.volumes = table;
        s.mountsText.clear();
        s.built = true;
        return;
    }
    // Path translations come often; the mounts are read again only after a change.
    bool mayHaveChanged = MountsMayHaveChanged(s);
    if (s.built && s.sourcePath.empty() && !mayHaveChanged) return;
    const std::string file = MountInfoFile();
    std::string mounts = ReadSmallFile(file.empty() ? "/proc/self/mountinfo" : file);
    // The system's list may read the same after a card was swapped (its mount got the
    // id of the one before): only a test's list, whose ids are never given twice, is
    // taken as unchanged by its text.
    if (s.built && s.sourcePath.empty() && !file.empty() && mounts == s.mountsText) return;
    if (!s.sourcePath.empty()) s.mounted.clear();   // a table stood in between: all arrive anew
    s.sourcePath.clear();
    s.mountsText = mounts;
    std::vector<VolumeInfo> table{HostRootVolume()};
    std::vector<std::string> errors;
    for (auto& v : LetterMountedVolumes(s, mounts, &errors)) table.push_back(v);
    for (const auto& e : errors) fprintf(stderr, "mounted volumes: %s\n", e.c_str());
    s.volumes = table;
    s.built = true;
}

}  // namespace

std::vector<VolumeInfo> ParseVolumeTable(const std::string& text, std::vector<std::string>* errors) {
    std::vector<VolumeInfo> out;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        if (errors) errors->push_back("line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        std::string line = raw;
        size_t hash = line.find('#');
        // root= may hold a '#': only a '#' before root= starts a comment.
        size_t rootAt = line.find("root=");
        if (hash != std::string::npos && (rootAt == std::string::npos || hash < rootAt)) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.size() < 2 || !isalpha((unsigned char)line[0]) || line[1] != ':' ||
            (line.size() > 2 && line[2] != ' ' && line[2] != '\t')) {
            fail("expected a drive letter such as \"E:\" first");
            continue;
        }
        VolumeInfo v;
        v.fromTable = true;
        v.letter = (char)toupper((unsigned char)line[0]);
        if (v.letter < 'C') {
            fail("drive letters start at C:");
            continue;
        }
        v.type = kDriveRemovable;
        std::string rest = Trim(line.substr(2));
        bool ok = true, haveRoot = false;
        while (!rest.empty() && ok) {
            if (rest.compare(0, 5, "root=") == 0) {
                v.root = Trim(rest.substr(5));
                haveRoot = true;
                break;
            }
            size_t sp = rest.find_first_of(" \t");
            std::string word = rest.substr(0, sp);
            rest = sp == std::string::npos ? "" : Trim(rest.substr(sp));
            size_t eq = word.find('=');
            if (eq == std::string::npos || eq == 0) {
                fail("\"" + word + "\" is not key=value");
                ok = false;
                break;
            }
            std::string key = word.substr(0, eq), value = word.substr(eq + 1);
            uint64_t n = 0;
            if (key == "type") {
                if (value == "fixed") v.type = kDriveFixed;
                else if (value == "removable") v.type = kDriveRemovable;
                else if (value == "remote") v.type = kDriveRemote;
                else if (value == "cdrom") v.type = kDriveCdrom;
                else if (value == "none") v.type = kDriveNoRootDir;
                else { fail("unknown type \"" + value + "\""); ok = false; }
            } else if (key == "fs") {
                v.fileSystem = value;
            } else if (key == "label") {
                v.label = value;
            } else if (key == "device") {
                v.device = value;
            } else if (key == "serial") {
                if (ParseU64(value, 16, &n) && n <= 0xFFFFFFFFull) v.serial = (DWORD)n;
                else { fail("serial \"" + value + "\" is not a 32-bit hex number"); ok = false; }
            } else if (key == "media") {
                if (value == "1") v.media = true;
                else if (value == "0") v.media = false;
                else { fail("media must be 0 or 1"); ok = false; }
            } else if (key == "free" || key == "total") {
                if (!ParseU64(value, 10, &n)) { fail(key + " \"" + value + "\" is not a byte count"); ok = false; }
                else if (key == "free") { v.freeGiven = true; v.freeBytes = n; }
                else { v.totalGiven = true; v.totalBytes = n; }
            } else {
                fail("unknown key \"" + key + "\"");
                ok = false;
            }
        }
        if (!ok) continue;
        if (!haveRoot || v.root.empty() || v.root[0] != '/') {
            fail("root= with an absolute host folder must come last");
            continue;
        }
        v.root = StripTrailingSlashes(v.root);
        bool dup = false;
        for (auto& o : out) dup |= o.letter == v.letter;
        if (dup) {
            fail(std::string("drive ") + v.letter + ": is listed twice");
            continue;
        }
        out.push_back(v);
    }
    return out;
}

namespace {

bool Same(const VolumeInfo& v, const VolumeIdentity& id) {
    return v.letter == id.letter && v.serial == id.serial && v.uuid == id.uuid && v.root == id.root &&
           v.device == id.device;
}

// The volumes this thread's pins hold to their letters, innermost last.
thread_local std::vector<VolumeIdentity> t_pins;

// Another volume than the one pinned to its letter.
bool PinnedAway(const VolumeInfo& v) {
    for (const VolumeIdentity& pin : t_pins)
        if (pin.letter == v.letter && !Same(v, pin)) return true;
    return false;
}

}  // namespace

std::vector<VolumeInfo> ListVolumes() {
    TableState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    std::vector<VolumeInfo> out;
    for (auto& v : s.volumes) {
        if (PinnedAway(v)) continue;
        out.push_back(v);
        out.back().media = MediaPresent(v);
    }
    return out;
}

namespace {

bool LookUpVolume(char letter, VolumeInfo* out) {
    TableState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    // Only the asked volume's media is looked at: every path translation comes here.
    for (auto& v : s.volumes) {
        if (v.letter == letter) {
            if (PinnedAway(v)) return false;
            if (out) {
                const bool media = MediaPresent(v);
                *out = v;
                out->media = media;
            }
            return true;
        }
    }
    return false;
}

#ifdef TD_TEST_HOOKS
std::mutex g_lookupHookMutex;
std::function<void(char)> g_lookupHook;
std::atomic<bool> g_lookupHookSet{false};
thread_local bool t_inLookupHook = false;

void RunLookupHook(char letter) {
    if (!g_lookupHookSet.load(std::memory_order_relaxed) || t_inLookupHook) return;
    std::function<void(char)> hook;
    {
        std::lock_guard<std::mutex> lock(g_lookupHookMutex);
        hook = g_lookupHook;
    }
    if (!hook) return;
    t_inLookupHook = true;
    hook(letter);
    t_inLookupHook = false;
}
#endif

}  // namespace

bool GetVolume(char letter, VolumeInfo* out) {
    letter = (char)toupper((unsigned char)letter);
    const bool found = LookUpVolume(letter, out);
#ifdef TD_TEST_HOOKS
    RunLookupHook(letter);
#endif
    return found;
}

#ifdef TD_TEST_HOOKS
void SetVolumeLookupHookForTesting(std::function<void(char letter)> hook) {
    std::lock_guard<std::mutex> lock(g_lookupHookMutex);
    g_lookupHook = std::move(hook);
    g_lookupHookSet.store(static_cast<bool>(g_lookupHook));
}
#endif

VolumeIdentity IdentityOf(const VolumeInfo& v) {
    VolumeIdentity id;
    id.letter = v.letter;
    id.serial = v.serial;
    id.uuid = v.uuid;
    id.root = v.root;
    id.device = v.device;
    return id;
}

bool FindMountedVolume(const std::string& device, const std::string& root, VolumeInfo* out) {
    if (device.empty()) return false;
    const std::string real = RealPath(root);
    TableState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    Refresh(s);
    for (auto& v : s.volumes) {
        if (v.device != device || (v.root != root && v.root != real)) continue;
        if (out) {
            const bool media = MediaPresent(v);
            *out = v;
            out->media = media;
        }
        return true;
    }
    return false;
}

bool IsSameVolume(const VolumeIdentity& id) {
    VolumeInfo v;
    return GetVolume(id.letter, &v) && v.media && Same(v, id);
}

VolumePin::VolumePin(const VolumeIdentity& id) { t_pins.push_back(id); }

VolumePin::~VolumePin() { t_pins.pop_back(); }

DWORD GetLogicalDriveMask() {
    DWORD mask = 0;
    for (const auto& v : ListVolumes()) mask |= 1u << (v.letter - 'A');
    return mask;
}

UINT GetDriveType(const char* root) {
    if (!root || !isalpha((unsigned char)root[0]) || root[1] != ':') return kDriveNoRootDir;
    VolumeInfo v;
    if (!GetVolume(root[0], &v)) return kDriveNoRootDir;
    return v.type;
}

bool GetDiskSpace(const char* path, uint64_t* freeBytes, uint64_t* totalBytes) {
    return GetDiskSpace(path, freeBytes, totalBytes, nullptr);
}

namespace {

// The folder a file made at `host` would land in: `host` itself when it is there, else
// the nearest folder above it that is (links followed), never above the volume root.
// Its stat in *st; false when not even the root is there.
bool NearestExisting(const std::string& host, const std::string& root, std::string* found, struct stat* st) {
    std::string at = host;
    for (;;) {
        if (stat(at.c_str(), st) == 0) {
            *found = at;
            return true;
        }
        if (at.size() <= root.size() || at == "/") break;
        size_t slash = at.find_last_of('/');
        if (slash == std::string::npos) break;
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
    if (stat(root.c_str(), st) != 0) return false;
    *found = root;
    return true;
}

std::mutex g_mountListMutex;
std::string g_mountListFile;   // tests: read in place of the system's list

// File systems whose files live on another machine: a folder on one may go away with
// the network, as a card may with its reader.
bool IsNetworkFileSystem(const std::string& type) {
    static const char* const kNetwork[] = {
        "nfs",        "nfs4",        "cifs",        "smb3",          "smbfs",        "ncpfs",
        "afs",        "coda",        "9p",          "ceph",          "glusterfs",    "lustre",
        "davfs",      "fuse.sshfs",  "fuse.rclone", "fuse.s3fs",     "fuse.gcsfuse", "fuse.davfs2",
        "fuse.curlftpfs", "fuse.glusterfs", "fuse.ceph", "fuse.smbnetfs", "fuse.httpdirfs"};
    for (const char* t : kNetwork)
        if (type == t) return true;
    return false;
}

// The type of the mount that holds the real path `real`: the mount with the longest
// mount point above it (the later one of two at the same point); "" when none.
std::string MountTypeOf(const std::string& real) {
    std::string listFile;
    {
        std::lock_guard<std::mutex> lock(g_mountListMutex);
        listFile = g_mountListFile;
    }
    std::istringstream in(ReadSmallFile(listFile.empty() ? "/proc/self/mounts" : listFile));
    std::string line, best, bestType;
    bool any = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string dev, mnt, type;
        if (!(ls >> dev >> mnt >> type)) continue;
        mnt = StripTrailingSlashes(UnescapeMountField(mnt));
        if (!HoldsOrIs(mnt, real)) continue;
        if (!any || mnt.size() >= best.size()) {
            best = mnt;
            bestType = type;
            any = true;
        }
    }
    return bestType;
}

}  // namespace

bool GetDiskSpace(const char* path, uint64_t* freeBytes, uint64_t* totalBytes, uint64_t* totalFreeBytes) {
    if (!path || !isalpha((unsigned char)path[0]) || path[1] != ':') {
        SetLastError(kErrInvalidName);
        return false;
    }
    VolumeInfo v;
    if (!GetVolume(path[0], &v)) {
        SetLastError(kErrPathNotFound);
        return false;
    }
    if (!v.media) {
        SetLastError(kErrNotReady);
        return false;
    }
    // A folder of the volume is measured on the file system that holds it: another
    // disk may be mounted below the volume's root.
    std::string measured = v.root;
    bool sameAsRoot = true;
    std::string host;
    struct stat at, rootSt;
    if (path[2] != 0 && ToHostPath(path, &host) && NearestExisting(host, v.root, &measured, &at) &&
        stat(v.root.c_str(), &rootSt) == 0) {
        sameAsRoot = at.st_dev == rootSt.st_dev;
    } else {
        measured = v.root;
    }
    // A table that gives the free bytes gives them for every user alike, and for the
    // volume's own file system only.
    const bool freeGiven = v.freeGiven && sameAsRoot, totalGiven = v.totalGiven && sameAsRoot;
    uint64_t f = v.freeBytes, t = v.totalBytes, tf = v.freeBytes;
    if (!freeGiven || !totalGiven) {
        struct statvfs sv;
        if (statvfs(measured.c_str(), &sv) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        if (!freeGiven) {
            f = (uint64_t)sv.f_bavail * sv.f_frsize;
            tf = (uint64_t)sv.f_bfree * sv.f_frsize;
        }
        if (!totalGiven) t = (uint64_t)sv.f_blocks * sv.f_frsize;
    }
    if (freeBytes) *freeBytes = f;
    if (totalBytes) *totalBytes = t;
    if (totalFreeBytes) *totalFreeBytes = tf;
    return true;
}

UINT GetFolderDriveType(const char* path) {
    UINT type = GetDriveType(path);
    if (type != kDriveFixed) return type;
    VolumeInfo v;
    std::string host, found;
    struct stat st;
    if (!GetVolume(path[0], &v) || !ToHostPath(path, &host) || !NearestExisting(host, v.root, &found, &st))
        return type;
    std::string real = RealPath(found);
    if (real.empty()) return type;
    // A folder of a fixed volume reached through a link lies where the link leads: on
    // the volume whose root holds its real path (the longest such root; the roots are
    // real paths).
    size_t best = 0;
    for (const auto& other : ListVolumes()) {
        if (!HoldsOrIs(other.root, real) || (best && other.root.size() <= best)) continue;
        best = other.root.size();
        type = other.type;
    }
    if (type != kDriveFixed) return type;
    return IsNetworkFileSystem(MountTypeOf(real)) ? (UINT)kDriveRemote : type;
}

void SetMountListForTesting(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_mountListMutex);
    g_mountListFile = hostPath;
}

void SetVolumeTableFile(const std::string& hostPath) {
    TableState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.fileOverride = hostPath;
    s.fileOverrideSet = !hostPath.empty();
    s.built = false;
}

bool SetTableVolumeLabel(char letter, const std::string& label, const std::string& fileSystem) {
    for (char c : label + fileSystem)
        if ((unsigned char)c <= ' ' || c == '#' || c == '=') return false;
    TableState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::string path = s.fileOverrideSet ? s.fileOverride : GetEnvText("TOLLIVANE_VOLUMES");
    if (path.empty()) return false;
    std::istringstream in(ReadSmallFile(path));
    std::string out, line;
    bool found = false;
    letter = (char)toupper((unsigned char)letter);
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        size_t rootAt = t.find("root=");
        if (!found && t.size() > 2 && toupper((unsigned char)t[0]) == letter && t[1] == ':' &&
            rootAt != std::string::npos) {
            std::istringstream words(t.substr(2, rootAt - 2));
            std::string rebuilt = t.substr(0, 2), w;
            while (words >> w)
                if (w.compare(0, 6, "label=") != 0 && w.compare(0, 3, "fs=") != 0) rebuilt += " " + w;
            if (!fileSystem.empty()) rebuilt += " fs=" + fileSystem;
            if (!label.empty()) rebuilt += " label=" + label;
            rebuilt += " " + t.substr(rootAt);
            line = rebuilt;
            found = true;
        }
        out += line + "\n";
    }
    if (!found) return false;
    if (DWORD e = ReplaceHostFile(path, out.data(), out.size(), 0644)) {
        SetLastError(e);
        return false;
    }
    s.built = false;
    return true;
}

bool PollVolumeChanges(VolumeSnapshot* snapshot, std::vector<char>* arrived, std::vector<char>* removed) {
    std::vector<VolumeInfo> now = ListVolumes();
    if (arrived) arrived->clear();
    if (removed) removed->clear();
    if (!snapshot->taken) {
        snapshot->volumes = now;
        snapshot->taken = true;
        return false;
    }
    auto present = [](const std::vector<VolumeInfo>& t, char l, const VolumeInfo** hit) {
        for (const auto& v : t)
            if (v.letter == l && v.media) {
                *hit = &v;
                return true;
            }
        return false;
    };
    bool changed = false;
    for (char l = 'A'; l <= 'Z'; ++l) {
        const VolumeInfo *a = nullptr, *b = nullptr;
        bool was = present(snapshot->volumes, l, &a), is = present(now, l, &b);
        bool replaced = was && is &&
                        (a->root != b->root || a->serial != b->serial || a->uuid != b->uuid || a->device != b->device);
        if ((was && !is) || replaced) {
            if (removed) removed->push_back(l);
            changed = true;
        }
        if ((!was && is) || replaced) {
            if (arrived) arrived->push_back(l);
            changed = true;
        }
    }
    snapshot->volumes = now;
    return changed;
}

namespace {

// The first line of a small attribute file, without its blanks.
std::string Attribute(const std::string& path) {
    std::string text = ReadSmallFile(path);
    const size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
    return Trim(text);
}

// A card's serial lies on the USB device above the disk: the nearest folder up the
// device path that has one, a few levels at most.
std::string SerialAbove(const std::string& devicePath, const std::string& root) {
    std::string dir = RealPath(devicePath);
    const std::string top = RealPath(root);
    for (int level = 0; level < 8 && dir.size() > top.size() && HoldsOrIs(top, dir); ++level) {
        std::string serial = Attribute(dir + "/serial");
        if (!serial.empty()) return serial;
        dir = dir.substr(0, dir.rfind('/'));
    }
    return "";
}

// The SCSI peripheral type of a CD or DVD drive (a disk is 0).
constexpr char kScsiCdRom[] = "5";

// A disk with media has a size; a reader without a card reports 0 sectors.
bool HasMedia(const std::string& disk) {
    const std::string size = Attribute(disk + "/size");
    return !size.empty() && size != "0";
}

}  // namespace

void SetSysfsRootForTesting(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_sysfsRootMutex);
    g_sysfsRoot = root;
}

void SetMountInfoForTesting(const std::string& hostPath) {
    std::lock_guard<std::mutex> lock(g_deviceFolderMutex);
    g_mountInfoFile = hostPath;
}

void SetDeviceFolderForTesting(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_deviceFolderMutex);
    g_deviceFolder = folder;
}

bool FindStorageCardIdentity(std::string* identity) {
    if (identity) identity->clear();
    const std::string root = SysfsRoot();
    std::vector<std::string> names;
    if (DIR* d = opendir((root + "/block").c_str())) {
        while (struct dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string disk = root + "/block/" + name;
        const std::string device = disk + "/device";
        std::string parts[3];
        const std::string type = Attribute(device + "/type");
        if (type == "SD" || type == "MMC") {
            // An SD or MMC card in a card slot: the card's own registers.
            parts[0] = Attribute(device + "/manfid");
            parts[1] = Attribute(device + "/name");
            parts[2] = Attribute(device + "/serial");
        } else if (Attribute(disk + "/removable") == "1" && HasMedia(disk) && type != kScsiCdRom) {
            // A reader (or stick) on USB with a card in it: the disk's inquiry data. A
            // CD or DVD drive with a disc is removable with media too, and no card.
            parts[0] = Attribute(device + "/vendor");
            parts[1] = Attribute(device + "/model");
            parts[2] = SerialAbove(device, root);
        } else {
            continue;
        }
        std::string id;
        for (const std::string& p : parts) {
            if (p.empty()) continue;
            if (!id.empty()) id += '-';
            id += p;
        }
        if (id.empty()) continue;
        if (identity) *identity = id;
        return true;
    }
    return false;
}

}  // namespace plat
