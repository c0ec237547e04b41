#pragma once
// The program folder's skin bundle and font for drawing tests: the bundle is copied
// into <folder>\MARBECK\IMAGE and loaded the way start-up loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/widgets/app_skin.h"
#include "base/folders.h"
#include "skin/font_engine.h"
#include "skin/xbmp.h"
#include "tests/support/temp_dir.h"

// `host` is the program folder on the host, `home` the same in Windows form.
inline void LoadTestSkin(const std::string& host, const std::string& home) {
    ASSERT_TRUE(LoadFontFile(TD_TEST_FONT));
    tdtest::MakeHostDirs(host + "/MARBECK/IMAGE");
    std::error_code ec;
    std::filesystem::copy_file(TD_TEST_SKIN_BUNDLE, host + "/MARBECK/IMAGE/vantrel-dunmere2022.uib", ec);
    ASSERT_FALSE(ec) << ec.message();
    SetResourceDirectory((home + "\\MARBECK").c_str());
    SetImageFolder("\\IMAGE");
    SetImageLoaderCallbacks(LoadBundleImage, FreeBundleImage);
    ASSERT_TRUE(LoadSkin());
}
