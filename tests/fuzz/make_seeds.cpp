// Writes the fuzz seeds: small pictures of every layout the decoders take, bundles
// packed by the bundle writer, list files of the list writers, device fields,
// zip archives of minizip's writer, JSON texts and settings hives. Usage: fuzz_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "skin/uib_bundle.h"
#include "skin/uib_writer.h"
#include "tests/skin/image_samples.h"
#include "tests/support/zip_builder.h"
#include "transfer/legacy_records.h"

namespace {

// Data may still be buffered after fwrite, so a failed close counts as a failed write. The close
// stands first in the condition so that it also runs after a short write.
bool Write(const std::string& path, const samples::Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Fields not set here stay zero, and a path too long for its array is cut but still terminated.
// The fixed time, low word first, keeps the seed the same from run to run.
FILE_LIST_ITEM ListItem(const char* path, uint64_t size) {
    FILE_LIST_ITEM item{};
    std::snprintf(item.path, sizeof item.path, "%s", path);
    std::snprintf(item.localPath, sizeof item.localPath, "%s", path);
    item.size = size;
    item.writeTime = FILETIME{1234, 30000000};
    return item;
}

SCAN_FILE_ITEM ScanItem(const char* path, DWORD size) {
    SCAN_FILE_ITEM item{};
    std::snprintf(item.path, sizeof item.path, "%s", path);
    item.size = size;
    return item;
}

// Expects the subfolders to exist already. A failed step does not stop the later ones; the result
// is true only if all of them worked.
bool WriteListSeeds(const std::string& root) {
    bool ok = WriteTblFile((root + "/tbl/two.tbl").c_str(), "/ROOT", {ListItem("/NAVI/a.bin", 5), ListItem("/DATA/b", 7)});
    // The comparison turns the result into a plain 0 or 1 before the bitwise and; a nonzero value
    // such as 2 would otherwise clear ok.
    ok &= WriteTblFile((root + "/tbl/empty.tbl").c_str(), "", {}) != 0;
    // The paths are in ascending order and two share the prefix "/B/", so a walk through one group
    // has a second record to step to.
    ok &= WriteExtFile((root + "/ext/sorted.ext").c_str(), "/ROOT",
                       {ScanItem("/A/1", 1), ScanItem("/B/1", 2), ScanItem("/B/2", 3), ScanItem("/C", 4)}) != 0;
    FILE_ATTRIBUTE_DATA attributes{};
    attributes.sizeLow = 5;
    attributes.lastWriteTime = FILETIME{1, 2};
    // The names include one with a backslash and a comma suffix, and an empty one.
    const std::string etc = BuildEtcListFile("/srv // server", "NAVI", {{"a\\b.bin,1", attributes}, {"", attributes},
                                                                       {"c.bin", attributes}});
    ok &= Write(root + "/etc/set.lst", samples::Bytes(etc.begin(), etc.end()));
    // Seven line ends separate eight texts, the number of fields the device target passes on.
    const std::string device = "My car\nP21050\nT3,5,T7\nST1\n/d1\n/d2\n20240131\n1200";
    ok &= Write(root + "/device/p21050.txt", samples::Bytes(device.begin(), device.end()));
    tdtest::ZipEntry folder, file, other;
    // The folder entry comes before the file inside it. That file is called a.txt because the zip
    // target searches for this name and for the extension "txt".
    folder.name = "maps/";
    folder.folderAttribute = true;
    file.name = "maps/a.txt";
    file.data = "hello, card";
    other.name = "b.bin";
    other.data = std::string(300, 'x');
    ok &= tdtest::WriteZip(root + "/zip/three.zip", {folder, file, other});
    return ok;
}

}  // namespace

// Returns 2 for wrong arguments, 1 if any seed could not be written and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    // The empty name comes first so that the root exists before its subfolders; the root's own
    // parent must already be there. The mkdir results are ignored, so a second run into the same
    // folder works, and a folder that could not be made shows up as failed writes.
    for (const char* sub : {"", "/png", "/jpeg", "/bmp", "/uib", "/tbl", "/ext", "/etc", "/device", "/zip", "/json", "/json_list", "/hive"})
        mkdir((root + sub).c_str(), 0755);
    bool ok = true;
    // The first two arguments are the PNG colour type and the bit depth: type 2 is RGB, 6 RGBA, 0
    // grey, 4 grey with alpha and 3 palette.
    ok &= Write(root + "/png/rgb.png", samples::Png(2, 8, 5, 3));
    ok &= Write(root + "/png/rgba.png", samples::Png(6, 8, 4, 4));
    // Seven pixels of 2 bits take 14 bits, so each row ends in a partly used byte.
    ok &= Write(root + "/png/grey2.png", samples::Png(0, 2, 7, 2));
    ok &= Write(root + "/png/greyalpha.png", samples::Png(4, 8, 3, 3));
    ok &= Write(root + "/png/palette_trns.png", samples::Png(3, 4, 6, 3, false, true));
    ok &= Write(root + "/png/rgb16_interlaced.png", samples::Png(2, 16, 9, 9, true));
    // Chunks whose length fields claim far more than the file holds, and a good
    // picture with an empty ancillary chunk.
    for (const char* type : {"tEXt", "PLTE", "zTXt", "iCCP"})
        ok &= Write(root + "/png/huge_" + type + ".png", samples::PngWithHugeChunk(type));
    ok &= Write(root + "/png/empty_text.png", samples::PngWithChunk(samples::Png(2, 8, 3, 2), "tEXt", {}));
    ok &= Write(root + "/jpeg/baseline.jpg", samples::Jpeg(16, 8));
    // Neither 9 nor 17 is a multiple of 8, so the blocks at the right and bottom edges are only
    // partly covered by the picture.
    ok &= Write(root + "/jpeg/progressive.jpg", samples::Jpeg(9, 17, false, true));
    ok &= Write(root + "/jpeg/grey.jpg", samples::Jpeg(8, 8, true));
    // BMP rows are padded to 4 bytes, and a width of 5 needs that at most depths: 24 bits give 15
    // bytes, stored as 16.
    for (int bits : {1, 4, 8, 16, 24, 32}) ok &= Write(root + "/bmp/" + std::to_string(bits) + ".bmp", samples::Bmp(5, 3, bits));

