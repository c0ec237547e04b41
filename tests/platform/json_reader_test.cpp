// The reader of JSON from outside: what the bound counts and what strict refuses.
#include "platform/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `n` small values in an array, behind `head` (which may open a comment).
std::string ManyValues(const std::string& head, size_t n) {
    std::string s = "{\"files\":[" + head + "0";
    s.reserve(s.size() + 2 * n + 2);
    for (size_t i = 1; i < n; ++i) s += ",0";
    return s + "]}";
}

// A quote inside a comment starts no string: the values behind it are counted, in
// the lenient form too, and the strict form refuses the comment before parsing.
TEST(JsonReaderTest, ACommentNeverHidesValuesFromTheCount) {
    const plat::JsonBounds lenient = {32u << 20, 1000, 16, false};
    const plat::JsonBounds strict = {32u << 20, 1000, 16, true};
    struct Case {
        const char* what;
        std::string text;
        const plat::JsonBounds& bounds;
        int result;
        const char* why;
    } cases[] = {
        {"block comment with a quote, lenient", ManyValues("/*\"*/", 2000), lenient, plat::kJsonTooMany,
         "more than 1000 values"},
        {"line comment with a quote, lenient", ManyValues("// \"\n", 2000), lenient, plat::kJsonTooMany,
         "more than 1000 values"},
        {"line comment ended by CR, lenient", ManyValues("// \"\r", 2000), lenient, plat::kJsonTooMany,
         "more than 1000 values"},
        {"block comment with a quote, strict", ManyValues("/*\"*/", 2000), strict, plat::kJsonBad,
         "a comment at byte 10"},
        {"line comment, strict", ManyValues("//\n", 10), strict, plat::kJsonBad, "a comment at byte 10"},
        {"a comment in a server answer", "{\"id\":/*\"*/3}", plat::kJsonAnswerBounds, plat::kJsonBad,
         "a comment at byte 6"},
        {"a comment in a file list", "{\"files\":[]}//", plat::kJsonFileListBounds, plat::kJsonBad,
         "a comment at byte 12"},
        {"a comment within the bound, lenient", ManyValues("/*\"*/", 10), lenient, plat::kJsonOk, ""},
        {"comment marks inside a string, strict", "{\"a\":\"/* // \\\" */\",\"b\":1}", strict, plat::kJsonOk, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value v;
        std::string why;
        EXPECT_EQ(plat::ParseJsonText(c.text, c.bounds, &v, &why), c.result);
        EXPECT_EQ(why.compare(0, std::string(c.why).size(), c.why), 0) << why;
    }
}

// Outside bytes are plain JSON; the zero byte the client sends after its body and a
// byte-order mark still pass.
TEST(JsonReaderTest, AnswersAndListsAreReadAsPlainJson) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"an object", "{\"a\":1}", true},
        {"an array", "[1,2]", true},
        {"a trailing zero byte", std::string("{\"a\":1}\0", 8), true},
        {"a byte-order mark", "\xEF\xBB\xBF{\"a\":1}", true},
        {"a number at the root", "42", false},
        {"a name twice", "{\"a\":1,\"a\":2}", false},
        {"bytes after the value", "{\"a\":1} x", false},
        {"a trailing comma", "[1,2,]", false},
        {"single quotes", "{'a':1}", false},
    };
    for (const plat::JsonBounds* bounds : {&plat::kJsonAnswerBounds, &plat::kJsonFileListBounds}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            Json::Value v;
            std::string why;
            EXPECT_EQ(plat::ParseJsonText(c.text, *bounds, &v, &why) == plat::kJsonOk, c.ok) << why;
        }
    }
}

