#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/signature.h"
#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SignatureTest, OnlyAnIntactPackageSignedWithTheKeyPasses) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    tdtest::SigningKey good, other;
    good.writePublic(dir.sub("update-signing.pem"));
    std::string payload = "#!/bin/sh\necho hello\n" + std::string(100000, 'p');
    std::string pkg = good.package(payload);

    std::string flipped = pkg;
    flipped[10] ^= 1;
    struct {
        const char* name;
        std::string bytes;
        const char* key;
        int result;
    } cases[] = {
        {"good", pkg, "E:\\update-signing.pem", plat::kSignatureOk},
        {"flipped byte", flipped, "E:\\update-signing.pem", plat::kSignatureBad},
        {"no trailer", payload, "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"truncated", pkg.substr(0, pkg.size() - 3), "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"tiny", "abc", "E:\\update-signing.pem", plat::kSignatureNoTrailer},
        {"wrong key", other.package(payload), "E:\\update-signing.pem", plat::kSignatureBad},
        {"no key file", pkg, "E:\\missing.pem", plat::kSignatureNoKey},
        {"key file not a key", pkg, "E:\\package.bin", plat::kSignatureNoKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tdtest::WriteHostFile(dir.sub("package.bin"), c.bytes);
        plat::File f;
        ASSERT_TRUE(f.open("E:\\package.bin", plat::kAccessRead, plat::kOpenExisting));
        uint64_t payloadSize = 0;
        EXPECT_EQ(plat::VerifyPackageSignature(f, c.key, &payloadSize), c.result);
        if (c.result == plat::kSignatureOk) {
            EXPECT_EQ(payloadSize, payload.size());
        }
    }
}

}  // namespace
