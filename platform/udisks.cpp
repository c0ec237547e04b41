/*
 * Makes blocking D-Bus calls to udisks2 and turns the answers into plain strings and booleans. A
 * UdisksBus connects in its constructor and keeps the reason when that fails, so a caller may go
 * straight to call() and receive that reason as the message. ReadUdisksUuid runs the whole path:
 * device path to object path, a property request, then unpacking the answer. The test address is
 * shared state behind a mutex and is read as each connection is made, so changing it leaves open
 * connections alone.
 */
#include "platform/udisks.h"

#include <gio/gio.h>

#include <cctype>
#include <cstdio>
#include <mutex>

namespace plat {

namespace {

constexpr char kUdisksName[] = "org.freedesktop.UDisks2";

std::mutex g_busMutex;
std::string g_busAddressForTesting;

std::string BusAddressForTesting() {
    std::lock_guard<std::mutex> lock(g_busMutex);
    return g_busAddressForTesting;
}

}  // namespace

UdisksBus::UdisksBus() {
    GError* error = nullptr;
    const std::string address = BusAddressForTesting();
    if (address.empty()) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    } else {
        bus_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        // Only a connection opened for an address is closed at the end. The system bus connection
        // is shared by the whole process through GIO, so there the destructor just drops its
        // reference.
        own_ = bus_ != nullptr;
    }
    if (!bus_) why_ = "udisks2 is not reachable: " + std::string(error ? error->message : "no system bus");
    if (error) g_error_free(error);
}

UdisksBus::~UdisksBus() {
    if (!bus_) return;
    if (own_) g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
}

bool UdisksBus::call(const std::string& object, const char* iface, const char* method, GVariant* args,
                     DWORD timeoutMs, GVariant** reply, std::string* message) {
    if (reply) *reply = nullptr;
    if (!bus_) {
        // Without a connection nothing else would consume a floating args, so it is sunk and
        // released here to keep the promise that args is taken.
        if (args) g_variant_unref(g_variant_ref_sink(args));
        if (message) *message = why_;
        return false;
    }
    GError* error = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus_, kUdisksName, object.c_str(), iface, method, args, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, (int)timeoutMs, nullptr, &error);
    if (!r) {
        if (message) *message = std::string(method) + ": " + (error ? error->message : "no answer");
        if (error) g_error_free(error);
        return false;
    }
    if (reply)
        *reply = r;
    else
        g_variant_unref(r);
    return true;
}

std::string UdisksBlockObject(const std::string& device) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare "sdb1" is used whole.
    std::string base = device.substr(device.rfind('/') + 1), out = "/org/freedesktop/UDisks2/block_devices/";
    for (unsigned char c : base) {
        if (isalnum(c)) {
            out.push_back((char)c);
        } else {
            // Three characters and the zero fill the buffer exactly: "dm-0" becomes "dm_2d0".
            char hex[4];
            snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

bool ReadUdisksUuid(const std::string& device, DWORD timeoutMs, std::string* uuid) {
    if (uuid) uuid->clear();
    UdisksBus bus;
    GVariant* reply = nullptr;
    if (!bus.connected() ||
        !bus.call(UdisksBlockObject(device), "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", "org.freedesktop.UDisks2.Block", "IdUUID"), timeoutMs, &reply, nullptr))
        return false;
    GVariant* value = nullptr;
    // Unpacking "v" hands out a new reference to the inner value, so value and reply are each
    // released.
    g_variant_get(reply, "(v)", &value);
    std::string text;
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) text = g_variant_get_string(value, nullptr);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    if (text.empty()) return false;
    if (uuid) *uuid = text;
    return true;
}

void SetUdisksBusForTesting(const std::string& address) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    g_busAddressForTesting = address;
}

}  // namespace plat
