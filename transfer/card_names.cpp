#include "transfer/card_names.h"

#include "transfer/case_fold.h"

namespace {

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
    static constexpr uint32_t kLoneByte = 0x80000000u;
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

// A part that the card takes for the copy's own name.
bool IsPartName(std::string_view part) {
    Folded a(part), b(kCardPartName);
    while (!a.done() && !b.done())
        if (a.next() != b.next()) return false;
    return a.done() && b.done();
}

}  // namespace

CardNames::CardNames(const std::vector<std::string>* first, const std::vector<std::string>* second)
    : lists_{first, second}, files_(64, Hash{this}, Same{this}), folders_(64, Hash{this}, Same{this}) {}

void CardNames::Clear() {
    files_.clear();
    folders_.clear();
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

bool CardNames::HoldsPartName(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = path.size();
        if (IsPartName(path.substr(start, end - start))) return true;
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
    return fits;
}

void CardNames::Take(int which) {
    const std::vector<std::string>& list = *lists_[which ? 1 : 0];
    if (list.empty()) return;
    const size_t index = list.size() - 1;
    const std::string& path = list.back();
    files_.insert(Key(which, index, path.size()));
    for (size_t cut = path.find('\\', 1); cut != std::string::npos; cut = path.find('\\', cut + 1))
        folders_.insert(Key(which, index, cut));
}
