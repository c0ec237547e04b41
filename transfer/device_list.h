#pragma once
// The devices registered to a user account, as the sign-in screen reads them from
// the web site's device answer.
#include "base/item_array.h"
#include "transfer/legacy_records.h"

class CDeviceList {
public:
    CDeviceList();
    ~CDeviceList();
    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

    // Appends one device from the answer's texts (any may be NULL). A power text
    // holding 'P' loses its first character and sets hasP; the support types are a
    // comma list whose items may begin with 'T', of which the first eight are kept.
    // Texts are cut to 127 bytes on a character. 1 added, 0 when it could not be.
    int AddFromFields(const char* name, const char* power, const char* supportTypes, const char* smartTableCode,
                      const char* dataPath1, const char* dataPath2, const char* openDate, const char* openTime);
    DEVICE_INFO* GetItem(int index) const { return static_cast<DEVICE_INFO*>(m_items.getAt(index)); }
    int GetCount() const { return m_items.getCount(); }
    void Reset() { m_items.removeAll(); }

private:
    CItemPtrArray m_items;
};

// The decimal value of a text's leading digits (blanks and a sign allowed), held
// within the 32-bit range; 0 for an empty text or NULL.
int32_t LegacyDecimalValue(const char* text);
