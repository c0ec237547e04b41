// A file list read element by element: whatever the bytes, the walk takes exactly
// what the whole parse takes, with the same elements in the same order, and refuses
// whatever the whole parse refuses.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const plat::JsonBounds& bounds = plat::kJsonFileListBounds;
    Json::Value whole;
    std::string why;
    const int parsed = plat::ParseJsonText(text, bounds, &whole, &why);

    std::vector<Json::Value> elements;
    long count = -2;
    const int walked = plat::ReadJsonArrayMember(
        text.data(), text.size(), bounds, "files", 1000000, [&](Json::Value& e) { elements.push_back(e); }, &count,
        &why);

    if (parsed != plat::kJsonOk || !whole.isObject()) {
        if (walked == plat::kJsonOk || !elements.empty()) abort();
        return 0;
    }
    if (walked != plat::kJsonOk) abort();
    const bool hasList = whole.isMember("files") && whole["files"].isArray();
    if (!hasList) {
        if (count != -1 || !elements.empty()) abort();
        return 0;
    }
    const Json::Value& files = whole["files"];
    if (count != (long)files.size() || elements.size() != files.size()) abort();
    for (Json::ArrayIndex i = 0; i < files.size(); ++i)
        if (!(elements[i] == files[i])) abort();
    return 0;
}
