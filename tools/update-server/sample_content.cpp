/*
 * Builds a small, repeatable content folder and can start an UpdateServer on it.
 * WriteSampleContent writes the manifest, then the files of kFiles with bytes from SampleBytes,
 * then the picture, notice and package, and lists the update's paths in the caller's
 * SampleContent. StartSampleServer runs it first, because the server loads the manifest when it
 * starts. The ids and folders in kManifest, the paths the writer builds and the defaults of
 * SampleContent have to agree.
 */
#include "tools/update-server/sample_content.h"

#include <filesystem>
#include <fstream>

namespace upd {

namespace {

struct SampleFile {
    const char* type;  // "map" or "firmware"
    const char* path;
    size_t size;
};

// Each path starts with a slash, as it is appended straight after the type: "/updates/101/" +
// "map" + "/DATA/poi.bin". The zero-sized entry gives the update an empty file.
const SampleFile kFiles[] = {
    {"map", "/NAVI/VANTREL/DATA/KOR/map_version.set", 40},
    {"map", "/NAVI/VANTREL/DATA/KOR/roads.bin", 70000},
    {"map", "/DATA/poi.bin", 5000},
    {"firmware", "/swupdate/app.bin", 30000},
    {"firmware", "/swupdate/empty.bin", 0},
};

// The {base} marks are written to disk as they stand. "latest" is keyed by model and submodel
// joined with a slash, and its id leads to the folders under "updates".
const char kManifest[] = R"({
  "models": [
    {"model": "CT01", "name": "테스트 차량", "submodels": [
      {"submodel": "M01", "name": "모델 하나", "year": "2022", "description": "CT01_M01",
       "generation": 1, "image_url": "{base}/content/images/ct01_m01.png"}
    ]}
  ],
  "latest": {
    "CT01/M01": {"id": "101", "firmware": "CT01.M01.1.0.0", "map": "22.1", "app": "1.0",
                 "model": "CT01", "submodel": "M01", "description": "CT01_M01",
                 "issue_date": "2022-01-01", "notice_url": "{base}/content/notice.html",
                 "status": "release"}
  },
  "updates": {
    "101": {"map": "updates/101/map", "firmware": "updates/101/firmware"}
  },
  "downloader": {"id": 3, "major_version": 1, "download_url": "{base}/content/patch.exe"}
}
)";

// A tiny valid PNG (1x1, grey).
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
                              0x00, 0x3A, 0x7E, 0x9B, 0x55, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9C, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81, 0x77, 0xCD, 0x72, 0xB6, 0x00,
                              0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

bool Write(const std::string& path, const std::string& bytes) {
    // An error in making the folders is left in `ec`: the file then fails to open, and the stream
    // turns false.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

}  // namespace

std::string SampleBytes(const std::string& path, size_t size) {
    // A simple generator seeded by the name: different files differ, runs agree.
    uint32_t x = 2166136261u;
    // The hash depends on the path alone, so a shorter size gives the first bytes of a longer one.
    for (unsigned char c : path) x = (x ^ c) * 16777619u;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = (char)(x & 0xFF);
    }
    return bytes;
}

int WriteSampleContent(const std::string& dir, SampleContent* info) {
    // Saved across the reset below, which empties the lists so that a reused `info` does not
    // gather paths twice.
    const std::string idType = info->idType;
    *info = SampleContent();
    info->idType = idType;
    std::string manifest = kManifest;
    // Goes in right after the opening brace, with its own comma, as the first member. The value is
    // not escaped for JSON.
    if (!idType.empty()) manifest.insert(manifest.find('{') + 1, "\n  \"id_type\": \"" + idType + "\",");
    bool ok = Write(dir + "/manifest.json", manifest);
    for (const SampleFile& f : kFiles) {
        // Seeded with the listed path, without the folder before it, so a test can work out the
        // expected bytes from a file list. After a failed write the later ones are skipped, but
        // the lists are still filled.
        ok = ok && Write(dir + "/updates/101/" + f.type + f.path, SampleBytes(f.path, f.size));
        (std::string(f.type) == "map" ? info->mapFiles : info->firmwareFiles).push_back(f.path);
    }
    ok = ok && Write(dir + "/images/ct01_m01.png", std::string((const char*)kPng, sizeof kPng));
    ok = ok && Write(dir + "/notice.html", "<html><body>notice</body></html>\n");
    ok = ok && Write(dir + "/patch.exe", SampleBytes("patch.exe", 4096));
    return ok ? 1 : 0;
}

}  // namespace upd

namespace upd {

std::unique_ptr<UpdateServer> StartSampleServer(const std::string& dir, SampleContent* info, ServerOptions options,
                                                std::string* error) {
    if (!WriteSampleContent(dir, info)) {
        if (error) *error = "cannot write the sample content into " + dir;
        return nullptr;
    }
    options.contentDir = dir;
    auto server = std::make_unique<UpdateServer>(options);
    if (!server->Start()) {
        // Copied out here because the server, and its error text with it, is gone on return.
        if (error) *error = server->error();
        return nullptr;
    }
    return server;
}

}  // namespace upd
