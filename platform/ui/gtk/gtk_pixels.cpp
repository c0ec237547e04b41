/*
 * Copies a rectangle of a GDK window into packed colour values; on failure the caller's vector is
 * left as it was.
 */
#include "platform/ui/gtk/gtk_pixels.h"

namespace plat::ui {

bool ReadGdkPixels(GdkWindow* window, int x, int y, int w, int h, std::vector<uint32_t>* out) {
    if (!window || !out || w <= 0 || h <= 0) return false;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(window, x, y, w, h);
    if (!pb) return false;
    const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_get_pixels(pb);
    out->clear();
    out->reserve((size_t)w * h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            // Rows may be padded, so they are stepped by stride and not by width times channels.
            // Bytes 0x12, 0x34, 0x56 become 0x00123456.
            const guchar* p = px + row * stride + col * channels;
            out->push_back((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
        }
    g_object_unref(pb);
    return true;
}

}  // namespace plat::ui
