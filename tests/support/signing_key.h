#pragma once
// An Ed25519 key pair made at test time, and packages signed with it in the form the
// updater checks: payload, 64-byte signature, "TDSIGv1" and a NUL.
#include <openssl/evp.h>
#include <openssl/pem.h>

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
    std::string package(const std::string& payload) const {
        return payload + sign(payload) + std::string("TDSIGv1\0", 8);
    }

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tdtest
