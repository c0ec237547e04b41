#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/files.h"
#include "platform/signature.h"
#include "tests/support/temp_dir.h"

namespace {

struct KeyPair {
    EVP_PKEY* key = nullptr;
    KeyPair() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~KeyPair() { EVP_PKEY_free(key); }
    void writePublic(const std::string& path) const {
        FILE* f = fopen(path.c_str(), "wb");
        PEM_write_PUBKEY(f, key);
        fclose(f);
    }
    std::string sign(const std::string& payload) const {
        unsigned char sig[64];
        size_t n = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, sig, &n, (const unsigned char*)payload.data(), payload.size());
        EVP_MD_CTX_free(ctx);
        return std::string((char*)sig, n);
    }
};

std::string Package(const KeyPair& k, const std::string& payload) {
    return payload + k.sign(payload) + std::string("TDSIGv1\0", 8);
}

TEST(SignatureTest, OnlyAnIntactPackageSignedWithTheKeyPasses) {
    tdtest::TempDir dir;
    tdtest::VolumeTable table;
    table.set("E: type=fixed root=" + dir.path() + "\n");
    KeyPair good, other;
    good.writePublic(dir.sub("update-signing.pem"));
    std::string payload = "#!/bin/sh\necho hello\n" + std::string(100000, 'p');
    std::string pkg = Package(good, payload);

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
        {"wrong key", Package(other, payload), "E:\\update-signing.pem", plat::kSignatureBad},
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
