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

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The grammar of every text the two readers take, stated once: JSON as RFC 8259 has
// it, and besides only what the program has always taken:
//  - a byte-order mark before the root value;
//  - a zero byte after the root value ends the text (the client sends one after a
//    body): what follows it is not read;
//  - control characters inside a string as they stand.
// Strict bounds allow nothing more. Lenient ones also take comments wherever white
// space may stand. Which values may stand at the root, and whether a name may come
// twice, the readers say (decoded names are the parser's to compare).
// The scan holds the bounds too: it goes no deeper than maxDepth and counts every
// value, so that a text is refused before anything of it is parsed. It runs over the
// text once, and hands out what it finds in order: each value's start (an object, an
// array or a scalar with its bytes), each member name with its bytes, the end of each
// object and array, and the end of the text.
class JsonScan {
public:
    enum Kind { kError, kObject, kArray, kScalar, kName, kClose, kEnd };
    struct Token {
        Kind kind = kError;
        size_t begin = 0, end = 0;   // the bytes of a scalar or name; a close's end is one past it
        size_t depth = 0;            // the containers open around it
    };

    JsonScan(std::string_view text, const JsonBounds& bounds) : text_(text), bounds_(bounds) {
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;
    }

    // The next token; after kError or kEnd, the same again. On kError, result() and
    // *why say what was wrong.
    Token Next(std::string* why) {
        Token t;
        while (result_ == kJsonOk) {
            if (phase_ == kDone) {
                t.kind = kEnd;
                return t;
            }
            if (!skipSpace(why)) break;
            const bool ended = i_ >= text_.size();
            const char c = ended ? 0 : text_[i_];
            if (phase_ == kAfterRoot) {
                // As for the parser, a zero byte after the value ends the text.
                if (ended || c == 0) {
                    phase_ = kDone;
                    t.kind = kEnd;
                    return t;
                }
                fail(why, "text after the value");
                break;
            }
            if (open_.empty() || state_ == kAtValue) return value(why);
            const bool object = open_.back() == '{';
            switch (state_) {
            case kAtFirst:
                if (!ended && c == (object ? '}' : ']')) return close();
                if (!object) return value(why);
                [[fallthrough]];
            case kAtName:
                if (ended || c != '"') {
                    fail(why, "no member name");
                    break;
                }
                t = string(why);
                if (t.kind == kError) break;
                t.kind = kName;
                state_ = kAtColon;
                return t;
            case kAtColon:
                if (ended || c != ':') {
                    fail(why, "no colon");
                    break;
                }
                ++i_;
                state_ = kAtValue;
                continue;
            case kAtNext:
                if (!ended && c == ',') {
                    ++i_;
                    state_ = object ? kAtName : kAtValue;
                    continue;
                }
                if (!ended && c == (object ? '}' : ']')) return close();
                fail(why, object ? "no comma or end of the object" : "no comma or end of the array");
                break;
            default:
                fail(why, "no value");
                break;
            }
        }
        return t;
    }

    // Takes the tokens of the value that `first` starts; *end is then one past it.
    bool Skip(const Token& first, size_t* end, std::string* why) {
        if (first.kind == kScalar) {
            *end = first.end;
            return true;
        }
        if (first.kind != kObject && first.kind != kArray) return false;
        for (;;) {
            const Token t = Next(why);
            if (t.kind == kError || t.kind == kEnd) return false;
            if (t.kind == kClose && t.depth == first.depth) {
                *end = t.end;
                return true;
            }
        }
    }

    int result() const { return result_; }

private:
    // Where the scan stands: within the root value, after it, or at the end.
    enum Phase { kInRoot, kAfterRoot, kDone };
    // Inside a container: at its first member or element (or its end), at a name after
    // a comma, at the colon, at a value, or after a value (a comma or the end).
    enum State { kAtFirst, kAtName, kAtColon, kAtValue, kAtNext };

    void refuse(std::string* why, int result, std::string text) {
        result_ = result;
        *why = std::move(text);
    }
    void fail(std::string* why, const char* what) {
        refuse(why, kJsonBad, std::string("not JSON: ") + what + " at byte " + std::to_string(i_));
    }

