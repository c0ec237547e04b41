// skin-tool: draws the skin's pictures and packs them into the program's bundle.
//   skin-tool --out BUNDLE [--font FONT] [--png-dir DIR] [--contact-sheet FILE]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/skin/skin_build.h"

int main(int argc, char** argv) {
    skintool::BuildOptions o;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        std::string* target = nullptr;
        if (!std::strcmp(a, "--out")) target = &o.bundlePath;
        else if (!std::strcmp(a, "--font")) target = &o.fontPath;
        else if (!std::strcmp(a, "--png-dir")) target = &o.pngDir;
        else if (!std::strcmp(a, "--contact-sheet")) target = &o.contactSheet;
        if (!target || i + 1 >= argc) {
            std::fprintf(stderr, "usage: skin-tool --out BUNDLE [--font FONT] [--png-dir DIR] [--contact-sheet FILE]\n");
            return 2;
        }
        *target = argv[++i];
    }
    return skintool::BuildSkin(o) == 0 ? 0 : 1;
}
