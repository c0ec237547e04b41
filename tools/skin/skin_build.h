#pragma once
// Draws every entry of the table, writes each as PNG and packs them into a bundle;
// optionally one contact sheet of them all. Paths are host paths (this is a build
// tool: its arguments come from the build system).
#include <string>

namespace skintool {

struct BuildOptions {
    std::string bundlePath;    // required
    std::string fontPath;      // the outline font; empty draws no lettering
    std::string pngDir;        // where the entries' PNG files stay; empty keeps none
    std::string contactSheet;  // a PNG of all entries; empty writes none
};

// 0 on success; otherwise a message has been written to stderr and the result is
// negative: -1 bad options, -2 font, -3 drawing or PNG, -4 bundle.
int BuildSkin(const BuildOptions& options);

}  // namespace skintool
