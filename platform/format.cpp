#include "platform/format.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "platform/udisks.h"
#include "platform/volumes.h"

namespace plat {

namespace {

// The four file systems of the format command: udisks2's type, the program that
// makes it, the Debian package that holds the program, and the name a volume of that
// file system reports.
struct FormatType {
    const char* name;
    const char* udisksType;
    const char* tool;
    const char* package;
    const char* volumeName;
};
constexpr FormatType kFormatTypes[] = {
    {"FAT", "vfat", "mkfs.vfat", "dosfstools", "FAT"},
    {"FAT32", "vfat", "mkfs.vfat", "dosfstools", "FAT32"},
    {"EXFAT", "exfat", "mkfs.exfat", "exfatprogs", "exFAT"},
    {"NTFS", "ntfs", "mkfs.ntfs", "ntfs-3g", "NTFS"},
};

std::string UnknownFileSystem(const std::string& name) { return "no file system \"" + name + "\" is made here"; }

const FormatType* FindFormatType(const std::string& name) {
    for (const FormatType& t : kFormatTypes)
        if (name == t.name) return &t;
    return nullptr;
}

std::mutex g_toolFoldersMutex;
std::string g_toolFoldersForTesting;

std::string ToolFolders() {
    {
        std::lock_guard<std::mutex> lock(g_toolFoldersMutex);
        if (!g_toolFoldersForTesting.empty()) return g_toolFoldersForTesting;
    }
    // udisks2 runs the tool from the system's folders, which a user's PATH may lack.
    const char* path = getenv("PATH");
    return std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
}

// Removes everything below a host folder without following links.
bool EmptyHostFolder(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool ok = true;
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        // A file that cannot be removed, as a test may make one.
        if (InjectedFault("delete", path) != 0 || lstat(path.c_str(), &st) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
            ok = EmptyHostFolder(path) && ok;
            ok = rmdir(path.c_str()) == 0 && ok;
        } else {
            ok = unlink(path.c_str()) == 0 && ok;
        }
    }
    closedir(d);
    return ok;
}

int Changed(const VolumeIdentity& checked, std::string* message) {
    if (message) *message = std::string(1, checked.letter) + ": is no longer the volume that was checked";
    return kFormatChanged;
}

// The block device that was checked, through its own udisks2 object: looked at once
// more right before it is unmounted, the first change; a device unmounted is no
// volume of the table until it is mounted again. It comes back under the folder
// udisks2 mounts it at, which the new file system's label or UUID names: that volume
// is the card the format made.
int FormatDevice(const VolumeIdentity& checked, const std::string& label, const FormatType& type, bool quick,
                 DWORD timeoutMs, std::string* message, VolumeIdentity* made) {
    std::string tool;
    if (!FindFormatTool(type.name, &tool, message)) return kFormatUnavailable;
    UdisksBus bus;
    if (!bus.connected()) {
        if (message) *message = bus.why();
        return kFormatUnavailable;
    }
    if (!IsSameVolume(checked)) return Changed(checked, message);
    const std::string object = UdisksBlockObject(checked.device);
    std::string ignored;
    bus.call(object, "org.freedesktop.UDisks2.Filesystem", "Unmount", g_variant_new("(a{sv})", nullptr), timeoutMs,
             nullptr, &ignored);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "label", g_variant_new_string(label.c_str()));
    if (!quick) g_variant_builder_add(&options, "{sv}", "erase", g_variant_new_string("zero"));
    if (!bus.call(object, "org.freedesktop.UDisks2.Block", "Format",
                  g_variant_new("(sa{sv})", type.udisksType, &options), timeoutMs, nullptr, message))
        return kFormatFailed;
    GVariant* reply = nullptr;
    if (!bus.call(object, "org.freedesktop.UDisks2.Filesystem", "Mount", g_variant_new("(a{sv})", nullptr), timeoutMs,
                  &reply, message))
        return kFormatFailed;   // formatted but not back where the copy can find it
    const gchar* path = nullptr;
    g_variant_get(reply, "(&s)", &path);
    const std::string mountPath = path ? path : "";
    g_variant_unref(reply);
    VolumeInfo v;
    if (!FindMountedVolume(checked.device, mountPath, &v) || !v.media) {
        if (message) *message = checked.device + " was formatted, but is not mounted at \"" + mountPath + "\"";
        return kFormatFailed;
    }
    if (made) *made = IdentityOf(v);
    return kFormatOk;
}

}  // namespace