    // Past white space (and comments, when they are allowed); false on a comment
    // where none may stand, or one never closed.
    bool skipSpace(std::string* why) {
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (IsSpace(c)) {
                ++i_;
                continue;
            }
            if (c != '/' || i_ + 1 >= text_.size() || (text_[i_ + 1] != '/' && text_[i_ + 1] != '*')) return true;
            if (bounds_.strict) {
                refuse(why, kJsonBad, "a comment at byte " + std::to_string(i_) + " (comments are not JSON)");
                return false;
            }
            if (text_[i_ + 1] == '/') {
                const size_t end = text_.find_first_of("\r\n", i_ + 2);
                i_ = end == std::string_view::npos ? text_.size() : end;
            } else {
                const size_t end = text_.find("*/", i_ + 2);
                if (end == std::string_view::npos) {
                    fail(why, "a comment never closed");
                    return false;
                }
                i_ = end + 2;
            }
        }
        return true;
    }

    // A value ends: the container around it goes on after it, or the text ends.
    void valueDone() {
        if (open_.empty()) {
            phase_ = kAfterRoot;
        } else {
            state_ = kAtNext;
        }
    }

    Token close() {
        Token t;
        t.kind = kClose;
        t.depth = open_.size() - 1;
        t.begin = i_;
        t.end = ++i_;
        open_.pop_back();
        valueDone();
        return t;
    }

    // The value that starts at i_.
    Token value(std::string* why) {
        Token t;
        t.depth = open_.size();
        t.begin = i_;
        if (++values_ > bounds_.maxValues) {
            refuse(why, kJsonTooMany, "more than " + std::to_string(bounds_.maxValues) + " values");
            return t;
        }
        const char c = i_ < text_.size() ? text_[i_] : 0;
        if (i_ < text_.size() && (c == '{' || c == '[')) {
            if (open_.size() + 1 > bounds_.maxDepth) {
                refuse(why, kJsonTooDeep, "nested deeper than " + std::to_string(bounds_.maxDepth) + " levels");
                return t;
            }
            open_.push_back(c);
            state_ = kAtFirst;
            ++i_;
            t.kind = c == '{' ? kObject : kArray;
            t.end = i_;
            return t;
        }
        if (i_ < text_.size() && c == '"') {
            t = string(why);
        } else if (i_ < text_.size() && (c == '-' || IsDigit(c))) {
            t = number(why);
        } else if (!word("true") && !word("false") && !word("null")) {
            fail(why, "no value");
            return t;
        } else {
            t.kind = kScalar;
            t.end = i_;
        }
        if (t.kind != kError) valueDone();
        return t;
    }

    // The string whose opening quote is at i_, escapes checked; any other byte stands
    // as it is.
    Token string(std::string* why) {
        Token t;
        t.depth = open_.size();
        t.begin = i_;
        size_t k = i_ + 1;
        for (;;) {
            if (k >= text_.size()) {
                fail(why, "a string never closed");
                return t;
            }
            const char c = text_[k];
            if (c == '"') break;
            if (c != '\\') {
                ++k;
                continue;
            }
            const char e = k + 1 < text_.size() ? text_[k + 1] : 0;
            if (e == 'u') {
                if (k + 6 > text_.size() || !IsHex(text_[k + 2]) || !IsHex(text_[k + 3]) || !IsHex(text_[k + 4]) ||
                    !IsHex(text_[k + 5])) {
                    i_ = k;
                    fail(why, "a bad escape");
                    return t;
                }
                k += 6;
            } else if (k + 1 < text_.size() && std::string_view("\"\\/bfnrt").find(e) != std::string_view::npos) {
                k += 2;
            } else {
                i_ = k;
                fail(why, "a bad escape");
                return t;
            }
        }
        i_ = k + 1;
        t.kind = kScalar;
        t.end = i_;
        return t;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    Token number(std::string* why) {
        Token t;
        t.depth = open_.size();
        t.begin = i_;
        size_t k = i_;
        auto digits = [&] {
            const size_t from = k;
            while (k < text_.size() && IsDigit(text_[k])) ++k;
            return k > from;
        };
        if (text_[k] == '-') ++k;
        if (k < text_.size() && text_[k] == '0') {
            ++k;
        } else if (!digits()) {
            i_ = k;
            fail(why, "a bad number");
            return t;
        }
        if (k < text_.size() && text_[k] == '.') {
            ++k;
            if (!digits()) {
                i_ = k;
                fail(why, "a bad number");
                return t;
            }
        }
        if (k < text_.size() && (text_[k] == 'e' || text_[k] == 'E')) {
            ++k;
            if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
            if (!digits()) {
                i_ = k;
                fail(why, "a bad number");
                return t;
            }
        }
        i_ = k;
        t.kind = kScalar;
        t.end = i_;
        return t;
    }

    bool word(std::string_view w) {
        if (text_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }

    std::string_view text_;
    const JsonBounds& bounds_;
    size_t i_ = 0;
    size_t values_ = 0;
    std::string open_;   // the open containers, '{' or '[' each
    Phase phase_ = kInRoot;
    State state_ = kAtValue;
    int result_ = kJsonOk;
};

// Holds the whole text to the grammar and the bounds; kJsonOk, or the first fault.
int Precheck(std::string_view text, const JsonBounds& bounds, std::string* why) {
    if (text.size() > bounds.maxBytes) {
        *why = std::to_string(text.size()) + " bytes, more than " + std::to_string(bounds.maxBytes);
        return kJsonTooLarge;
    }
    JsonScan scan(text, bounds);
    JsonScan::Token t = scan.Next(why);
    if (t.kind == JsonScan::kScalar && bounds.strict) {
        *why = "the root is no object or array";
        return kJsonBad;
    }
    while (t.kind != JsonScan::kError && t.kind != JsonScan::kEnd) t = scan.Next(why);
    return scan.result();
}

// The parser that turns a text the grammar took into values. It takes every such
// text, so what it refuses besides (a number out of range, half a surrogate pair, a
// name twice) it refuses wherever the value stands. A scalar at the root is let
// through when `anyRoot` is set (a value read apart from the text it stands in).
std::unique_ptr<Json::CharReader> NewReader(const JsonBounds& bounds, bool anyRoot) {
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    builder["skipBom"] = true;
    if (anyRoot || !bounds.strict) builder["strictRoot"] = false;
    if (!bounds.strict) {
        builder["allowComments"] = true;
        builder["rejectDupKeys"] = false;
    }
    builder["collectComments"] = false;
    // The scan already holds the depth; the parser's own limit stays as a floor.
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

// Walks the root object of `text` by the grammar's tokens, each member value parsed
// apart: the array that is member `name` element by element (handed to `each` when it
// is set, counted in *elements), every other value whole. The text has passed
// Precheck. kJsonOk or kJsonBad with *why.
int WalkRootObject(std::string_view text, const JsonBounds& bounds, const std::string& name,
                   const std::function<void(Json::Value&)>* each, long* elements, std::string* why) {
    std::unique_ptr<Json::CharReader> reader = NewReader(bounds, true);
    JsonScan scan(text, bounds);
    *elements = -1;
    auto fault = [&] {
        if (why->empty()) *why = "not JSON";
        return kJsonBad;
    };
    // The value that `first` starts, parsed apart.
    auto parse = [&](const JsonScan::Token& first, Json::Value* out) {
        size_t end = 0;
        return scan.Skip(first, &end, why) &&
               ParseSpan(reader.get(), text.data() + first.begin, text.data() + end, out, why);
    };
    if (scan.Next(why).kind != JsonScan::kObject) {
        if (scan.result() == kJsonOk) *why = "the root is no object";
        return kJsonBad;
    }
    std::set<std::string> names;
    for (;;) {
        const JsonScan::Token t = scan.Next(why);
        if (t.kind == JsonScan::kClose) break;
        if (t.kind != JsonScan::kName) return fault();
        Json::Value key;
        if (!ParseSpan(reader.get(), text.data() + t.begin, text.data() + t.end, &key, why)) return kJsonBad;
        if (bounds.strict && !names.insert(key.asString()).second) {
            *why = "not JSON: a member name twice at byte " + std::to_string(t.begin);
            return kJsonBad;
        }
        const JsonScan::Token v = scan.Next(why);
        if (key.asString() == name && v.kind == JsonScan::kArray) {
            *elements = 0;
            for (;;) {
                const JsonScan::Token e = scan.Next(why);
                if (e.kind == JsonScan::kClose) break;
                Json::Value element;
                if (!parse(e, &element)) return fault();
                ++*elements;
                if (each) (*each)(element);
            }
        } else {
            Json::Value other;
            if (!parse(v, &other)) return fault();
        }
    }
    return scan.Next(why).kind == JsonScan::kEnd ? kJsonOk : fault();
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
