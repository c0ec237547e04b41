#include "base/system_settings.h"

#include "base/folders.h"

namespace {
CSystemSettings* g_settings = nullptr;
}

CSystemSettings::CSystemSettings() = default;
CSystemSettings::~CSystemSettings() = default;

int FindStorageCardPnpId(char* /*buffer*/, unsigned long* /*size*/) { return 0; }

int CSystemSettings::IsStorageCardName(char* name) {
    if (!name || !name[0] || !name[1]) return 0;
    char pnp[256];
    unsigned long size = sizeof pnp;
    if (!FindStorageCardPnpId(pnp, &size)) return 0;
    return 0;
}

int IsStorageCardName(char* name) { return g_settings ? g_settings->IsStorageCardName(name) : 0; }

int CreateSystemSettingsNoMarker() {
    if (!g_settings) g_settings = new CSystemSettings;
    return 1;
}

int CreateSystemSettings() {
    CreateSystemSettingsNoMarker();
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
