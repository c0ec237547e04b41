/*
 * Runs the Hangul helpers on CP949 bytes and checks results, output text and buffer limits. The
 * tables hold UTF-8 literals, which Cp949 converts just before each call, so a Hangul character
 * counts as two bytes wherever a buffer size matters. The matching and classifying tests are plain
 * calls. The composition tests share a fixture that owns the text buffer and write position, while
 * the composer keeps the syllable in progress itself. Composer state, position and buffer must
 * therefore be reset together before a new sequence starts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/codepage.h"
#include "base/hangul.h"
#include "base/hangul_compose.h"
#include "codepage_test_helpers.h"

using tdtest::Cp949;

// The answer is 0 when the text has no initial consonant standing alone, 1 when such consonants
// have only digits, blanks or punctuation beside them, and 2 when anything else is mixed in. A
// vowel such as ㅏ and a cluster such as ㄳ, which cannot begin a syllable, both count as something
// else.
TEST(Chosung, GetChosungType) {
    struct Case {
        const char* utf8;
        int type;
    } cases[] = {
        {"ㄱㄴ", 1}, {"ㄱ가", 2}, {"가나", 0}, {"ㄱ1", 1}, {"ㄱa", 2}, {"ㄱz", 2},
        {"ㄱA", 2},  {"ㄱZ", 2},  {"", 0},     {"ㄱ ㄴ.", 1}, {"ㄱㅏ", 2}, {"ㄱㄳ", 2},
        {"123", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GetChosungType(Cp949(c.utf8).c_str()), c.type) << c.utf8;
    // A syllable outside KS X 1001 (똠, 0x8C63) counts as other.
    EXPECT_EQ(GetChosungType((Cp949("ㄱ") + "\x8C\x63").c_str()), 2);
    // The empty string passes here although GetChosungType gives it 0, so one call cannot stand in
    // for the other.
    EXPECT_EQ(IsAllChosung(""), 1);
    EXPECT_EQ(IsAllChosung(Cp949("ㄱㄴ 1").c_str()), 1);
    EXPECT_EQ(IsAllChosung(Cp949("ㄱ가").c_str()), 0);
}

// Each syllable is replaced by its initial, and whatever is not a syllable is copied through:
// "a가ㄱ1" becomes "aㄱㄱ1", and the lone vowel ㅏ stays.
TEST(Chosung, ToChosungString) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"가나다", "ㄱㄴㄷ"}, {"까 따", "ㄲ ㄸ"}, {"a가ㄱ1", "aㄱㄱ1"}, {"ㅏ", "ㅏ"}, {"", ""}};
    for (const auto& c : cases) {
        char out[32];
        EXPECT_EQ(ToChosungString(Cp949(c.in).c_str(), out, sizeof out), 1);
        EXPECT_EQ(std::string(out), Cp949(c.out)) << c.in;
    }
    // Four bytes hold one two-byte jamo and the terminator; a second jamo would need five. The
    // call answers 0 but still leaves a terminated string with what did fit.
    char small[4];
    EXPECT_EQ(ToChosungString(Cp949("가나").c_str(), small, sizeof small), 0);
    EXPECT_EQ(std::string(small), Cp949("ㄱ"));
}

// ExtractChosung fills two buffers in one pass over the text. The first keeps the byte positions
// of the text; the second collects whole syllables, here 가나다, passing over the ㄱ in front and the
// x between, but not taking the 라 that follows ㄹ.
TEST(Chosung, ExtractChosung) {
    std::string text = Cp949("ㄱ가나") + "x" + Cp949("다ㄹ라");
    char out[32];
    // The fill makes an untouched byte visible: the x at offset 6 comes out as '*'. It also shows
    // that the call writes the terminator itself.
    std::memset(out, '*', sizeof out);
    char leading[32] = "";
    ASSERT_EQ(ExtractChosung(text.c_str(), out, sizeof out, leading, sizeof leading), 1);
    // Single-byte positions are left as they were.
    EXPECT_EQ(std::string(out), Cp949("ㄱㄱㄴ") + "*" + Cp949("ㄷㄹㄹ"));
    EXPECT_EQ(std::string(leading), Cp949("가나다"));
    // The text is 13 bytes long, so four bytes cannot hold its initials at matching positions.
    char tooSmall[4];
    EXPECT_EQ(ExtractChosung(text.c_str(), tooSmall, sizeof tooSmall, leading, sizeof leading), 0);
}

// A lone consonant matches a syllable with exactly that initial, so ㄱ finds 가 but not 까. A full
// syllable in the pattern must match as it is: 각 does not find 가방. The text may run on after the
// pattern, but not end before it.
TEST(Chosung, PrefixMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        int match;
    } cases[] = {
        {"ㄱ", "가방", 1}, {"ㄱ", "까치", 0}, {"ㄱㅂ", "가방", 1}, {"가ㅂ", "가방", 1},
        {"각", "가방", 0}, {"", "가", 1},    {"ㄱㅂㄷ", "가방", 0}, {"a", "a가", 1},
        {"a", "b가", 0},  {"ㄷ", "따", 0},   {"ㄸ", "따", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesChosungPrefix(Cp949(c.pattern).c_str(), Cp949(c.text).c_str()), c.match)
            << c.pattern << " / " << c.text;
}

// Unlike the prefix match, ㄱ here also takes 까, while ㄷ still refuses 따. Blanks in the text are
// passed over, so ㄱㄴ finds "가 나". The wider rule applies to syllables only: a bare ㄲ is not found
// by ㄱ.
TEST(Chosung, WideMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        int match;
    } cases[] = {
        {"ㄱ", "가", 1},  {"ㄱ", "까", 1},  {"ㄷ", "따", 0},   {"ㄸ", "따", 1},
        {"ㄷ", "다", 1},  {"ㄱㄴ", "가 나", 1}, {"ㄱㄴ", "가다", 0}, {"", "가", 1},
        {"ㄱㄴ", "가", 0}, {"ㄱ", "ㄱ", 1}, {"ㄱ", "ㄲ", 0},   {"ㅎ", "히", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesChosungWide(Cp949(c.pattern).c_str(), Cp949(c.text).c_str()), c.match)
            << c.pattern << " / " << c.text;
}

// In these rows flag 1 wants a Latin letter in front of the matched syllables and flag 2 a digit:
// "A가나" passes with 1, while "가나" fails for lack of the letter. With flags 0 a blank in the text
// is not skipped, which differs from MatchesChosungWide.
TEST(Chosung, WideFilteredMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        int flags, match;
    } cases[] = {
        {"ㄱㄴ", "가나", 0, 1}, {"ㄱㄴ", "가 나", 0, 0}, {"ㄱㄴ", "A가나", 1, 1},
        {"ㄱㄴ", "가나", 1, 0}, {"ㄱ", "7가", 2, 1},    {"ㄱ", "A가", 2, 0},
        {"", "Z", 1, 1},       {"ㄱㄴ", "가", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesChosungWideFiltered(Cp949(c.pattern).c_str(), Cp949(c.text).c_str(), c.flags),
                  c.match)
            << c.pattern << " / " << c.text << " / " << c.flags;
}

// CountChars takes a two-byte character as one. IsMixedText answers 0 only for the rows made of a
// single class, 가나 and abc; a digit or blank beside other text makes it 1, and so does the empty
// string.
TEST(Chosung, CountsAndClasses) {
    struct Case {
        const char* text;
        int chars, digit, mixed;
    } cases[] = {
        {"", 0, 0, 1},     {"가나", 2, 0, 0}, {"abc", 3, 0, 0},  {"가a", 2, 0, 1},
        {"a1", 2, 1, 1},   {"가 나", 3, 0, 1}, {"ㄱ9", 2, 1, 1},
    };
    for (const auto& c : cases) {
        std::string t = Cp949(c.text);
        EXPECT_EQ(CountChars(t.c_str()), c.chars) << c.text;
        EXPECT_EQ(HasDigit(t.c_str()), c.digit) << c.text;
        EXPECT_EQ(IsMixedText(t.c_str()), c.mixed) << c.text;
    }
}

namespace {

// Jamo field numbers used by the key sequences below.
constexpr int G = 2, GG = 3, N = 4, D = 5, R = 7, M = 8, S = 11, SS = 12;
// Vowel numbers have gaps: 8 is refused in RejectedInput.
constexpr int A = 3, AE = 4, YA = 5, O = 13, I = 29;

// One key press and the answer it must get: 1 when the key starts or extends the current syllable,
// 2 when it closes that syllable and begins another, 0 when it is refused or has no effect.
struct Key {
    int kind, jamo, result;
};

class ComposeTest : public ::testing::Test {
protected:
    // The composer takes no state object, so a syllable left by an earlier test would carry over
    // into the next one without this reset.
    void SetUp() override { HangulComposeReset(); }
    // The same position goes into every call, and the composer moves it on when a new syllable
    // begins.
    void type(const std::vector<Key>& keys, int mode = 0) {
        for (const Key& k : keys) {
            EXPECT_EQ(HangulComposeInput(k.kind, k.jamo, buf, sizeof buf, &pos, mode), k.result)
                << "kind " << k.kind << " jamo " << k.jamo;
        }
    }
    // Cut at the position rather than at the terminator, so a missing terminator does not show
    // here and has to be checked separately.
    std::string text() const { return std::string(buf, pos); }
    char buf[32] = {};
    size_t pos = 0;
};

constexpr int C = kHangulConsonant, V = kHangulVowel;

}  // namespace

// The composer rewrites the last syllable in place until a key no longer fits. In the third row
// ㄷㅏㄹㄱ gives 닭 with the position at 2; the following ㅏ takes the ㄱ away, leaving 달 and writing 가
// after it, so the position becomes 4.
TEST_F(ComposeTest, Sequences) {
    struct Case {
        std::vector<Key> keys;
        int mode;
        const char* expected;
    } cases[] = {
        {{{C, G, 1}, {V, A, 1}, {C, N, 1}, {V, A, 2}}, 0, "가나"},
        {{{C, D, 1}, {V, A, 1}, {C, R, 1}, {C, G, 1}}, 0, "닭"},
        {{{C, D, 1}, {V, A, 1}, {C, R, 1}, {C, G, 1}, {V, A, 2}}, 0, "달가"},
        {{{C, G, 1}, {V, A, 1}, {V, I, 1}}, 0, "개"},
        {{{C, G, 1}, {V, A, 1}, {V, A, 1}}, 0, "갸"},   // doubled vowel composes in mode 0
        {{{C, G, 1}, {V, A, 1}, {V, A, 0}}, 1, "가"},   // but not in mode 1
        {{{C, G, 1}, {C, G, 2}}, 0, "ㄱㄱ"},            // doubled initial only in mode 1
        {{{C, G, 1}, {C, G, 1}, {V, A, 1}}, 1, "까"},
        {{{C, M, 1}, {V, O, 1}, {C, G, 1}, {C, S, 1}}, 0, "몫"},
        {{{C, M, 1}, {V, O, 1}, {C, G, 1}, {C, S, 1}, {V, A, 2}}, 0, "목사"},
        // 갃 is not in KS X 1001: the ㅅ starts a syllable of its own.
        {{{C, G, 1}, {V, A, 1}, {C, G, 1}, {C, S, 2}, {V, A, 1}}, 0, "각사"},
        {{{C, G, 1}, {V, A, 1}, {C, D, 1}, {C, D, 2}}, 0, "갇ㄷ"},
        {{{C, G, 1}, {V, A, 1}, {C, GG, 2}, {V, A, 1}}, 0, "가까"},
        {{{C, G, 1}, {V, A, 1}, {C, SS, 1}, {V, A, 2}}, 0, "가싸"},
    };
    for (const auto& c : cases) {
        HangulComposeReset();
        pos = 0;
        std::memset(buf, 0, sizeof buf);
        type(c.keys, c.mode);
        EXPECT_EQ(text(), Cp949(c.expected)) << c.expected;
        EXPECT_EQ(buf[pos], 0);
    }
}

TEST_F(ComposeTest, RejectedInput) {
    EXPECT_EQ(HangulComposeInput(V, A, buf, sizeof buf, &pos, 0), 0);   // a vowel first
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(HangulComposeInput(C, 99, buf, sizeof buf, &pos, 0), 0);
    EXPECT_EQ(HangulComposeInput(C, G, buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(HangulComposeInput(V, 8, buf, sizeof buf, &pos, 0), 0);   // not a vowel number
    // No room for the next syllable: rejected, nothing written past the buffer.
    char tight[3] = {};
    // Three bytes hold ㄱ and its terminator. ㄴ would need two more, so it is refused and the
    // position stays at 2.
    size_t p = 0;
    HangulComposeReset();
    EXPECT_EQ(HangulComposeInput(C, G, tight, sizeof tight, &p, 0), 1);
    EXPECT_EQ(HangulComposeInput(C, N, tight, sizeof tight, &p, 0), 0);
    EXPECT_EQ(p, 2u);
    // A syllable that should sit before `pos` but cannot resets the state.
    size_t zero = 0;
    // The pending ㄱ would have to be rewritten as 가 in the two bytes before the position, and a
    // position of 0 leaves no such bytes.
    EXPECT_EQ(HangulComposeInput(V, A, buf, sizeof buf, &zero, 0), 0);
    EXPECT_EQ(HangulHasInitial(), 0);
}

TEST_F(ComposeTest, StateQueries) {
    type({{C, G, 1}, {V, A, 1}});
    EXPECT_EQ(HangulHasInitial(), 1);
    EXPECT_EQ(HangulHasFinal(), 0);
    type({{C, N, 1}});
    EXPECT_EQ(HangulHasFinal(), 1);
    // Room for one two-byte character and its terminator; after a reset the call writes an empty
    // string.
    char cur[3];
    HangulGetCurrent(cur);
    EXPECT_EQ(std::string(cur), Cp949("간"));
    HangulComposeReset();
    HangulGetCurrent(cur);
    EXPECT_EQ(cur[0], 0);
}

// Backspace undoes the syllable one jamo at a time: 각, 가, ㄱ, nothing. The position stays at 2
// until the last step, which answers 0 even though it removed a character, so 0 does not mean that
// nothing changed.
TEST_F(ComposeTest, Backspace) {
    type({{C, G, 1}, {V, A, 1}, {C, G, 1}});
    ASSERT_EQ(text(), Cp949("각"));
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(text(), Cp949("가"));
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(text(), Cp949("ㄱ"));
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 0);   // the character goes
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(HangulHasInitial(), 0);
}

// A compound jamo is undone to its first part instead of disappearing whole. The mode given to
// backspace must be the one used for typing, because it decides which vowels count as compound: ㅑ
// falls back to ㅏ in mode 0, but goes entirely in mode 1.
TEST_F(ComposeTest, BackspaceOfCompoundParts) {
    struct Case {
        std::vector<Key> keys;
        int mode;
        const char* after;
    } cases[] = {
        {{{C, D, 1}, {V, A, 1}, {C, R, 1}, {C, G, 1}}, 0, "달"},   // ㄺ falls back to ㄹ
        {{{C, G, 1}, {V, A, 1}, {V, I, 1}}, 0, "가"},              // ㅐ to ㅏ
        {{{C, G, 1}, {V, A, 1}, {V, A, 1}}, 0, "가"},              // ㅑ to ㅏ
        {{{C, G, 1}, {C, G, 1}}, 1, "ㄱ"},                         // ㄲ to ㄱ
        {{{C, G, 1}, {V, YA, 1}}, 1, "ㄱ"},   // mode 1: ㅑ is not undone in parts
        {{{C, G, 1}, {V, AE, 1}}, 1, "가"},     // ㅐ undoes before the first doubled row
        {{{C, G, 1}, {V, A, 1}, {V, I, 1}}, 1, "가"},
    };
    for (const auto& c : cases) {
        HangulComposeReset();
        pos = 0;
        std::memset(buf, 0, sizeof buf);
        type(c.keys, c.mode);
        EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, c.mode), 1) << c.after;
        EXPECT_EQ(text(), Cp949(c.after)) << c.after;
    }
}

// With no syllable in progress, backspace removes one whole character from the buffer: the
// position goes 4, 3, 1, 0, with two bytes at once for 가. Here each deletion answers 1, and 0
// means the buffer was already empty.
TEST_F(ComposeTest, BackspaceWithoutSyllableDeletesACharacter) {
    std::string t = "a" + Cp949("가") + "b";
    std::memcpy(buf, t.c_str(), t.size() + 1);
    pos = t.size();
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(text(), "a" + Cp949("가"));
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(text(), "a");
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 1);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(HangulComposeBackspace(buf, sizeof buf, &pos, 0), 0);
}

TEST(Hangul, DoubleInitialAndFields) {
    uint16_t code = MakeJohab(G, A, 1);
    HangulSetDoubleInitial(G, &code, 1);
    EXPECT_EQ(JohabInitial(code), GG);
    EXPECT_EQ(JohabMedial(code), A);
    code = MakeJohab(G, A, 1);
    HangulSetDoubleInitial(G, &code, 0);
    EXPECT_EQ(JohabInitial(code), G);
    // The initial is still replaced, from ㄱ to ㄴ, even though there is nothing to double.
    HangulSetDoubleInitial(N, &code, 1);   // ㄴ has no doubled form
    EXPECT_EQ(JohabInitial(code), N);

    // A Johab code packs three five-bit fields below its top bit. 0x8861 holds 2, 3 and 1, printed
    // as "23"; 0xD3B7 holds 20, 29 and 23, printed in hex as "141d". The final field does not
    // appear.
    const unsigned char ga[2] = {0x88, 0x61};
    char out[8];
    EXPECT_EQ(FormatJohabFields(ga, out, sizeof out), 1);
    EXPECT_STREQ(out, "23");
    const unsigned char hi[2] = {0xD3, 0xB7};
    EXPECT_EQ(FormatJohabFields(hi, out, sizeof out), 1);
    EXPECT_STREQ(out, "141d");
}
