#pragma once
// The web engine of a test: classic scroll bars (drawn whenever a page scrolls, so that
// one would show), and nothing it might save outside the test's own folder.
#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace tdtest {

inline void KeepWebEngineIn(const TempDir& home) {
    setenv("GTK_OVERLAY_SCROLLING", "0", 1);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", home.sub("data").c_str(), 1);
    setenv("XDG_CACHE_HOME", home.sub("cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.sub("config").c_str(), 1);
    // The software renderer's shader cache would outlive the folder.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
}

}  // namespace tdtest
