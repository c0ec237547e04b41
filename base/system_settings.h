#pragma once
// The process-wide system record: UI timer period, tick counter and a few flags.
// Used from the main thread only.
#include "base/item_array.h"

class CSystemSettings {
public:
    CSystemSettings();
    ~CSystemSettings();

    // Windows CE storage-card name test; there is no such registry on this system.
    int IsStorageCardName(char* name);

    float m_displayScale = 1.0f;
    int m_timerPeriod = 1000;
    int m_tickCounter = 0;
    int m_markerFlag = 0;
    int m_reserved = 0;
    CItemArray m_items;
};

// Creates the record when none exists and sets its marker flag from the marker file
// "\semmerly.txt" in the home folder. Returns 1.
int CreateSystemSettings();
int CreateSystemSettingsNoMarker();
CSystemSettings* GetSystemSettings();
int GetMarkerFlag();
void SetMarkerFlag(int value);
// Destroys the record and forgets every folder and the key-sound path.
void FreeSystemSettings();

int FindStorageCardPnpId(char* buffer, unsigned long* size);
int IsStorageCardName(char* name);
