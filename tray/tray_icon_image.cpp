#include "tray/tray_icon_image.h"

#include <algorithm>
#include <cmath>

namespace tray {

namespace {

// Coverage of a rounded rectangle at a pixel centre, smoothed over one pixel.
float RoundedRectCoverage(float x, float y, float left, float top, float right, float bottom, float radius) {
    float cx = std::clamp(x, left + radius, right - radius);
    float cy = std::clamp(y, top + radius, bottom - radius);
    float dx = x - cx, dy = y - cy;
    float inside = radius - std::sqrt(dx * dx + dy * dy);
    return std::clamp(inside + 0.5f, 0.0f, 1.0f);
}

void Blend(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, float a) {
    if (a <= 0) return;
    float under = p[3] / 255.0f;
    float out = a + under * (1 - a);
    auto mix = [&](uint8_t top, uint8_t bottom) {
        return static_cast<uint8_t>(std::lround((top * a + bottom * under * (1 - a)) / out));
    };
    p[0] = mix(r, p[0]);
    p[1] = mix(g, p[1]);
    p[2] = mix(b, p[2]);
    p[3] = static_cast<uint8_t>(std::lround(out * 255));
}

plat::ui::TrayImage Draw() {
    const int n = kTrayIconSize;
    plat::ui::TrayImage img;
    img.width = img.height = n;
    img.rgba.assign(static_cast<size_t>(n) * n * 4, 0);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * n + x) * 4];
            float fx = x + 0.5f, fy = y + 0.5f;
            // Blue tile, a shade lighter towards the top.
            float tile = RoundedRectCoverage(fx, fy, 1, 1, 31, 31, 6);
            Blend(p, static_cast<uint8_t>(40 - y / 2), static_cast<uint8_t>(110 - y), 190, tile);
            // A white memory card with its corner cut off.
            float card = RoundedRectCoverage(fx, fy, 9, 6, 23, 26, 1.5f);
            float beyond = ((fx - fy) - 13.0f) / 1.4142f;  // past the cut of the top right corner
            card *= std::clamp(0.5f - beyond, 0.0f, 1.0f);
            Blend(p, 250, 250, 250, card);
            // Its contacts.
            if (y >= 8 && y <= 11 && x >= 11 && x <= 18 && (x - 11) % 2 == 0) Blend(p, 40, 100, 190, 1);
        }
    }
    return img;
}

}  // namespace

const plat::ui::TrayImage& LoadTrayIcon() {
    static const plat::ui::TrayImage image = Draw();
    return image;
}

}  // namespace tray
