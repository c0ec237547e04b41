#pragma once
// udisks2, the desktop's disk service, over D-Bus: what the volume table reads of a
// mounted device (its file system's UUID) and what a format asks of it. Desktop
// programs reach it without any right to the device itself.
#include <string>

#include "platform/types.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace plat {

// One connection to the bus udisks2 answers on: the system bus, or the bus a test
// named. Calls on it are bounded; the connection ends with the object.
class UdisksBus {
public:
    UdisksBus();
    ~UdisksBus();
    UdisksBus(const UdisksBus&) = delete;
    UdisksBus& operator=(const UdisksBus&) = delete;

    bool connected() const { return bus_ != nullptr; }
    // Why there is no connection.
    const std::string& why() const { return why_; }
    // Calls `method` of `iface` on the object; `args` (floating, or null) is taken.
    // True with the answer in *reply (the caller unrefs it; may be null when not
    // wanted); false with the error in *message.
    bool call(const std::string& object, const char* iface, const char* method, GVariant* args, DWORD timeoutMs,
              GVariant** reply, std::string* message);

private:
    GDBusConnection* bus_ = nullptr;
    bool own_ = false;   // a connection of its own, closed at the end
    std::string why_;
};

// The udisks2 object of a block device: "/dev/sdb1" → ".../block_devices/sdb1".
std::string UdisksBlockObject(const std::string& device);
// The UUID of the file system on a block device as udisks2 reads it (IdUUID): false
// when udisks2 cannot be reached or knows none.
bool ReadUdisksUuid(const std::string& device, DWORD timeoutMs, std::string* uuid);

// Tests: udisks2 is looked for on the bus at `address` instead of the system bus; ""
// goes back to the system bus.
void SetUdisksBusForTesting(const std::string& address);

}  // namespace plat
