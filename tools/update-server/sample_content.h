#pragma once
// A small content folder for the update server: one car type with one model, an
// update with a few map and software files, a picture and a package.
#include <string>
#include <vector>

namespace upd {

struct SampleContent {
    std::string model = "CT01";
    std::string submodel = "M01";
    std::string updateId = "101";
    // The manifest's "id_type" switch ("string", "number"; "" for none). The caller's
    // choice is kept by WriteSampleContent; everything else is filled in.
    std::string idType;
    std::vector<std::string> mapFiles;       // paths as listed ("/NAVI/...")
    std::vector<std::string> firmwareFiles;
};

// Writes manifest.json and the files under `dir` (which must exist). The file
// bytes follow from their names, so two runs give the same content. 1 or 0.
int WriteSampleContent(const std::string& dir, SampleContent* info);
// The bytes WriteSampleContent puts into the file listed as `path` of `size` bytes.
std::string SampleBytes(const std::string& path, size_t size);

}  // namespace upd

#include <memory>

#include "tools/update-server/update_server.h"

namespace upd {

// Writes the sample content into `dir` and starts a server on it (plain HTTP unless
// the options name a certificate). Null when either step fails; *error says why.
std::unique_ptr<UpdateServer> StartSampleServer(const std::string& dir, SampleContent* info,
                                                ServerOptions options = ServerOptions(),
                                                std::string* error = nullptr);

}  // namespace upd
