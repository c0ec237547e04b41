/*
 * Compares a drawn picture with the kept one and answers in text, where empty means a match. The
 * drawn picture is written first, so it can be looked at whatever the outcome. In update mode it
 * then replaces the kept picture; otherwise the kept one must be readable, of the same size and
 * close enough in its pixels. The difference picture is built in the same pass as the count but
 * saved only on a failure.
 */
#include "tests/support/golden.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/support/output_dir.h"

namespace tdtest {

std::string GoldenKeptPath(const std::string& name) { return std::string(TD_TEST_GOLDEN_DIR) + "/" + name + ".png"; }

namespace {

// The error is dropped here because a folder that could not be made shows up as a failed write
// right after.
void MakeParent(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
}

// The largest of the three channel differences, not their sum. The casts matter where char is
// signed: 0x80 against 0x7F would otherwise come out as 255 apart instead of 1.
int ChannelDistance(const std::string& a, const std::string& b, size_t px) {
    int d = 0;
    for (size_t c = 0; c < 3; ++c) {
        const int dc = std::abs(static_cast<unsigned char>(a[3 * px + c]) - static_cast<unsigned char>(b[3 * px + c]));
        if (dc > d) d = dc;
    }
    return d;
}

}  // namespace

bool UpdatingGoldens() {
    const char* update = std::getenv("TD_UPDATE_GOLDENS");
    // Only exactly "1" counts; unset, empty or "yes" still compares.
    return update && std::strcmp(update, "1") == 0;
}

std::string GoldenOutputPath(const std::string& file) { return OutputPath("golden/" + file); }

std::string CompareWithGolden(const Picture& drawn, const std::string& name, GoldenTolerance tolerance,
                              const std::vector<RECT>& ignored) {
    const std::string actualPath = GoldenOutputPath(name + ".png"), diffPath = GoldenOutputPath(name + ".diff.png");
    std::error_code ec;
    // Removed before the outcome is known, so a run that passes does not leave an old difference
    // beside its picture.
    std::filesystem::remove(diffPath, ec);   // from an earlier run
    if (!WritePng(actualPath, drawn)) return name + ": cannot write " + actualPath;
    const std::string kept = GoldenKeptPath(name);
    if (UpdatingGoldens()) {
        MakeParent(kept);
        return WritePng(kept, drawn) ? "" : name + ": cannot write " + kept;
    }
    Picture expected;
    if (!ReadPng(kept, &expected))
        return name + ": no golden picture " + kept + " (tools/update-goldens draws it); drawn: " + actualPath;
    // Must come before the pixel loop, which uses one index for both pictures.
    if (expected.width != drawn.width || expected.height != drawn.height) {
        std::ostringstream why;
        why << name << ": drawn " << drawn.width << "x" << drawn.height << ", golden " << expected.width << "x"
            << expected.height << "; drawn: " << actualPath;
        return why.str();
    }
    Picture diff{drawn.width, drawn.height, std::string(drawn.rgb.size(), '\0')};
    int beyond = 0, worst = 0, firstX = -1, firstY = -1;
    const size_t pixels = drawn.rgb.size() / 3;
    auto isIgnored = [&](int x, int y) {
        // Right and bottom are exclusive: left 10 and right 20 cover x from 10 to 19.
        for (const RECT& r : ignored)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    };
    for (size_t px = 0; px < pixels; ++px) {
        const int x = static_cast<int>(px % drawn.width), y = static_cast<int>(px / drawn.width);
        const int d = isIgnored(x, y) ? 0 : ChannelDistance(drawn.rgb, expected.rgb, px);
        if (d > worst) worst = d;
        // The limit itself is allowed: with a channel tolerance of 16, a difference of 16 passes
        // and 17 counts.
        if (d > tolerance.channel) {
            if (firstX < 0) {
                firstX = x;
                firstY = y;
            }
            ++beyond;
            // Green and blue are still 0 from the initial fill, so setting one channel gives pure
            // red.
            diff.rgb[3 * px] = static_cast<char>(255);
        } else {
            // The kept picture, greyed and dimmed, so that the red stands out.
            const int grey = (static_cast<unsigned char>(expected.rgb[3 * px]) +
                              static_cast<unsigned char>(expected.rgb[3 * px + 1]) +
                              static_cast<unsigned char>(expected.rgb[3 * px + 2])) / 9;
            // Dividing the sum by 9 gives a third of the average, 0 to 85; adding 32 makes it 32
            // to 117, never black and well below the red's 255.
            for (size_t c = 0; c < 3; ++c) diff.rgb[3 * px + c] = static_cast<char>(grey + 32);
        }
    }
    // With a pixel tolerance of 8, eight pixels beyond the limit still match and the ninth fails.
    if (beyond <= tolerance.pixels) return "";
    WritePng(diffPath, diff);
    std::ostringstream why;
    why << name << ": " << beyond << " pixels differ by more than " << tolerance.channel << " (at most "
        << tolerance.pixels << " may; worst " << worst << ", first at " << firstX << "," << firstY << "); drawn: "
        << actualPath << ", difference: " << diffPath;
    return why.str();
}

}  // namespace tdtest
