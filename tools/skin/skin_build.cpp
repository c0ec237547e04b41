/*
 * Builds the skin bundle: it turns the path arguments into the program's own form, loads the font,
 * then draws each entry, saves it as a PNG, reads the bytes back and adds them to the bundle
 * writer. The drawn pictures stay in memory in entry order, and the optional contact sheet is put
 * together from them once the bundle is in place. Errors go to stderr, and the return value tells
 * what kind of step failed.
 */
#include "tools/skin/skin_build.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/layout/car_info_layout.h"
#include "app/layout/car_select_layout.h"
#include "app/layout/finish_layout.h"
#include "app/layout/start_layout.h"
#include "base/folder_tree.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "skin/font_engine.h"
#include "skin/uib_writer.h"
#include "tools/skin/canvas.h"
#include "tools/skin/skin_entries.h"
#include "tools/skin/skin_style.h"

namespace skintool {

namespace {

constexpr int kPngEntryType = 1;

// Arguments are host paths; a relative one counts from the current folder.
bool WinPath(const std::string& host, std::string* win) {
    // A relative path has its slashes turned and is joined to the current folder: out/skin with
    // C:\work gives C:\work\out\skin. With no current folder it falls to the error below. Empty
    // and absolute paths go through ToWindowsPath.
    if (!host.empty() && host[0] != '/') {
        std::string rel = host;
        std::replace(rel.begin(), rel.end(), '/', '\\');
        const std::string cwd = plat::GetCurrentDirectory();
        if (!cwd.empty()) {
            *win = cwd + (cwd.back() == '\\' ? "" : "\\") + rel;
            return true;
        }
    } else if (plat::ToWindowsPath(host, win)) {
        return true;
    }
    std::fprintf(stderr, "skin-tool: %s is on no volume\n", host.c_str());
    return false;
}

// An empty file counts as a failure, so a caller that gets true has at least one byte. fread
// returns 0 at the end and on an error alike; ferror tells them apart.
bool ReadWhole(const std::string& winPath, std::vector<uint8_t>* bytes) {
    FILE* f = plat::OpenStream(winPath.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok && !bytes->empty();
}

std::unique_ptr<Canvas> Draw(const SkinEntry& e) {
    auto canvas = std::make_unique<Canvas>(e.width(), e.height(), kBody);
    if (!canvas->ok()) return nullptr;
    e.paint(*canvas);
    return canvas;
}

// All entries on one sheet: the four window pieces of each screen stacked as the
// screens stack them, then every entry in number order with its number and size.
int WriteContactSheet(const std::vector<std::unique_ptr<Canvas>>& pictures, const std::string& winPath) {
    const int margin = 24, sheetWidth = 1900;
    // Screens: top, band, body, footer, with the faces where the screens put them.
    struct Placement {
        // entry is the entry's number, cell the picture within its side-by-side strip, and x, y
        // the spot in the full-size window.
        int entry, cell, x, y;
    };
    // A face where its screen puts it.
    auto at = [](const LAYOUT_BOX& box) { return Placement{box.entry, 0, box.x, box.y}; };
    struct Screen {
        const char* title;
        // Entry numbers of the pieces that change from screen to screen. A body of 0 leaves out
        // the window pieces, as for the message box.
        int band, body;
        std::vector<Placement> faces;
    };
    // The type list's second row pressed, and its scroll bar in the strip at the list's right.
    const RECT& types = kCarSelectTypeArea;
    const int strip = types.right - 25;
    const std::vector<Screen> screens = {
        {"start", 50, 1, {at(kMainStartBox), {kMainBusyEntry, 3, kMainBusyX, kMainBusyY}, at(kFooterCloseBox)}},
        {"vehicle selection", 50, 5, {{kDefaultCarEntry, 0, kVehiclePictureX, kVehiclePictureY}, at(kCarSelectOkBox),
                                      at(kVehicleBackBox), at(kFooterCloseBox), {49, 0, types.left + 1, types.top + 36},
                                      {44, 0, strip, types.bottom - 11}, {47, 0, strip, types.top - 9},
                                      {43, 0, strip, types.top + 2}}},
        {"vehicle information", 51, 7, {{kDefaultCarEntry, 0, kVehiclePictureX, kVehiclePictureY}, at(kVehicleBackBox),
                                        at(kCarInfoFolderBox), at(kCarInfoStartBox), at(kFooterCloseBox),
                                        {kCarInfoCheckEntry, 0, kCarInfoCheckX, kCarInfoCheckY + kCarInfoCheckImageY},
                                        {kCarInfoSpinnerEntry, 2, kCarInfoSpinnerX, kCarInfoSpinnerY}}},
        {"final, with a card", 52, 9, {at(kFiniWebPageBox), at(kFooterCloseBox)}},
        {"final, without a card", 52, 10, {at(kFiniWebPageBox), at(kFooterCloseBox)}},
        // The message box with its Yes/No pair at H - 80, and the wait pop-up.
        {"message box, wait pop-up", 0, 0, {{40, 0, 20, 40}, {41, 0, 55, 280}, {41, 1, 295, 280}, {30, 0, 480, 420}}},
    };
    const int screenScale = 2;  // screens at half size, two to a row
    const int shotW = kLayoutWindowWidth / screenScale, shotH = kLayoutWindowHeight / screenScale;
    // Four shots go in a row, rounded up: the 6 screens give (6 + 3) / 4 = 2 rows.
    const int screenRows = (static_cast<int>(screens.size()) + 3) / 4;
    int y = margin + 30;
    const int screensBottom = y + screenRows * (shotH + 40);

    // Entries in rows, wrapped at the sheet width.
    struct Slot {
        int x, y;
    };
    // Positions are worked out before anything is drawn, because the sheet's height must be known
    // when its canvas is made.
    std::vector<Slot> slots(pictures.size());
    int x = margin, rowH = 0, ey = screensBottom + 30;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // A narrow picture still takes 60 in width to give its label room; the 22 added to the
        // height holds that label.
        const int w = std::max(pictures[i]->width(), 60), h = pictures[i]->height() + 22;
        if (x + w > sheetWidth - margin) {
            x = margin;
            ey += rowH + 16;
            rowH = 0;
        }
        slots[i] = {x, ey};
        x += w + 20;
        if (h > rowH) rowH = h;
    }
    const int sheetHeight = ey + rowH + margin;

    Canvas sheet(sheetWidth, sheetHeight, Rgb(0xFA, 0xFA, 0xFB));
    if (!sheet.ok()) return 0;
    Text(sheet, "Tollivane Dunmere skin: screens (half size) and every bundle entry", margin, 8, sheetWidth, 40, 18,
         kNavy, XDC_TEXT_VCENTER, true);

    for (size_t s = 0; s < screens.size(); ++s) {
        Canvas shot(kLayoutWindowWidth, kLayoutWindowHeight, kBody);
        const Screen& sc = screens[s];
        auto put = [&](int entry, int cell, int px, int py) {
            // Entry numbers start at 1, the vector at 0. The number must name an existing entry,
            // since the result is dereferenced at once. Cells lie side by side, so cell 3 starts
            // three cell widths in.
            const Canvas& p = *pictures[entry - 1];
            const SkinEntry& e = *FindSkinEntry(entry);
            shot.copyFrom(p, cell * e.cellWidth, 0, px, py, e.cellWidth, e.cellHeight);
        };
        // Later pieces cover earlier ones, so the window parts and title icons go in before the
        // faces.
        if (sc.body) {
            put(53, 0, 0, 0);
            put(sc.band, 0, 0, kBandTop);
            put(sc.body, 0, 0, kBodyTop);
            put(11, 0, 0, kFooterTop);
            for (const LAYOUT_BOX& icon : kTitleIcons) put(icon.entry, 0, icon.x, icon.y);
        }
        for (const Placement& f : sc.faces) put(f.entry, f.cell, f.x, f.y);
        const int sx = margin + static_cast<int>(s % 4) * (shotW + 24);
        const int sy = y + static_cast<int>(s / 4) * (shotH + 40);
        // Half size by averaging 2 × 2 blocks.
        for (int yy = 0; yy < shotH; ++yy)
            for (int xx = 0; xx < shotW; ++xx) {
                int sum[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    // k walks the block as (0, 0), (1, 0), (0, 1), (1, 1): its low bit is the
                    // column, its high bit the row.
                    const uint8_t* p = shot.pixel(xx * 2 + (k & 1), yy * 2 + (k >> 1));
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += p[ch];
                }
                // Canvas::pixel does no range check, so points past the sheet's edge are skipped
                // here.
                if (sx + xx >= sheet.width() || sy + yy >= sheet.height()) continue;
                uint8_t* d = sheet.pixel(sx + xx, sy + yy);
                for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(sum[ch] / 4);
            }
        Text(sheet, sc.title, sx, sy + shotH + 4, sx + shotW, sy + shotH + 24, 13, kText, XDC_TEXT_VCENTER);
    }

    for (size_t i = 0; i < pictures.size(); ++i) {
        const Canvas& p = *pictures[i];
        const SkinEntry& e = SkinEntries()[i];
        // A hairline frame shows where each picture ends.
        Fill(sheet, slots[i].x - 1, slots[i].y - 1, slots[i].x + p.width() + 1, slots[i].y + p.height() + 1,
             Rgb(0xD0, 0xD4, 0xDA));
        // Must follow the fill, which paints a whole rectangle one pixel larger on each side; the
        // copy leaves just its rim visible.
        sheet.copyFrom(p, 0, 0, slots[i].x, slots[i].y, p.width(), p.height());
        char label[64];
        std::snprintf(label, sizeof label, "%d  %dx%d", e.number, p.width(), p.height());
        Text(sheet, label, slots[i].x, slots[i].y + p.height() + 3, slots[i].x + 300, slots[i].y + p.height() + 20,
             12, IsUsedEntry(e) ? kText : kMuted, XDC_TEXT_VCENTER);
    }
    return sheet.savePng(winPath) ? 1 : 0;
}

}  // namespace

// Returns 0 on success, -1 for a bad path or PNG folder, -2 for the font, -3 when a picture or the
// contact sheet fails, and -4 when the bundle writer or the final move fails.
int BuildSkin(const BuildOptions& o) {
    if (o.bundlePath.empty()) {
        std::fprintf(stderr, "skin-tool: no bundle path (--out)\n");
        return -1;
    }
    std::string winBundle, winPngDir, winSheet;
    if (!WinPath(o.bundlePath, &winBundle)) return -1;
    if (!o.pngDir.empty()) {
        if (!WinPath(o.pngDir, &winPngDir)) return -1;
        if (!CreateFolderPath(winPngDir)) {
            std::fprintf(stderr, "skin-tool: cannot create %s\n", o.pngDir.c_str());
            return -1;
        }
    }
    if (!o.contactSheet.empty() && !WinPath(o.contactSheet, &winSheet)) return -1;
    // The entries are painted in the loop below, so the font has to be loaded first. A font that
    // was asked for but fails ends the run, while no font at all gives just a message.
    if (!o.fontPath.empty()) {
        std::string winFont;
        if (!WinPath(o.fontPath, &winFont)) return -2;
        if (!LoadFontFile(winFont.c_str())) {
            std::fprintf(stderr, "skin-tool: %s is no usable font\n", o.fontPath.c_str());
            return -2;
        }
    } else {
        std::fprintf(stderr, "skin-tool: no font given, the pictures carry no lettering\n");
    }

    UibWriter writer(true);
    // The reader keeps the header words without reading them; ours name the count.
    writer.SetHeaderWords(kSkinEntryCount, 0);
    // Kept for the contact sheet, which finds entry n at index n - 1.
    std::vector<std::unique_ptr<Canvas>> pictures;
    // Without a PNG folder each picture passes through one scratch file beside the bundle.
    const std::string scratch = winBundle + ".part.png";
    for (int i = 0; i < kSkinEntryCount; ++i) {
        const SkinEntry& e = SkinEntries()[i];
        std::unique_ptr<Canvas> picture = Draw(e);
        // With a PNG folder each picture keeps a file under its entry's name; otherwise each one
        // overwrites the scratch file.
        const std::string png = winPngDir.empty() ? scratch : winPngDir + "\\" + e.name + ".png";
        std::vector<uint8_t> bytes;
        if (!picture || !picture->savePng(png) || !ReadWhole(png, &bytes)) {
            std::fprintf(stderr, "skin-tool: entry %d (%s) could not be drawn or written\n", e.number, e.name);
            if (winPngDir.empty()) plat::DeleteFile(scratch.c_str());
            return -3;
        }
        // Add must answer with the entry's own index; any other answer counts as a refusal, which
        // keeps bundle order equal to table order.
        if (writer.Add(e.name, kPngEntryType, bytes.data(), bytes.size()) != i) {
            std::fprintf(stderr, "skin-tool: entry %d (%s) refused by the bundle writer\n", e.number, e.name);
            return -4;
        }
        pictures.push_back(std::move(picture));
    }
    if (winPngDir.empty()) plat::DeleteFile(scratch.c_str());

    // Written under another name first, so a failed run never leaves half a bundle.
    const std::string partial = winBundle + ".part";
    // The move runs after a successful write. If either fails, the partial file is removed.
    if (!writer.Write(partial.c_str()) || !plat::MoveFile(partial.c_str(), winBundle.c_str(), true)) {
        plat::DeleteFile(partial.c_str());
        std::fprintf(stderr, "skin-tool: cannot write %s\n", o.bundlePath.c_str());
        return -4;
    }
    // The bundle is already in place here, so a failure with the sheet returns -3 but leaves the
    // new bundle.
    if (!winSheet.empty() && !WriteContactSheet(pictures, winSheet)) {
        std::fprintf(stderr, "skin-tool: cannot write the contact sheet %s\n", o.contactSheet.c_str());
        return -3;
    }
    return 0;
}

}  // namespace skintool
