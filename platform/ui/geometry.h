#pragma once
// Rectangles and points in the form the drawing and window code is written in.
#include <cstdint>

using LONG = int32_t;

struct POINT {
    LONG x;
    LONG y;
};

// right and bottom are exclusive unless the function that takes one says otherwise.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Smallest rectangle holding both; an empty one adds nothing.
inline RECT UnionRect(const RECT& a, const RECT& b) {
    if (IsRectEmpty(a)) return b;
    if (IsRectEmpty(b)) return a;
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

inline RECT IntersectRect(const RECT& a, const RECT& b) {
    RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsRectEmpty(r)) r = RECT{0, 0, 0, 0};
    return r;
}
