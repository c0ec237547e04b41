#include "app/state/short_path.h"

#include <algorithm>

#include "base/debug_log.h"
#include "base/text_bounds.h"

namespace {

constexpr size_t kResultLimit = 511;
const char kEllipsis[] = "...";
constexpr size_t kHead = 3;        // "C:\"
constexpr size_t kFrame = 6;       // the head and the ellipsis

bool IsContinuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

}  // namespace

std::string TrimSplitDbcsChar(const std::string& text, bool atEnd) {
    if (text.empty()) return text;
    if (!atEnd) {
        size_t from = 0;
        while (from < text.size() && IsContinuation(text[from])) ++from;
        return text.substr(from);
    }
    std::string whole = text;
    whole.resize(CutToCharBoundary(&whole[0]));
    return whole;
}

namespace {

std::string Shorten(const std::string& text, size_t budget) {
    if (budget > kResultLimit) budget = kResultLimit;
    if (text.size() <= budget) return text;
    const size_t slash = text.rfind('\\');
    const std::string tail = slash == std::string::npos ? text : text.substr(slash + 1);
    const std::string head = TrimSplitDbcsChar(text.substr(0, kHead), true);
    std::string result;
    if (budget < tail.size() + kFrame) {
        // Not even the name fits: its end, after the head.
        const size_t drop = tail.size() + kFrame - budget;
        result = head + kEllipsis + (drop < tail.size() ? TrimSplitDbcsChar(tail.substr(drop), false) : "");
    } else {
        const size_t middleEnd = text.size() - tail.size();
        const std::string middle = middleEnd > kHead ? text.substr(kHead, middleEnd - kHead) : std::string();
        result = head + TrimSplitDbcsChar(middle.substr(0, budget - tail.size() - kFrame), true) + kEllipsis + tail;
    }
    if (result.size() > budget) result = TrimSplitDbcsChar(result.substr(0, budget), true);
    return result;
}

// Painting asks for the same text several times a second: it is logged when it
// changes, not each time.
const std::string& Logged(const std::string& result) {
    static std::string logged;   // UI thread
    if (result != logged) {
        DebugLog("%s[%d]", result.c_str(), 4358);
        logged = result;
    }
    return result;
}

}  // namespace

std::string ShortenPathText(const std::string& text, size_t budget) {
    const std::string shown = Shorten(text, budget);
    return shown == text ? shown : Logged(shown);
}

std::string ShortenPathToWidth(const std::string& text, size_t budget, int width,
                               const std::function<int(const std::string&)>& measure) {
    // From the budget down, a byte at a time, to the shortest form there is.
    size_t b = std::max(std::min(budget, text.size()), kFrame);
    std::string shown = Shorten(text, b);
    while (b > kFrame && measure(shown) > width) shown = Shorten(text, --b);
    return shown == text ? shown : Logged(shown);
}
