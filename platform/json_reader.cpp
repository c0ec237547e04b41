#include "platform/json_reader.h"

#include <exception>
#include <memory>
#include <string_view>

namespace plat {

// Bytes from outside are plain JSON: a comment in them is refused, never skipped.
const JsonBounds kJsonAnswerBounds = {4u << 20, 100000, 64, true};
const JsonBounds kJsonFileListBounds = {32u << 20, 1000000, 16, true};
const JsonBounds kJsonSettingsBounds = {16u << 20, 200000, 16, true};

namespace {

// Where the comment that starts at text[i] ("//" or "/*") ends: the index of its last
// byte, as the lenient parser skips it; text.size() for a block comment never closed.
size_t CommentEnd(std::string_view text, size_t i) {
    if (text[i + 1] == '/') {
        size_t end = text.find_first_of("\r\n", i + 2);
        return end == std::string_view::npos ? text.size() : end;
    }
    size_t end = text.find("*/", i + 2);
    return end == std::string_view::npos ? text.size() : end + 1;
}

// One pass over the text outside its strings: the deepest nesting and an upper bound
// of the values it holds (each comma or opening bracket starts one more). A string
// starts and ends where the parser's does: a quote inside a comment starts none, so
// a comment can never hide values from the count. Where comments are not JSON the
// first one refuses the text here, before the parser sees any of it.
int Measure(std::string_view text, const JsonBounds& bounds, std::string* why) {
    bool inString = false, escaped = false;
    unsigned depth = 0;
    size_t values = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '/':
            if (i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
                if (bounds.strict) {
                    *why = "a comment at byte " + std::to_string(i) + " (comments are not JSON)";
                    return kJsonBad;
                }
                i = CommentEnd(text, i);
            }
            break;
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
    return ParseJsonText(text.data(), text.size(), bounds, out, why);
}

int ParseJsonText(const char* data, size_t size, const JsonBounds& bounds, Json::Value* out, std::string* why) {
    std::string local;
    if (!why) why = &local;
    why->clear();
    *out = Json::Value();
    const std::string_view text(data ? data : "", data ? size : 0);
    if (text.size() > bounds.maxBytes) {
        *why = std::to_string(text.size()) + " bytes, more than " + std::to_string(bounds.maxBytes);
        return kJsonTooLarge;
    }
    int measured = Measure(text, bounds, why);
    if (measured != kJsonOk) return measured;

    Json::CharReaderBuilder builder;
    if (bounds.strict) {
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        // A byte-order mark is no comment and carries no value: it passes as before.
        builder["skipBom"] = true;
    }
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