// A list walked element by element: the elements in order, each alone, the rest of
// the object checked; a text that fails anywhere (or an array too long) hands over
// nothing at all. The walk and the whole parse hold a text to the same grammar: each
// text the walk takes the whole parse takes, with the same elements, and the parse
// refuses each text the walk refuses for what it is (an array at the root aside,
// which the parse takes and the walk does not).
TEST(JsonReaderTest, AnArrayMemberIsWalkedElementByElement) {
    struct Case {
        const char* what;
        std::string text;
        int result;
        long elements;
        bool parsed;   // the whole parse takes the text
    } cases[] = {
        {"elements between other members", "{\"id\": [1, {\"a\": \"]\"}], \"files\": [{\"p\": \"x\\\"]\"}, [2], 3, null], \"z\": {}}",
         plat::kJsonOk, 4, true},
        {"an empty array", " {\"files\" : [ ] } ", plat::kJsonOk, 0, true},
        {"no such member", "{\"other\": [1]}", plat::kJsonOk, -1, true},
        {"a member that is no array", "{\"files\": {\"a\": 1}}", plat::kJsonOk, -1, true},
        {"a byte-order mark", "\xEF\xBB\xBF{\"files\": [1]}", plat::kJsonOk, 1, true},
        {"a member named \"\"", "{\"\": [], \"files\": [1]}", plat::kJsonOk, 1, true},
        {"control characters in a string", "{\"files\": [\"a\x01\tb\"]}", plat::kJsonOk, 1, true},
        {"a zero byte after the object", std::string("{\"files\": [1]}\0 x", 17), plat::kJsonOk, 1, true},
        {"numbers", "{\"files\": [-0, 1.5e+3, 0.25E-2, 12]}", plat::kJsonOk, 4, true},
        {"a bad element after good ones", "{\"files\": [1, 2, tru]}", plat::kJsonBad, -1, false},
        {"a bad member after the array", "{\"files\": [1, 2], \"x\": [}", plat::kJsonBad, -1, false},
        {"a name twice", "{\"files\": [1], \"files\": [2]}", plat::kJsonBad, -1, false},
        {"a name twice, once escaped", "{\"files\": [], \"fil\\u0065s\": [1]}", plat::kJsonBad, -1, false},
        {"a name twice inside an element", "{\"files\": [{\"a\": 1, \"a\": 2}]}", plat::kJsonBad, -1, false},
        {"a trailing comma", "{\"files\": [1, 2,]}", plat::kJsonBad, -1, false},
        {"a trailing comma after a member named \"\"", "{\"\": 1, }", plat::kJsonBad, -1, false},
        {"a trailing comma after members named \"l\\x1b\\0\" and \"\"",
         std::string("{   \"l\x1b\x00\": [], \"\": [], \n\n\n\n}\t", 29), plat::kJsonBad, -1, false},
        {"a byte-order mark before an element", "{\"files\": [\xEF\xBB\xBF" "1]}", plat::kJsonBad, -1, false},
        {"a zero byte inside the object", std::string("{\"files\": [1\0]}", 15), plat::kJsonBad, -1, false},
        {"a number with a leading zero", "{\"files\": [01]}", plat::kJsonBad, -1, false},
        {"a number with a plus sign", "{\"files\": [+1]}", plat::kJsonBad, -1, false},
        {"a minus sign alone", "{\"files\": [-]}", plat::kJsonBad, -1, false},
        {"a point without digits after it", "{\"files\": [1.]}", plat::kJsonBad, -1, false},
        {"a number out of range", "{\"files\": [1e400]}", plat::kJsonBad, -1, false},
        {"half a surrogate pair", "{\"files\": [\"\\uD800\"]}", plat::kJsonBad, -1, false},
        // Every escape of the grammar, and ones outside it.
        {"the escape \\\"", "{\"files\": [\"a\\\"b\"]}", plat::kJsonOk, 1, true},
        {"the escape \\\\", "{\"files\": [\"a\\\\b\"]}", plat::kJsonOk, 1, true},
        {"the escape \\/", "{\"files\": [\"\\/NAVI\\/a.bin\"]}", plat::kJsonOk, 1, true},
        {"the escape \\b", "{\"files\": [\"a\\bb\"]}", plat::kJsonOk, 1, true},
        {"the escape \\f", "{\"files\": [\"a\\fb\"]}", plat::kJsonOk, 1, true},
        {"the escape \\n", "{\"files\": [\"a\\nb\"]}", plat::kJsonOk, 1, true},
        {"the escape \\r", "{\"files\": [\"a\\rb\"]}", plat::kJsonOk, 1, true},
        {"the escape \\t", "{\"files\": [\"a\\tb\"]}", plat::kJsonOk, 1, true},
        {"the escape \\u", "{\"files\": [\"\\u00e9\\u00C9\\uD83D\\uDE00\"]}", plat::kJsonOk, 1, true},
        {"an escape outside the grammar", "{\"files\": [\"a\\qb\"]}", plat::kJsonBad, -1, false},
        {"an escape of a quote mark that is none", "{\"files\": [\"a\\'b\"]}", plat::kJsonBad, -1, false},
        {"a \\u with three hex digits", "{\"files\": [\"a\\u00eg\"]}", plat::kJsonBad, -1, false},
        {"bytes after the object", "{\"files\": [1]} x", plat::kJsonBad, -1, false},
        {"an array at the root", "[{\"files\": [1]}]", plat::kJsonBad, -1, true},
        {"a comment", "{\"files\": [1 /* c */]}", plat::kJsonBad, -1, false},
        {"more elements than allowed", "{\"files\": [1, 2, 3, 4, 5]}", plat::kJsonTooMany, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> seen;
        long elements = -2;
        std::string why;
        const int result = plat::ReadJsonArrayMember(
            c.text.data(), c.text.size(), plat::kJsonFileListBounds, "files", 4,
            [&](Json::Value& e) { seen.push_back(Json::FastWriter().write(e)); }, &elements, &why);
        EXPECT_EQ(result, c.result) << why;
        EXPECT_EQ(elements, c.elements);
        if (c.result != plat::kJsonOk) {
            EXPECT_TRUE(seen.empty());
            EXPECT_FALSE(why.empty());
        }
        Json::Value whole;
        EXPECT_EQ(plat::ParseJsonText(c.text, plat::kJsonFileListBounds, &whole, &why) == plat::kJsonOk, c.parsed)
            << why;
        if (result == plat::kJsonOk && elements >= 0) {
            std::vector<std::string> parsed;
            for (const Json::Value& e : whole["files"]) parsed.push_back(Json::FastWriter().write(e));
            EXPECT_EQ(seen, parsed) << "the walk hands over what the whole parse holds";
        }
    }
    // What each element holds, in order.
    std::vector<std::string> seen;
    long elements = 0;
    const std::string text = "{\"files\": [{\"p\": \"x\\\"]\"}, [2], 3]}";
    ASSERT_EQ(plat::ReadJsonArrayMember(text.data(), text.size(), plat::kJsonFileListBounds, "files", 10,
                                        [&](Json::Value& e) { seen.push_back(Json::FastWriter().write(e)); }, &elements,
                                        nullptr),
              plat::kJsonOk);
    EXPECT_EQ(seen, (std::vector<std::string>{"{\"p\":\"x\\\"]\"}\n", "[2]\n", "3\n"}));
}

}  // namespace