    const samples::Bytes png = samples::Png(6, 8, 4, 3), bmp = samples::Bmp(3, 2, 8), jpg = samples::Jpeg(8, 8);
    // The same four entries are packed twice, with and without names, so look-up by name meets
    // both kinds of bundle.
    for (bool names : {true, false}) {
        UibWriter w(names);
        w.Add("e001", UIB_ENTRY_PNG, png.data(), png.size());
        w.Add("e002", UIB_ENTRY_BMP, bmp.data(), bmp.size());
        w.Add("e003", UIB_ENTRY_JPEG, jpg.data(), jpg.size());
        const uint8_t raw[3] = {1, 2, 3};
        w.Add("e004", UIB_ENTRY_RAW, raw, sizeof(raw));
        ok &= Write(root + (names ? "/uib/named.uib" : "/uib/plain.uib"), w.Build());
    }
    ok &= WriteListSeeds(root);
    // JSON: a file list entry, answers nested past every bound and masses of values.
    auto text = [](const std::string& t) { return samples::Bytes(t.begin(), t.end()); };
    // The size 6000000000 does not fit 32 bits, and the crc appears once as text and once as a
    // number.
    ok &= Write(root + "/json/list.json",
                text("{\"files\":[{\"path\":\"/NAVI/a.bin\",\"modified_date\":1609459200,\"size\":6000000000,"
                     "\"crc\":\"3000000000\"},{\"path\":\"/b\",\"modified_date\":1,\"size\":1,\"crc\":1}]}"));
    // The brackets balance, so the depth of 1001 is the only thing a reader could refuse.
    ok &= Write(root + "/json/deep_array.json", text(std::string(1001, '[') + std::string(1001, ']')));
    ok &= Write(root + "/json/deep_object.json", text([] {
                    std::string t;
                    for (int i = 0; i < 1001; ++i) t += "{\"a\":";
                    return t + "1" + std::string(1001, '}');
                }()));
    // Flat but long: 20001 zeros in one array test the number of values, not the depth.
    ok &= Write(root + "/json/many.json", text([] {
                    std::string t = "[0";
                    for (int i = 0; i < 20000; ++i) t += ",0";
                    return t + "]";
                }()));
    // File lists read element by element: entries, other members around the list,
    // a list that is no array, a name twice.
    ok &= Write(root + "/json_list/list.json",
                text("\xEF\xBB\xBF{\"id\": [1, {\"a\": \"]\"}], \"files\": [{\"path\": \"/NAVI/a.bin\", "
                     "\"modified_date\": 1609459200, \"size\": 1, \"crc\": \"3000000000\"}, [], \"x\\\"]\", 1.5e3, "
                     "null], \"more\": {}}"));
    // The JSON is valid but "files" is an object, so the element walk has to report a count of -1
    // and deliver nothing.
    ok &= Write(root + "/json_list/not_array.json", text("{\"files\": {\"path\": \"/a\"}}"));
    ok &= Write(root + "/json_list/twice.json", text("{\"files\": [], \"files\": [1]}"));
    // Two layers of escaping: four backslashes here are two in the JSON text and one in the key
    // name.
    ok &= Write(root + "/json/settings.json",
                text("{\"Software\\\\TollivaneDunmere\": {\"SSL\": {\"sz\": \"0\"}, \"n\": {\"dword\": 1}}}"));
    // Hives: every kind of value, a key and its parents, names that differ in case.
    ok &= Write(root + "/hive/HKCU.json",
                text("{\"Software\\\\TollivaneDunmere\\\\Updater\\\\reserved\": {\"UPDATE_SERVER_URL\": {\"sz\": "
                     "\"127.0.0.1:8080\"}, \"IS_DW_MAP\": {\"dword\": 1}, \"Blob\": {\"binary\": \"00ff\"}},"
                     " \"Software\": {}, \"software\\\\other\": {\"a\": {\"sz\": \"\"}}}"));
    // The two value names differ only in case, which registry names do not distinguish.
    ok &= Write(root + "/hive/twins.json", text("{\"K\": {\"a\": {\"sz\": \"a\"}, \"A\": {\"sz\": \"b\"}}}"));
    if (!ok) std::fprintf(stderr, "fuzz_seeds: could not write into %s\n", root.c_str());
    return ok ? 0 : 1;
}
