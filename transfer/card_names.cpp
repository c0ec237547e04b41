#include "transfer/card_names.h"

#include <algorithm>

#include "transfer/case_fold.h"

namespace {

// A byte that starts no UTF-8 character, as Folded hands it over.
constexpr uint32_t kLoneByte = 0x80000000u;

// A key: which list, the path's place in it and how much of it the name is. The
// probe key stands for the path being looked for.
constexpr uint64_t kProbe = 1ull << 63;
constexpr uint64_t kSecond = 1ull << 62;

uint64_t Key(int which, size_t index, size_t length) {
    return (which ? kSecond : 0) | ((uint64_t)index << 32) | (uint64_t)(uint32_t)length;
}

// A name as the card compares it, a character at a time: each folded as FAT and
// exFAT fold names (the Unicode simple case folding, the fullwidth letters too), and
// the dots that end a part dropped, as both drop them ("a.bin." is "a.bin", "d.\x" is
// "d\x"). A byte that starts no UTF-8 character stands for itself, apart from every
// character.
class Folded {
public:
    explicit Folded(std::string_view text) : text_(text) { SkipEndingDots(); }
    bool done() const { return at_ >= text_.size(); }
    uint32_t next() {
        const uint32_t c = FoldCase(Decode());
        SkipEndingDots();
        return c;
    }

private:
    // The character at at_ (its code point), stepping over it.
    uint32_t Decode() {
        const unsigned char lead = (unsigned char)text_[at_];
        if (lead < 0x80) {
            ++at_;
            return lead;
        }
        const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (length == 0 || at_ + length > text_.size()) {
            ++at_;
            return kLoneByte | lead;
        }
        uint32_t cp = lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const unsigned char c = (unsigned char)text_[at_ + i];
            if ((c & 0xC0) != 0x80) {
                ++at_;
                return kLoneByte | lead;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        // Overlong forms, surrogates and what lies beyond Unicode are no characters.
        static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++at_;
            return kLoneByte | lead;
        }
        at_ += length;
        return cp;
    }
    void SkipEndingDots() {
        if (done() || text_[at_] != '.') return;
        size_t end = at_;
        while (end < text_.size() && text_[end] == '.') ++end;
        if (end == text_.size() || text_[end] == '\\') at_ = end;
    }
    std::string_view text_;
    size_t at_ = 0;
};

// A part that the card takes for the name `partName`.
bool IsPartName(std::string_view part, std::string_view partName) {
    Folded a(part), b(partName);
    while (!a.done() && !b.done())
        if (a.next() != b.next()) return false;
    return a.done() && b.done();
}

// ---- short aliases ------------------------------------------------------------------
// A FAT card that takes a long name ("longfilename.bin") gives the file a short alias
// beside it, made from the name: the first letters without blanks and dots, '~' and a
// digit ("LONGFI~1.BIN"; once those are taken, two letters, four hex digits, '~' and a
// digit: "LO3F2A~1.BIN"), then the first three letters after the last dot. Opening
// the alias opens the long name's file. Which digits a name gets depends on what the
// folder holds, so a name of that form may stand for any long name it fits.

using Chars = std::vector<uint32_t>;
constexpr size_t kNone = std::string_view::npos;

// A part's characters as the card compares them: folded, its ending dots dropped.
Chars FoldedChars(std::string_view part) {
    Chars out;
    for (Folded f(part); !f.done();) out.push_back(f.next());
    return out;
}

// Characters an 8.3 name cannot hold that the card puts '_' for.
bool Replaced(uint32_t c) {
    return c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']';
}

// Where the extension starts (after the last dot); kNone without one. A dot with only
// dots and blanks before it starts none: ".profile" is all basis.
size_t ExtensionStart(const Chars& n) {
    size_t dot = kNone;
    for (size_t i = n.size(); i-- > 0;) {
        if (n[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot == kNone) return kNone;
    for (size_t i = 0; i < dot; ++i)
        if (n[i] != '.' && n[i] != ' ') return dot + 1;
    return kNone;
}

// The letters of the aliases a name may get, and whether it needs one: it does when
// it is no 8.3 name as it stands. A character beyond ASCII is what the card's code
// page makes of it: itself, or '_' (`lost`) where the page has no such letter.
struct ShortLetters {
    Chars basis, ext;
    bool needsAlias = false;
};
ShortLetters LettersOf(const Chars& n, bool lost) {
    ShortLetters s;
    const size_t extStart = ExtensionStart(n);
    auto take = [&](size_t from, size_t to, size_t most, Chars* out) {
        for (size_t i = from; i < to; ++i) {
            uint32_t c = n[i];
            if (c == '.' || c == ' ') {
                s.needsAlias = true;
                continue;
            }
            if (Replaced(c) || c >= 0x80) {
                s.needsAlias = true;
                if (Replaced(c) || lost) c = '_';
            }
            if (out->size() < most)
                out->push_back(c);
            else
                s.needsAlias = true;
        }
    };
    take(0, extStart == kNone ? n.size() : extStart - 1, 8, &s.basis);
    if (extStart != kNone) take(extStart, n.size(), 3, &s.ext);
    return s;
}

// A name of the alias form: an 8.3 name whose basis ends in '~' and one digit, with
// one to six letters before them. Those letters and the extension.
bool AliasForm(const Chars& n, Chars* letters, Chars* ext) {
    const size_t extStart = ExtensionStart(n);
    const size_t stemEnd = extStart == kNone ? n.size() : extStart - 1;
    if (stemEnd < 3 || stemEnd > 8 || (extStart != kNone && n.size() - extStart > 3)) return false;
    if (n[stemEnd - 2] != '~' || n[stemEnd - 1] < '1' || n[stemEnd - 1] > '9') return false;
    for (size_t i = 0; i < n.size(); ++i) {
        const uint32_t c = n[i];
        if (i != stemEnd && (c == '.' || c == ' ' || Replaced(c) || (c & kLoneByte))) return false;
    }
    letters->assign(n.begin(), n.begin() + (stemEnd - 2));
    ext->assign(extStart == kNone ? n.end() : n.begin() + extStart, n.end());
    return true;
}

bool IsHexDigit(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An alias of the folder (the path up to the part) without its digit: 'T' the basis
// cut to six letters, before "~digit"; 'H' cut to two, before four hex digits.
std::u32string Alias(std::string_view folder, char kind, const Chars& basis, size_t letters, const Chars& ext) {
    std::u32string a;
    for (Folded f(folder); !f.done();) a.push_back(f.next());
    a.push_back(0);
    a.push_back((char32_t)kind);
    a.append(basis.begin(), basis.begin() + std::min(basis.size(), letters));
    a.push_back(0);
    a.append(ext.begin(), ext.end());
    return a;
}

// What a name of the alias form is, in both forms where it may be the hashed one.
void AliasesOfShort(std::string_view folder, const Chars& letters, const Chars& ext, std::vector<std::u32string>* out) {
    out->push_back(Alias(folder, 'T', letters, 6, ext));
    const size_t n = letters.size();
    if (n >= 5 && IsHexDigit(letters[n - 4]) && IsHexDigit(letters[n - 3]) && IsHexDigit(letters[n - 2]) &&
        IsHexDigit(letters[n - 1])) {
        const Chars head(letters.begin(), letters.end() - 4);
        out->push_back(Alias(folder, 'H', head, 2, ext));
    }
}

// What a long name may be called, for either reading of its letters beyond ASCII;
// nothing for a name that needs no alias.
void AliasesOfLong(std::string_view folder, const Chars& n, std::vector<std::u32string>* out) {
    bool beyondAscii = false;
    for (uint32_t c : n) beyondAscii = beyondAscii || c >= 0x80;
    for (int lost = 0; lost <= (beyondAscii ? 1 : 0); ++lost) {
        const ShortLetters s = LettersOf(n, lost != 0);
        if (!s.needsAlias || s.basis.empty()) return;
        out->push_back(Alias(folder, 'T', s.basis, 6, s.ext));
        out->push_back(Alias(folder, 'H', s.basis, 2, s.ext));
    }
}

// Calls fn(folder, part) for each part of a path ('\' separators), the folder being
// the path up to the part.
template <typename Fn>
void EachPart(std::string_view path, Fn fn) {
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('\\', start);
        if (end == kNone) end = path.size();
        if (end > start) fn(path.substr(0, start), path.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

CardNames::CardNames(const std::vector<std::string>* first, const std::vector<std::string>* second)
    : lists_{first, second}, files_(64, Hash{this}, Same{this}), folders_(64, Hash{this}, Same{this}) {}

void CardNames::Clear() {
    files_.clear();
    folders_.clear();
    longNamesKept_ = false;
    longAliases_.clear();
    aliasNames_.clear();
}

std::string_view CardNames::Text(uint64_t key) const {
    const size_t length = (uint32_t)key;
    if (key & kProbe) return probe_.substr(0, length);
    const std::vector<std::string>& list = *lists_[(key & kSecond) ? 1 : 0];
    const size_t index = (size_t)((key & ~(kProbe | kSecond)) >> 32);
    // A list emptied behind the set's back holds no name any more.
    if (index >= list.size()) return std::string_view();
    return std::string_view(list[index]).substr(0, length);
}

size_t CardNames::Hash::operator()(uint64_t key) const {
    uint64_t h = 1469598103934665603ull;
    for (Folded f(names->Text(key)); !f.done();) h = (h ^ f.next()) * 1099511628211ull;
    return (size_t)h;
}

bool CardNames::Same::operator()(uint64_t a, uint64_t b) const {
    Folded x(names->Text(a)), y(names->Text(b));
    while (!x.done() && !y.done()) {
        if (x.next() != y.next()) return false;
    }
    return x.done() && y.done();
}

const char kCardPartName[] = "~tdcopy.tmp";

bool CardNames::HoldsPartName(std::string_view path, std::string_view partName) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        if (IsPartName(path.substr(start, end - start), partName)) return true;
        start = end + 1;
    }
    return false;
}

bool CardNames::Fits(std::string_view path) const {
    probe_ = path;
    const uint64_t whole = kProbe | (uint32_t)path.size();
    bool fits = !files_.count(whole) && !folders_.count(whole);
    for (size_t cut = path.find('\\', 1); fits && cut != std::string_view::npos; cut = path.find('\\', cut + 1))
        fits = !files_.count(kProbe | (uint32_t)cut);
    probe_ = std::string_view();
    return fits && !AliasClash(path);
}

void CardNames::Take(int which) {
    const std::vector<std::string>& list = *lists_[which ? 1 : 0];
    if (list.empty()) return;
    const size_t index = list.size() - 1;
    const std::string& path = list.back();
    files_.insert(Key(which, index, path.size()));
    for (size_t cut = path.find('\\', 1); cut != std::string::npos; cut = path.find('\\', cut + 1))
        folders_.insert(Key(which, index, cut));
    TakeAliases(path);
}

bool CardNames::AliasClash(std::string_view path) const {
    bool clash = false;
    std::vector<std::u32string> aliases;
    EachPart(path, [&](std::string_view folder, std::string_view part) {
        // Only a name with a '~' has the alias form; long names matter once one came.
        if (clash || (aliasNames_.empty() && part.find('~') == kNone)) return;
        const Chars n = FoldedChars(part);
        Chars letters, ext;
        aliases.clear();
        if (AliasForm(n, &letters, &ext)) {
            KeepLongNames();
            AliasesOfShort(folder, letters, ext, &aliases);
            for (const std::u32string& a : aliases) clash = clash || longAliases_.count(a) > 0;
        } else {
            AliasesOfLong(folder, n, &aliases);
            for (const std::u32string& a : aliases) clash = clash || aliasNames_.count(a) > 0;
        }
    });
    return clash;
}

void CardNames::TakeAliases(std::string_view path) {
    std::vector<std::u32string> aliases;
    EachPart(path, [&](std::string_view folder, std::string_view part) {
        if (!longNamesKept_ && part.find('~') == kNone) return;
        const Chars n = FoldedChars(part);
        Chars letters, ext;
        aliases.clear();
        if (AliasForm(n, &letters, &ext)) {
            // The long names taken so far, this path's among them, from the first on.
            KeepLongNames();
            AliasesOfShort(folder, letters, ext, &aliases);
            aliasNames_.insert(aliases.begin(), aliases.end());
        } else if (longNamesKept_) {
            AliasesOfLong(folder, n, &aliases);
            longAliases_.insert(aliases.begin(), aliases.end());
        }
    });
}

void CardNames::KeepLongNames() const {
    if (longNamesKept_) return;
    longNamesKept_ = true;
    std::vector<std::u32string> aliases;
    for (const Set* set : {&files_, &folders_}) {
        for (uint64_t key : *set) {
            const std::string_view name = Text(key);
            const size_t cut = name.rfind('\\');
            const size_t start = cut == kNone ? 0 : cut + 1;
            aliases.clear();
            AliasesOfLong(name.substr(0, start), FoldedChars(name.substr(start)), &aliases);
            longAliases_.insert(aliases.begin(), aliases.end());
        }
    }
}
