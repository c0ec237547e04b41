#pragma once
// The one reader for JSON from outside the program: server answers, file lists,
// version files and the settings store. A text is measured before it is parsed, so
// that neither its nesting nor its number of values can end the process or make it
// grow without bound; jsoncpp's own exceptions are caught here and reported.
#include <json/json.h>

#include <cstddef>
#include <functional>
#include <string>

namespace plat {

struct JsonBounds {
    size_t maxBytes;      // longer texts are refused unread
    size_t maxValues;     // values of every kind, arrays and objects included
    unsigned maxDepth;    // nesting of arrays and objects
    // Plain JSON only: no comments, an object or array at the root, no name twice,
    // nothing after the value (but a zero byte). Otherwise comments, any value at the
    // root and names twice pass. Either way the text is JSON otherwise (no trailing
    // comma, numbers as JSON writes them), the same for both readers below.
    bool strict;
};

// Answers of the update server and small files (version files, pages of a list);
// strict.
extern const JsonBounds kJsonAnswerBounds;
// The file list of one update: far larger than any real update is refused; strict.
extern const JsonBounds kJsonFileListBounds;
// A settings hive.
extern const JsonBounds kJsonSettingsBounds;

enum : int {
    kJsonOk = 0,
    kJsonBad = -1,        // not JSON (or the parser gave up)
    kJsonTooLarge = -2,
    kJsonTooDeep = -3,
    kJsonTooMany = -4,
};

// Parses `text` into *out within `bounds`. kJsonOk, or a negative result with *why
// (one line, for the log); *out is null then.
int ParseJsonText(const std::string& text, const JsonBounds& bounds, Json::Value* out, std::string* why);
// The same for `size` bytes at `text`, read where they are (a long answer is not copied).
int ParseJsonText(const char* text, size_t size, const JsonBounds& bounds, Json::Value* out, std::string* why);

// For a text too long to hold parsed whole (a file list): the elements of the array
// that is member `name` of the root object, each parsed apart and handed to `each` in
// order, so that one element at a time is held parsed. The text is held to the rules
// and bounds of ParseJsonText (and must be an object) and checked whole first: nothing
// is handed over from a text that fails, nor from an array of more than maxElements
// (kJsonTooMany, *elements the array's length). kJsonOk with *elements the array's
// length, -1 when the object has no such array. For strict bounds: a comment is refused.
int ReadJsonArrayMember(const char* text, size_t size, const JsonBounds& bounds, const char* name,
                        size_t maxElements, const std::function<void(Json::Value&)>& each, long* elements,
                        std::string* why);

}  // namespace plat
