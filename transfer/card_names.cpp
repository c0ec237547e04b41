#include "transfer/card_names.h"

#include "platform/ascii.h"

namespace {

// A key: which list, the path's place in it and how much of it the name is. The
// probe key stands for the path being looked for.
constexpr uint64_t kProbe = 1ull << 63;
constexpr uint64_t kSecond = 1ull << 62;

uint64_t Key(int which, size_t index, size_t length) {
    return (which ? kSecond : 0) | ((uint64_t)index << 32) | (uint64_t)(uint32_t)length;
}

// A name as the card keeps it, a byte at a time: ASCII letters folded, and the dots
// that end a part dropped, as FAT and exFAT drop them ("a.bin." is "a.bin", "d.\x"
// is "d\x").
class Folded {
public:
    explicit Folded(std::string_view text) : text_(text) { SkipEndingDots(); }
    bool done() const { return at_ >= text_.size(); }
    char next() {
        const char c = plat::AsciiLower(text_[at_++]);
        SkipEndingDots();
        return c;
    }

private:
    void SkipEndingDots() {
        if (done() || text_[at_] != '.') return;
        size_t end = at_;
        while (end < text_.size() && text_[end] == '.') ++end;
        if (end == text_.size() || text_[end] == '\\') at_ = end;
    }
    std::string_view text_;
    size_t at_ = 0;
};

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
    for (Folded f(names->Text(key)); !f.done();) h = (h ^ (unsigned char)f.next()) * 1099511628211ull;
    return (size_t)h;
}

bool CardNames::Same::operator()(uint64_t a, uint64_t b) const {
    Folded x(names->Text(a)), y(names->Text(b));
    while (!x.done() && !y.done()) {
        if (x.next() != y.next()) return false;
    }
    return x.done() && y.done();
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
