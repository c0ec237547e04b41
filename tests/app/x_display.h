#pragma once
// Another program's windows as a person at the display meets them: the top-level
// windows with their class, title and place, the screen's pixels, and the pointer and
// keys through XTest. Include after the test headers: Xlib's macros clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tdtest {

// Windows of another program come and go while a test looks at them: an X error
// (a window gone between two calls) fails that call instead of ending the test.
inline void KeepGoingOnXErrors() {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
}

struct TopWindow {
    Window id = 0;
    std::string cls;     // WM_CLASS's class part
    std::string title;   // _NET_WM_NAME (UTF-8), else WM_NAME
    int x = 0, y = 0, width = 0, height = 0;   // on the screen
};

inline std::string WindowTitle(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// The viewable children of the root, bottom to top.
inline std::vector<TopWindow> ViewableTopWindows(Display* d) {
    std::vector<TopWindow> out;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
            continue;
        TopWindow t;
        t.id = children[i];
        XClassHint hint{nullptr, nullptr};
        if (XGetClassHint(d, children[i], &hint)) {
            t.cls = hint.res_class ? hint.res_class : "";
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        t.title = WindowTitle(d, children[i]);
        t.x = a.x;
        t.y = a.y;
        t.width = a.width;
        t.height = a.height;
        out.push_back(t);
    }
    if (children) XFree(children);
    return out;
}

// The topmost viewable top-level window of that class; found false without one.
inline bool FindTopWindow(Display* d, const std::string& cls, TopWindow* found) {
    bool any = false;
    for (const TopWindow& t : ViewableTopWindows(d))
        if (t.cls == cls) {
            *found = t;
            any = true;
        }
    return any;
}

// The screen's pixels in a rectangle, as RGBA rows: what a person sees there, windows
// above one another included.
inline bool GrabScreen(Display* d, int x, int y, int width, int height, std::vector<uint8_t>* rgba) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return false;
    rgba->clear();
    rgba->reserve(size_t(width) * height * 4);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            unsigned long p = XGetPixel(image, col, row);
            rgba->insert(rgba->end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 0xFF});
        }
    XDestroyImage(image);
    return true;
}

// A left click at a point of the screen.
inline void ClickAt(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

// A key pressed and let go, with a modifier key held around it (0: none).
inline bool PressKey(Display* d, KeySym key, KeySym modifier = 0) {
    const KeyCode code = XKeysymToKeycode(d, key);
    const KeyCode mod = modifier ? XKeysymToKeycode(d, modifier) : 0;
    if (!code || (modifier && !mod)) return false;
    if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
    XFlush(d);
    return true;
}

}  // namespace tdtest
