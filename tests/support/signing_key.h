#pragma once
// An Ed25519 key pair made at test time, and packages signed with it in the form the
// updater checks: payload, the program's name in 32 bytes, its version (4 bytes,
// little-endian), "TDSIGv2" and a NUL, then the 64-byte signature of all of that.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace tdtest {

class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // The public key as a PEM file at a host path.
    void writePublic(const std::string& hostPath) const {
        FILE* f = fopen(hostPath.c_str(), "wb");
        PEM_write_PUBKEY(f, key_);
        fclose(f);
    }
    std::string sign(const std::string& payload) const {
        unsigned char sig[64];
        size_t n = sizeof sig;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, sig, &n, (const unsigned char*)payload.data(), payload.size());
        EVP_MD_CTX_free(ctx);
        return std::string((char*)sig, n);
    }
    // A package of the program `name` at `version`.
    std::string package(const std::string& payload, uint32_t version, const std::string& name = "TollivaneDunmere") const {
        std::string nameField = name;
        nameField.resize(32, '\0');
        std::string signedPart = payload + nameField;
        for (int i = 0; i < 4; ++i) signedPart += (char)(version >> (8 * i));
        signedPart += std::string("TDSIGv2\0", 8);
        return signedPart + sign(signedPart);
    }

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tdtest
