#pragma once
// The texts the painters draw while a recorder lives, with their places and looks,
// so that a test asserts what a screen says where ("전체: 6.50MB/6.50MB" in its field).
#include <string>
#include <vector>

#include "skin/drawn_text.h"

namespace tdtest {

class DrawnTexts {
public:
    DrawnTexts() {
        All().clear();
        SetXdcTextObserverForTesting(Note);
    }
    ~DrawnTexts() { SetXdcTextObserverForTesting(nullptr); }
    DrawnTexts(const DrawnTexts&) = delete;
    DrawnTexts& operator=(const DrawnTexts&) = delete;

    void clear() { All().clear(); }
    const std::vector<XDC_DRAWN_TEXT>& all() const { return All(); }
    // The latest drawing of `text`; null when it was not drawn.
    const XDC_DRAWN_TEXT* find(const std::string& text) const {
        for (auto it = All().rbegin(); it != All().rend(); ++it)
            if (it->text == text) return &*it;
        return nullptr;
    }
    // The latest text drawn in exactly this rectangle; "(nothing)" when none was.
    std::string at(const RECT& r) const {
        for (auto it = All().rbegin(); it != All().rend(); ++it)
            if (SameRect(it->rect, r)) return it->text;
        return "(nothing)";
    }
    // The texts in the order drawn.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& d : All()) out.push_back(d.text);
        return out;
    }
    static bool SameRect(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

private:
    static std::vector<XDC_DRAWN_TEXT>& All() {
        static std::vector<XDC_DRAWN_TEXT> all;
        return all;
    }
    static void Note(const XDC_DRAWN_TEXT& d) { All().push_back(d); }
};

// "{l,t,r,b}" for messages.
inline std::string RectText(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}

}  // namespace tdtest
