#include "platform/json_reader.h"

#include <exception>
#include <memory>

namespace plat {

const JsonBounds kJsonAnswerBounds = {4u << 20, 100000, 64, false};
const JsonBounds kJsonFileListBounds = {32u << 20, 1000000, 16, false};
const JsonBounds kJsonSettingsBounds = {16u << 20, 200000, 16, true};

namespace {

// One pass over the text outside its strings: the deepest nesting and an upper bound
// of the values it holds (each comma or opening bracket starts one more).
int Measure(const std::string& text, const JsonBounds& bounds, std::string* why) {
    bool inString = false, escaped = false;
    unsigned depth = 0;
    size_t values = 0;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            ++values;
            if (++depth > bounds.maxDepth) {
                *why = "nested deeper than " + std::to_string(bounds.maxDepth) + " levels";
                return kJsonTooDeep;
            }
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        case ',': ++values; break;
        default: break;
        }
        if (values > bounds.maxValues) {
            *why = "more than " + std::to_string(bounds.maxValues) + " values";
            return kJsonTooMany;
        }
    }
    return kJsonOk;
}

}  // namespace

int ParseJsonText(const std::string& text, const JsonBounds& bounds, Json::Value* out, std::string* why) {
    std::string local;
    if (!why) why = &local;
    why->clear();
    *out = Json::Value();
    if (text.size() > bounds.maxBytes) {
        *why = std::to_string(text.size()) + " bytes, more than " + std::to_string(bounds.maxBytes);
        return kJsonTooLarge;
    }
    int measured = Measure(text, bounds, why);
    if (measured != kJsonOk) return measured;

    Json::CharReaderBuilder builder;
    if (bounds.strict) Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["collectComments"] = false;
    // The measure above already holds the depth; the parser's own limit stays as a floor.
    builder["stackLimit"] = (int)bounds.maxDepth + 1;
    std::string errors;
    bool ok = false;
    Json::Value value;
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        ok = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
        ok = false;
    }
    if (!ok) {
        *why = "not JSON: " + errors.substr(0, errors.find('\n'));
        return kJsonBad;
    }
    *out = std::move(value);
    return kJsonOk;
}

}  // namespace plat