// Each bound's depth is a depth that parses: a document nested exactly that deep is
// read, one level more is refused before the parser sees it, in arrays and objects.
TEST(JsonReaderTest, ADocumentNestedToTheBoundParsesAndOneLevelMoreIsRefused) {
    const struct {
        const char* what;
        const plat::JsonBounds& bounds;
    } kinds[] = {
        {"answer", plat::kJsonAnswerBounds},
        {"file list", plat::kJsonFileListBounds},
        {"settings", plat::kJsonSettingsBounds},
    };
    // `levels` arrays in one another, or objects each holding the next as "a".
    auto arrays = [](unsigned levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    auto objects = [](unsigned levels) {
        std::string s;
        for (unsigned i = 1; i < levels; ++i) s += "{\"a\":";
        return s + "{}" + std::string(levels - 1, '}');
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        const unsigned limit = k.bounds.maxDepth;
        ASSERT_GT(limit, 1u);
        for (const std::string& text : {arrays(limit), objects(limit)}) {
            Json::Value v;
            std::string why;
            EXPECT_EQ(plat::ParseJsonText(text, k.bounds, &v, &why), plat::kJsonOk) << text << ": " << why;
            EXPECT_FALSE(v.isNull());
        }
        for (const std::string& text : {arrays(limit + 1), objects(limit + 1)}) {
            Json::Value v;
            std::string why;
            EXPECT_EQ(plat::ParseJsonText(text, k.bounds, &v, &why), plat::kJsonTooDeep) << text;
            EXPECT_EQ(why, "nested deeper than " + std::to_string(limit) + " levels");
            EXPECT_TRUE(v.isNull());
        }
    }
}
