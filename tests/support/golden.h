#pragma once
// Drawn pictures compared with the ones kept in tests/golden/ (<name> may hold a
// folder: "app/car_info_ready").
// - The drawn picture always goes to <output folder>/golden/<name>.png for a look
//   (tests/support/output_dir.h).
// - A difference fails and leaves <name>.diff.png beside it: the pixels beyond the
//   tolerance in red over the kept picture, greyed.
// - With TD_UPDATE_GOLDENS=1 (tools/update-goldens) the drawn picture replaces the
//   kept one instead, and the comparison passes; nothing else writes tests/golden/.
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "tests/support/png_file.h"

namespace tdtest {

struct GoldenTolerance {
    int channel = 0;   // each channel may differ by this much
    int pixels = 0;    // and this many pixels by more
};
// Vector shapes and copied pictures.
constexpr GoldenTolerance kGoldenExact{0, 0};
// Screens with antialiased text: glyph edges may round a few levels apart. A moved
// control, a lost text or a wrong colour differs in far more pixels than these.
constexpr GoldenTolerance kGoldenText{16, 8};

// "" on a match, else why not (with the paths of the pictures left). Pixels inside
// `ignored` are not compared (an animation frame that follows the clock of a real run).
std::string CompareWithGolden(const Picture& drawn, const std::string& name, GoldenTolerance tolerance,
                              const std::vector<RECT>& ignored = {});
bool UpdatingGoldens();
// tests/golden/<name>.png
std::string GoldenKeptPath(const std::string& name);
// <output folder>/golden/<file>, its folders made
std::string GoldenOutputPath(const std::string& file);

}  // namespace tdtest
