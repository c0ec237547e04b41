/*
 * Holds one heap-allocated settings record behind a file-local pointer. The create functions
 * allocate it on first use and the free function deletes it; while there is none, the marker flag
 * and the card-name test answer 0.
 */
#include "base/system_settings.h"

#include <cstring>
#include <string>

#include "base/folders.h"
#include "platform/volumes.h"

namespace {
CSystemSettings* g_settings = nullptr;
}

CSystemSettings::CSystemSettings() = default;
CSystemSettings::~CSystemSettings() = default;

int FindStorageCardPnpId(char* buffer, unsigned long* size) {
    if (!buffer || !size || *size == 0) return 0;
    std::string id;
    if (!plat::FindStorageCardIdentity(&id)) return 0;
    const unsigned long needed = static_cast<unsigned long>(id.size() + 1);
    // An identity of 20 characters needs 21 bytes: with *size at 20 the buffer stays untouched and
    // *size becomes 21.
    if (needed > *size) {
        *size = needed;   // what it would take, as a registry read says
        return 0;
    }
    std::memcpy(buffer, id.c_str(), needed);
    *size = needed;
    return 1;
}

int CSystemSettings::IsStorageCardName(char* name) {
    if (!name || !name[0] || !name[1]) return 0;
    char pnp[256];
    unsigned long size = sizeof pnp;
    if (!FindStorageCardPnpId(pnp, &size)) return 0;
    // A prefix test; the check at the top guarantees that the two characters overwritten below
    // exist.
    if (std::strncmp(pnp, name, std::strlen(name)) != 0) return 0;
    name[0] = '0';
    name[1] = '1';
    return 1;
}

int IsStorageCardName(char* name) { return g_settings ? g_settings->IsStorageCardName(name) : 0; }

int CreateSystemSettingsNoMarker() {
    if (!g_settings) g_settings = new CSystemSettings;
    return 1;
}

int CreateSystemSettings() {
    CreateSystemSettingsNoMarker();
    // Runs even when the record already existed, so it replaces a value set through SetMarkerFlag.
    g_settings->m_markerFlag = isFileExist(GetHomePath("\\semmerly.txt")) ? 1 : 0;
    return 1;
}

CSystemSettings* GetSystemSettings() { return g_settings; }

int GetMarkerFlag() { return g_settings ? g_settings->m_markerFlag : 0; }
void SetMarkerFlag(int value) {
    if (g_settings) g_settings->m_markerFlag = value;
}

void FreeSystemSettings() {
    delete g_settings;
    g_settings = nullptr;
    ClearProgramDirectories();
}
