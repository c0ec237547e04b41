#pragma once
// The page of a WebKitGTK view as the view itself draws it (its snapshot), not as the
// display shows it: the engine lays the page out and paints it for the snapshot, so
// the picture is the page's now, whether or not the display has shown it yet, and
// whatever lies over it there: what a click on the page meets.
// Colours are 0x00RRGGBB.
#include <cairo.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/geometry.h"
#include "tests/support/output_dir.h"
#include "tests/support/wait.h"

namespace tdtest {

// The view's picture of its page as far as it shows now; null when the engine gives
// none within `ms`. The caller owns the surface.
template <typename P>
cairo_surface_t* SnapshotPage(WebKitWebView* view, int ms, P pump) {
    struct Answer {
        bool done = false;
        cairo_surface_t* surface = nullptr;
        ~Answer() {
            if (surface) cairo_surface_destroy(surface);
        }
    };
    // An answer that comes after a wait that gave up goes to an owner of its own.
    auto answer = std::make_shared<Answer>();
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> owner(static_cast<std::shared_ptr<Answer>*>(data));
            (*owner)->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            (*owner)->done = true;
        },
        new std::shared_ptr<Answer>(answer));
    if (!WaitForPumping([&] { return answer->done; }, ms, pump)) return nullptr;
    cairo_surface_t* surface = answer->surface;
    answer->surface = nullptr;
    return surface;
}

// True when every pixel of the rectangle (the view's coordinates) has the colour.
inline bool PageShowsColour(cairo_surface_t* surface, const RECT& r, uint32_t colour) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
    bool same = cairo_image_surface_get_format(image) == CAIRO_FORMAT_ARGB32 ||
                cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
    const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
    same = same && r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
           r.bottom <= height;
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = r.top; same && y < r.bottom; ++y)
        for (int x = r.left; same && x < r.right; ++x)
            same = (reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF) == colour;
    cairo_surface_unmap_image(surface, image);
    return same;
}

// True once the view's own picture of its page shows the colour over the rectangle
// (the view's coordinates); false after `ms` without it, the picture last taken kept
// in the output folder (<suite>.<case>-page-<n>.png). pump() runs the window system's
// loop.
template <typename P>
bool WaitForPageColour(WebKitWebView* view, const RECT& r, uint32_t colour, int ms, P pump) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    cairo_surface_t* last = nullptr;
    bool shown = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        cairo_surface_t* now = SnapshotPage(view, (int)left.count(), pump);
        if (!now) break;
        if (last) cairo_surface_destroy(last);
        last = now;
        if ((shown = PageShowsColour(last, r, colour))) break;
        pump();
    }
    if (!shown) {
        static int given = 0;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string path = OutputPath(std::string(test ? test->test_suite_name() : "run") + "." +
                                            (test ? test->name() : "outside") + "-page-" + std::to_string(++given) +
                                            ".png");
        const bool kept = last && cairo_surface_write_to_png(last, path.c_str()) == CAIRO_STATUS_SUCCESS;
        printf("The page's picture at (%ld,%ld)-(%ld,%ld) never showed %06X: %s\n", (long)r.left, (long)r.top,
               (long)r.right, (long)r.bottom, (unsigned)colour, kept ? path.c_str() : "no picture came");
        fflush(stdout);
    }
    if (last) cairo_surface_destroy(last);
    return shown;
}

}  // namespace tdtest