bool FindFormatTool(const std::string& fileSystem, std::string* path, std::string* message) {
    const FormatType* type = FindFormatType(fileSystem);
    if (!type) {
        if (message) *message = UnknownFileSystem(fileSystem);
        return false;
    }
    const std::string folders = ToolFolders();
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + type->tool;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            if (path) *path = candidate;
            return true;
        }
    }
    if (message)
        *message = std::string(type->tool) + " is not installed (Debian package " + type->package + "): no " +
                   fileSystem + " can be made";
    return false;
}

void SetFormatToolFoldersForTesting(const std::string& folders) {
    std::lock_guard<std::mutex> lock(g_toolFoldersMutex);
    g_toolFoldersForTesting = folders;
}

namespace {

// A volume that may be formatted at all: kFormatOk, or a refusal.
int Formattable(const VolumeInfo& v, std::string* message) {
    if (v.type != kDriveRemovable) {
        if (message) *message = std::string(1, v.letter) + ": is not a removable volume";
        return kFormatRefused;
    }
    if (!v.media) {
        if (message) *message = std::string(1, v.letter) + ": holds no card";
        return kFormatRefused;
    }
    if (v.root == "/") {
        if (message) *message = "the host root is never formatted";
        return kFormatRefused;
    }
    return kFormatOk;
}

}  // namespace

int FormatVolume(char letter, const std::string& label, const std::string& fileSystem, bool quick, DWORD timeoutMs,
                 std::string* message) {
    if (!FindFormatType(fileSystem)) {
        if (message) *message = UnknownFileSystem(fileSystem);
        return kFormatRefused;
    }
    VolumeInfo v;
    if (!isalpha((unsigned char)letter) || !GetVolume(letter, &v)) {
        if (message) *message = std::string("no volume ") + letter + ":";
        return kFormatRefused;
    }
    const int r = Formattable(v, message);
    return r != kFormatOk ? r : FormatVolume(IdentityOf(v), label, fileSystem, quick, timeoutMs, message);
}

int FormatVolume(const VolumeIdentity& checked, const std::string& label, const std::string& fileSystem, bool quick,
                 DWORD timeoutMs, std::string* message, VolumeIdentity* made) {
    const FormatType* type = FindFormatType(fileSystem);
    if (!type) {
        if (message) *message = UnknownFileSystem(fileSystem);
        return kFormatRefused;
    }
    VolumeInfo v;
    if (!GetVolume(checked.letter, &v) || !IsSameVolume(checked)) return Changed(checked, message);
    const int r = Formattable(v, message);
    if (r != kFormatOk) return r;
    if (v.fromTable) {
        // The folder that was checked, not the one the letter may name by now.
        if (!EmptyHostFolder(checked.root)) {
            if (message) *message = "could not empty " + checked.root;
            return kFormatFailed;
        }
        // The label goes on the table line of that volume only.
        if (!IsSameVolume(checked)) {
            if (message) *message = "could not relabel " + std::string(1, checked.letter) + ": another volume has it";
            return kFormatFailed;
        }
        if (!SetTableVolumeLabel(checked.letter, label, type->volumeName)) {
            if (message) *message = "could not relabel " + std::string(1, checked.letter) + ":";
            return kFormatFailed;
        }
        // A folder keeps its identity: its label is no part of it.
        if (made) *made = checked;
        return kFormatOk;
    }
    if (checked.device.empty()) {
        if (message) *message = "no device behind " + std::string(1, checked.letter) + ":";
        return kFormatUnavailable;
    }
    return FormatDevice(checked, label, *type, quick, timeoutMs, message, made);
}

}  // namespace plat
