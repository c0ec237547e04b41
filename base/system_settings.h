#pragma once
// The process-wide system record: UI timer period, tick counter and a few flags.
// Used from the main thread only.
#include "base/item_array.h"

class CSystemSettings {
public:
    CSystemSettings();
    ~CSystemSettings();

    // 1 when the memory card's identity begins with `name`; the name's first two
    // characters then become "01".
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

// The memory card's device identity (plat::FindStorageCardIdentity) into buffer;
// *size is the buffer's size in, the bytes written with the terminator out (what it
// would need when it does not fit, then 0). 0 also when no card is there.
int FindStorageCardPnpId(char* buffer, unsigned long* size);
int IsStorageCardName(char* name);
