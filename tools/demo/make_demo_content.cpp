// Writes a small sample update for the demo: a few vehicle models with pictures, map
// data and head-unit software files of a few megabytes, the manifest the update server
// serves them from, and the program's web page (web/program.html).
//   make-demo-content DIR
#include <png.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// main pastes these strings into the JSON through Quote, which escapes nothing, so they must hold
// no quotation mark or backslash. The car's code and this code together name the picture, so the
// pair must be unique.
struct Submodel {
    const char* code;
    const char* name;
    const char* year;
    int generation;
    unsigned colour;  // 0xRRGGBB of the car in its picture
};

struct CarType {
    const char* code;
    const char* name;
    std::vector<Submodel> submodels;
};

// Order matters: main numbers the submodels as it walks this list, so V22 gets update id 101, V23
// 102, Q1 103 and S5 104. An entry put in the middle shifts the ids after it, and the data bytes
// seeded from their paths.
const std::vector<CarType> kCars = {
    {"VELMOR", "벨모어", {{"V22", "벨모어 2022", "2022", 1, 0x2E6DB4}, {"V23", "벨모어 2023", "2023", 2, 0xB43A2E}}},
    {"QUINDAR", "퀸다르", {{"Q1", "퀸다르 Q1", "2021", 1, 0x3C8C4A}}},
    {"SOVRENNA", "소브레나", {{"S5", "소브레나 S5", "2023", 1, 0x6B6B6B}}},
};

// Makes a folder and its missing parents: for "a/b/c" it tries a, then a/b, then a/b/c. A name
// that already exists counts as success, so callers may ask for the same folder again.
bool MakeDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// Bytes that follow from the name, so two runs give the same files.
bool WriteDataFile(const std::string& path, size_t size) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeDirs(path.substr(0, slash))) return false;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    // The FNV-1a hash of the whole path, the DIR argument included, seeds the generator; another
    // DIR therefore gives other bytes.
    uint32_t x = 2166136261u;
    for (char c : path) x = (x ^ (uint8_t)c) * 16777619u;
    std::vector<uint8_t> block(64 * 1024);
    for (size_t done = 0; done < size;) {
        size_t n = std::min(block.size(), size - done);
        for (size_t i = 0; i < n; ++i) {
            // One xorshift step per byte, keeping the low eight bits. The state carries on from
            // block to block.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            block[i] = (uint8_t)x;
        }
        if (fwrite(block.data(), 1, n, f) != n) {
            fclose(f);
            return false;
        }
        done += n;
    }
    return fclose(f) == 0;
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed after a short write too. Unlike
    // WriteDataFile, this function makes no folders; they must be in place.
    return fclose(f) == 0 && ok;
}

