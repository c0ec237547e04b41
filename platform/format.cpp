#include "platform/format.h"

#include <dirent.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "platform/files.h"
#include "platform/volumes.h"

namespace plat {

namespace {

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

std::string DeviceObjectPath(const std::string& device) {
    std::string base = device.substr(device.rfind('/') + 1), out = "/org/freedesktop/UDisks2/block_devices/";
    for (unsigned char c : base) {
        if (isalnum(c)) {
            out.push_back((char)c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

bool CallUdisks(GDBusConnection* bus, const std::string& object, const char* iface, const char* method,
                GVariant* args, DWORD timeoutMs, std::string* message) {
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.UDisks2", object.c_str(), iface, method, args,
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, (int)timeoutMs, nullptr, &error);
    if (!r) {
        if (message) *message = std::string(method) + ": " + (error ? error->message : "no answer");
        if (error) g_error_free(error);
        return false;
    }
    g_variant_unref(r);
    return true;
}

int FormatDevice(const VolumeInfo& v, const std::string& label, DWORD timeoutMs, std::string* message) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        if (message) *message = "udisks2 is not reachable: " + std::string(error ? error->message : "no system bus");
        if (error) g_error_free(error);
        return kFormatUnavailable;
    }
    std::string object = DeviceObjectPath(v.device);
    std::string ignored;
    CallUdisks(bus, object, "org.freedesktop.UDisks2.Filesystem", "Unmount", g_variant_new("(a{sv})", nullptr),
               timeoutMs, &ignored);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "label", g_variant_new_string(label.c_str()));
    int result = kFormatOk;
    if (!CallUdisks(bus, object, "org.freedesktop.UDisks2.Block", "Format",
                    g_variant_new("(sa{sv})", "vfat", &options), timeoutMs, message)) {
        result = kFormatFailed;
    } else if (!CallUdisks(bus, object, "org.freedesktop.UDisks2.Filesystem", "Mount",
                           g_variant_new("(a{sv})", nullptr), timeoutMs, message)) {
        result = kFormatFailed;  // formatted but not back where the copy can find it
    }
    g_object_unref(bus);
    return result;
}

}  // namespace

int FormatVolume(char letter, const std::string& label, DWORD timeoutMs, std::string* message) {
    VolumeInfo v;
    if (!isalpha((unsigned char)letter) || !GetVolume(letter, &v)) {
        if (message) *message = std::string("no volume ") + letter + ":";
        return kFormatRefused;
    }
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
    if (v.fromTable) {
        if (!EmptyHostFolder(v.root)) {
            if (message) *message = "could not empty " + v.root;
            return kFormatFailed;
        }
        if (!SetTableVolumeLabel(v.letter, label, "FAT32")) {
            if (message) *message = "could not relabel " + std::string(1, v.letter) + ":";
            return kFormatFailed;
        }
        return kFormatOk;
    }
    if (v.device.empty()) {
        if (message) *message = "no device behind " + std::string(1, v.letter) + ":";
        return kFormatUnavailable;
    }
    return FormatDevice(v, label, timeoutMs, message);
}

}  // namespace plat
