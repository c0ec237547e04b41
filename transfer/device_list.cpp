/*
 * Turns the texts of one device answer into a fixed-size DEVICE_INFO and adds it to the list.
 * Numbers go through LegacyDecimalValue, which bounds them to 32 bits, and one model code also
 * triggers a callback from the legacy context.
 */
#include "transfer/device_list.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "transfer/legacy_context.h"

namespace {

constexpr int kModelCode21050 = 21050;

}  // namespace

int32_t LegacyDecimalValue(const char* text) {
    if (!text) return 0;
    long long v = std::strtoll(text, nullptr, 10);
    // strtoll stops at its own 64-bit limits, so even a longer number arrives here in range:
    // "99999999999" gives 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

CDeviceList::CDeviceList() { m_items.init(sizeof(DEVICE_INFO), 300); }

CDeviceList::~CDeviceList() = default;

int CDeviceList::AddFromFields(const char* name, const char* power, const char* supportTypes,
                               const char* smartTableCode, const char* dataPath1, const char* dataPath2,
                               const char* openDate, const char* openTime) {
    DEVICE_INFO d;
    // Zeroing also starts supportCount and hasP at 0, which the code below relies on.
    std::memset(&d, 0, sizeof d);
    CopyUtf8Field(d.name, name);
    const char* p = power ? power : "";
    if (std::strchr(p, 'P')) {
        CopyUtf8Field(d.power, *p ? p + 1 : p);
        d.hasP = 1;
    } else {
        CopyUtf8Field(d.power, p);
    }
    // Read from the stored text, after the first character is gone: "P21050" gives 21050 with hasP
    // set.
    d.modelCode = LegacyDecimalValue(d.power);
    if (d.modelCode == kModelCode21050) {
        LEGACY_CONTEXT c = GetLegacyContext();
        // Runs before the record is added, so GetCount does not include this device yet.
        if (c.onModelCode21050) c.onModelCode21050();
    }
    CopyUtf8Field(d.smartTableCode, smartTableCode);
    CopyUtf8Field(d.dataPath1, dataPath1);
    CopyUtf8Field(d.dataPath2, dataPath2);
    d.openDate = LegacyDecimalValue(openDate);
    d.openTime = LegacyDecimalValue(openTime);

    // Empty items between commas are skipped; past the eighth nothing is stored.
    const std::string list = supportTypes ? supportTypes : "";
    size_t start = 0, dropped = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        // The last item ends at the text's end, which moves start past it and ends the loop.
        // "T5,,7" stores 5 with the T mark and 7 without.
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        if (d.supportCount >= kMaxSupportTypes) {
            ++dropped;
            continue;
        }
        const bool t = item[0] == 'T';
        d.supportIsT[d.supportCount] = t ? 1 : 0;
        d.supportTypes[d.supportCount] = LegacyDecimalValue(item.c_str() + (t ? 1 : 0));
        ++d.supportCount;
    }
    if (dropped) DebugLog("[CDeviceList] %s: %zu support types past the eighth left out", d.name, dropped);
    return m_items.add(&d) ? 1 : 0;
}