// A side view of a car on a light ground: body, cabin, windows and wheels. The screens
// draw it at (64, 220) inside a panel of about 320 x 190, so it stays a little smaller.
bool WriteCarPicture(const std::string& path, unsigned colour) {
    // The picture is the 320 x 180 drawing less a border of 10 units on each side: pixel (0, 0)
    // covers the drawing from (10, 10) to (11, 11).
    const int w = 300, h = 160;
    const double dx = 10, dy = 10;   // the drawing below is laid out for 320 x 180
    std::vector<uint8_t> rgba((size_t)w * h * 4);
    // Mixes a colour over the pixel by coverage a: half coverage of red 0x2E (46) over 246 gives
    // 146.
    auto blend = [&](int x, int y, unsigned rgb, double a) {
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        uint8_t* p = &rgba[((size_t)y * w + x) * 4];
        const uint8_t c[3] = {(uint8_t)(rgb >> 16), (uint8_t)(rgb >> 8), (uint8_t)rgb};
        for (int k = 0; k < 3; ++k) p[k] = (uint8_t)(p[k] * (1 - a) + c[k] * a);
        p[3] = 255;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[((size_t)y * w + x) * 4];
            uint8_t g = (uint8_t)(246 - y / 12);
            p[0] = p[1] = g;
            p[2] = (uint8_t)std::min(255, g + 4);
            p[3] = 255;
        }
    // Anti-aliased shapes by coverage of 4x4 samples.
    auto fill = [&](auto inside, unsigned rgb) {
        // Each shape is tested against the full picture and painted over what is there, so the
        // calls below must run from back to front, from the shadow to the wheels.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int hits = 0;
                // Samples sit at 1/8, 3/8, 5/8 and 7/8 of the pixel in both directions; 4 hits of
                // 16 paint the colour at a quarter strength.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + dx + (sx + 0.5) / 4, y + dy + (sy + 0.5) / 4);
                blend(x, y, rgb, hits / 16.0);
            }
    };
    auto roundRect = [](double l, double t, double r, double b, double rad) {
        return [=](double x, double y) {
            if (x < l || x > r || y < t || y > b) return false;
            // The point is pulled into the rectangle shrunk by the radius, and its distance to
            // that spot is measured. For the body, corner (40, 92) goes to (56, 108): 512 > 256,
            // so it is outside. The radius must not exceed half of either side.
            double cx = std::min(std::max(x, l + rad), r - rad), cy = std::min(std::max(y, t + rad), b - rad);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad;
        };
    };
    auto ellipse = [](double cx, double cy, double rx, double ry) {
        return [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; };
    };
    fill(ellipse(160, 150, 130, 8), 0xC8C8CC);                // shadow
    fill(roundRect(40, 92, 282, 138, 16), colour);             // body
    // The sides lean inward going up: x runs from 92 to 232 at y = 96 and from 126.2 to 209.2 at y
    // = 58. The base reaches 4 units into the body, so no gap shows.
    fill([&](double x, double y) {                             // cabin
        return y >= 58 && y <= 96 && x >= 92 + (96 - y) * 0.9 && x <= 232 - (96 - y) * 0.6;
    }, colour);
    // The last condition leaves a strip 6 units wide in the car's colour as the pillar between the
    // two windows.
    fill([&](double x, double y) {                             // windows
        return y >= 64 && y <= 92 && x >= 104 + (92 - y) * 0.9 && x <= 222 - (92 - y) * 0.6 &&
               std::fabs(x - 162) > 3;
    }, 0xCFE3F2);
    fill(roundRect(44, 108, 62, 116, 3), 0xF5D76E);            // lamps
    fill(roundRect(266, 108, 280, 116, 3), 0xE06666);
    for (double cx : {94.0, 232.0}) {
        fill(ellipse(cx, 138, 22, 22), 0x2B2B2E);
        fill(ellipse(cx, 138, 10, 10), 0xB9BCC2);
    }

    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so
    // failures in the calls below also end in this clean-up. png and info do not change after it,
    // so their values hold after the jump.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &rgba[(size_t)y * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: make-demo-content DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // This also makes DIR itself. WriteCarPicture makes no folders, so images must exist before
    // the loop.
    if (!MakeDirs(dir + "/images")) {
        fprintf(stderr, "cannot create %s\n", dir.c_str());
        return 1;
    }
    // Three JSON pieces grow side by side and meet through the id: latest maps "VELMOR/V22" to id
    // 101, and updates maps 101 to its map and firmware folders.
    std::string models = "[", latest = "{", updates = "{";
    int updateId = 100;
    for (size_t c = 0; c < kCars.size(); ++c) {
        const CarType& car = kCars[c];
        std::string subs = "[";
        for (size_t s = 0; s < car.submodels.size(); ++s) {
            const Submodel& sm = car.submodels[s];
            std::string folder = std::string(car.code) + "_" + sm.code;
            std::string picture = "images/" + folder + ".png";
            std::string id = std::to_string(++updateId);
            std::string root = dir + "/updates/" + id;
            // The chain stops at the first failure, and its order matters: WriteText needs the KOR
            // folder that the roads.dat call has made. The data files come to 6.5 MiB per
            // submodel.
            bool ok = WriteCarPicture(dir + "/" + picture, sm.colour) &&
                      WriteDataFile(root + "/map/NAVI/VANTREL/DATA/KOR/roads.dat", 3u << 20) &&
                      WriteDataFile(root + "/map/NAVI/VANTREL/DATA/KOR/poi.dat", 1u << 20) &&
                      WriteText(root + "/map/NAVI/VANTREL/DATA/KOR/map_version.set",
                                "{\"map_data_version\":\"24.2\"}") &&
                      WriteDataFile(root + "/firmware/swupdate/headunit.img", 2u << 20) &&
                      WriteDataFile(root + "/firmware/swupdate/apps/navi.apk", 512u << 10);
            if (!ok) {
                fprintf(stderr, "cannot write the files of %s\n", folder.c_str());
                return 1;
            }
            subs += std::string(s ? "," : "") + "\n      {\"submodel\": " + Quote(sm.code) + ", \"name\": " +
                    Quote(sm.name) + ", \"year\": " + Quote(sm.year) + ", \"description\": " + Quote(folder) +
                    ", \"generation\": " + std::to_string(sm.generation) + ", \"image_url\": " +
                    Quote("{base}/content/" + picture) + "}";
            // A size above 1 means an entry already follows the opening brace. The index s would
            // not do for the comma, since it starts at 0 again with each car.
            latest += std::string(latest.size() > 1 ? "," : "") + "\n    " +
                      Quote(std::string(car.code) + "/" + sm.code) + ": {\"id\": " + Quote(id) +
                      ", \"firmware\": " + Quote(std::string(car.code) + "." + sm.code + ".2.4.1") +
                      ", \"map\": \"24.2\", \"app\": \"2.4\", \"model\": " + Quote(car.code) +
                      ", \"submodel\": " + Quote(sm.code) + ", \"description\": " + Quote(folder) +
                      ", \"issue_date\": \"2026-11-30\", \"notice_url\": \"{base}/content/notice.html\"" +
                      ", \"status\": \"release\"}";
            // These paths leave DIR out, unlike root, so they count from the folder that holds the
            // manifest.
            updates += std::string(updates.size() > 1 ? "," : "") + "\n    " + Quote(id) +
                       ": {\"map\": " + Quote("updates/" + id + "/map") + ", \"firmware\": " +
                       Quote("updates/" + id + "/firmware") + "}";
        }
        subs += "]";
        models += std::string(c ? "," : "") + "\n    {\"model\": " + Quote(car.code) + ", \"name\": " +
                  Quote(car.name) + ", \"submodels\": " + subs + "}";
    }
    models += "]";
    latest += "}";
    updates += "}";
    std::string manifest = "{\n  \"models\": " + models + ",\n  \"latest\": " + latest + ",\n  \"updates\": " +
                           updates + ",\n  \"downloader\": {\"id\": 1, \"major_version\": 0, \"download_url\": " +
                           "\"{base}/content/patch.exe\"}\n}\n";
    // The program's web page of the final screen, which the server answers for "/program".
    const std::string programPage =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tollivane Dunmere</title></head>\n"
        "<body><h1>Tollivane Dunmere</h1>\n<p>The program's web page of the demo, served by its update server "
        "from web/program.html of the demo content.</p></body></html>\n";
    // Runs after the loop has written the content, so a failure there leaves no new manifest.
    // MakeDirs has to come before the page in web.
    if (!WriteText(dir + "/manifest.json", manifest) ||
        !WriteText(dir + "/notice.html", "<html><body><h1>업데이트 안내</h1></body></html>\n") ||
        !MakeDirs(dir + "/web") || !WriteText(dir + "/web/program.html", programPage)) {
        fprintf(stderr, "cannot write the manifest\n");
        return 1;
    }
    printf("demo content in %s\n", dir.c_str());
    return 0;
}
