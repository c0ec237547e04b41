#include "platform/json_reader.h"

#include <exception>
#include <memory>
#include <set>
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

// The bounds a text must keep before any of it is parsed: its size, then its measure.
int Precheck(std::string_view text, const JsonBounds& bounds, std::string* why) {
    if (text.size() > bounds.maxBytes) {
        *why = std::to_string(text.size()) + " bytes, more than " + std::to_string(bounds.maxBytes);
        return kJsonTooLarge;
    }
    return Measure(text, bounds, why);
}

// The reader of one text under the bounds' rules; a scalar at the root is let
// through when `anyRoot` is set (a value read apart from the text it stands in).
std::unique_ptr<Json::CharReader> NewReader(const JsonBounds& bounds, bool anyRoot) {
    Json::CharReaderBuilder builder;
    if (bounds.strict) {
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        // A byte-order mark is no comment and carries no value: it passes as before.
        builder["skipBom"] = true;
        if (anyRoot) builder["strictRoot"] = false;
    }
    builder["collectComments"] = false;
    // The measure already holds the depth; the parser's own limit stays as a floor.
    builder["stackLimit"] = (int)bounds.maxDepth + 1;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// Parses [begin, end) whole; false with the parser's first line in *why.
bool ParseSpan(Json::CharReader* reader, const char* begin, const char* end, Json::Value* out, std::string* why) {
    std::string errors;
    bool ok = false;
    try {
        ok = reader->parse(begin, end, out, &errors);
    } catch (const std::exception& e) {
        errors = e.what();
        ok = false;
    }
    if (!ok) *why = "not JSON: " + errors.substr(0, errors.find('\n'));
    return ok;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the closing quote of the string whose opening quote is text[i]; 0 when
// the text ends first.
size_t StringEnd(std::string_view text, size_t i) {
    for (size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] == '\\') {
            ++k;
        } else if (text[k] == '"') {
            return k + 1;
        }
    }
    return 0;
}

// One past the value that starts at text[i], found by its quotes and brackets alone;
// 0 when the text ends first. Whether it is a value is the parser's to say.
size_t ValueEnd(std::string_view text, size_t i) {
    const char c = text[i];
    if (c == '"') return StringEnd(text, i);
    if (c == '{' || c == '[') {
        size_t depth = 0;
        for (size_t k = i; k < text.size(); ++k) {
            const char d = text[k];
            if (d == '"') {
                const size_t end = StringEnd(text, k);
                if (end == 0) return 0;
                k = end - 1;
            } else if (d == '{' || d == '[') {
                ++depth;
            } else if ((d == '}' || d == ']') && --depth == 0) {
                return k + 1;
            }
        }
        return 0;
    }
    // A NUL ends the text for the parser: it ends a number or a word as well.
    size_t k = i;
    while (k < text.size() && !IsSpace(text[k]) && text[k] != ',' && text[k] != '}' && text[k] != ']' && text[k] != 0)
        ++k;
    return k;
}

// Walks the root object of `text` member by member, each value parsed apart: the
// array that is member `name` element by element (handed to `each` when it is set,
// counted in *elements), every other value whole. kJsonOk or kJsonBad with *why.
int WalkRootObject(std::string_view text, const JsonBounds& bounds, const std::string& name,
                   const std::function<void(Json::Value&)>* each, long* elements, std::string* why) {
    std::unique_ptr<Json::CharReader> reader = NewReader(bounds, true);
    *elements = -1;
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && IsSpace(text[i])) ++i;
    };
    auto bad = [&](const char* what) {
        *why = std::string("not JSON: ") + what + " at byte " + std::to_string(i);
        return kJsonBad;
    };
    // One value from text[i], parsed apart; i then stands after it.
    auto value = [&](Json::Value* out) {
        const size_t end = i < text.size() ? ValueEnd(text, i) : 0;
        if (end <= i) {
            bad("no value");
            return false;
        }
        const bool ok = ParseSpan(reader.get(), text.data() + i, text.data() + end, out, why);
        i = end;
        return ok;
    };
    if (bounds.strict && text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    skip();
    if (i >= text.size() || text[i] != '{') {
        *why = "the root is no object";
        return kJsonBad;
    }
    ++i;
    std::set<std::string> names;
    bool first = true;
    for (;;) {
        skip();
        if (i < text.size() && text[i] == '}' && first) {
            ++i;
            break;
        }
        Json::Value key;
        if (i >= text.size() || text[i] != '"') return bad("no member name");
        if (!value(&key)) return kJsonBad;
        if (bounds.strict && !names.insert(key.asString()).second) return bad("a member name twice");
        skip();
        if (i >= text.size() || text[i] != ':') return bad("no colon");
        ++i;
        skip();
        if (key.asString() == name && i < text.size() && text[i] == '[') {
            *elements = 0;
            ++i;
            for (bool firstElement = true;; firstElement = false) {
                skip();
                if (i < text.size() && text[i] == ']' && firstElement) break;
                Json::Value element;
                if (!value(&element)) return kJsonBad;
                ++*elements;
                if (each) (*each)(element);
                skip();
                if (i < text.size() && text[i] == ',') {
                    ++i;
                    continue;
                }
                if (i < text.size() && text[i] == ']') break;
                return bad("no comma or end of the array");
            }
            ++i;
        } else {
            Json::Value other;
            if (!value(&other)) return kJsonBad;
        }
        first = false;
        skip();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == '}') {
            ++i;
            break;
        }
        return bad("no comma or end of the object");
    }
    skip();
    // As for the parser, a NUL after the value ends the text.
    if (i != text.size() && text[i] != 0 && bounds.strict) return bad("text after the value");
    return kJsonOk;
}

}  // namespace

int ReadJsonArrayMember(const char* data, size_t size, const JsonBounds& bounds, const char* name,
                        size_t maxElements, const std::function<void(Json::Value&)>& each, long* elements,
                        std::string* why) {
    std::string local;
    if (!why) why = &local;
    why->clear();
    *elements = -1;
    const std::string_view text(data ? data : "", data ? size : 0);
    int result = Precheck(text, bounds, why);
    if (result != kJsonOk) return result;
    // Checked whole first; nothing is handed over from a text that fails.
    long count = -1;
    result = WalkRootObject(text, bounds, name ? name : "", nullptr, &count, why);
    if (result != kJsonOk) return result;
    if (count > (long)maxElements) {
        *why = std::to_string(count) + " elements, more than " + std::to_string(maxElements);
        *elements = count;
        return kJsonTooMany;
    }
    if (count > 0) result = WalkRootObject(text, bounds, name ? name : "", &each, &count, why);
    *elements = count;
    return result;
}

int ParseJsonText(const std::string& text, const JsonBounds& bounds, Json::Value* out, std::string* why) {
    return ParseJsonText(text.data(), text.size(), bounds, out, why);
}

int ParseJsonText(const char* data, size_t size, const JsonBounds& bounds, Json::Value* out, std::string* why) {
    std::string local;
    if (!why) why = &local;
    why->clear();
    *out = Json::Value();
    const std::string_view text(data ? data : "", data ? size : 0);
    int measured = Precheck(text, bounds, why);
    if (measured != kJsonOk) return measured;

    Json::Value value;
    std::unique_ptr<Json::CharReader> reader = NewReader(bounds, false);
    if (!ParseSpan(reader.get(), text.data(), text.data() + text.size(), &value, why)) return kJsonBad;
    *out = std::move(value);
    return kJsonOk;
}

}  // namespace plat
