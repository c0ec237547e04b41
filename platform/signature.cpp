#include "platform/signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/mapping.h"

namespace plat {

namespace {
const char kTrailerMagic[8] = {'T', 'D', 'S', 'I', 'G', 'v', '1', '\0'};

EVP_PKEY* LoadPublicKey(const char* path) {
    FILE* f = path ? OpenStream(path, "rb") : nullptr;
    if (!f) return nullptr;
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    fclose(f);
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}
}  // namespace

int VerifyPackageSignature(File& file, const char* publicKeyPath, uint64_t* payloadSize) {
    EVP_PKEY* key = LoadPublicKey(publicKeyPath);
    if (!key) return kSignatureNoKey;
    int64_t size = file.size();
    if (size < 0) {
        EVP_PKEY_free(key);
        return kSignatureReadError;
    }
    if ((uint64_t)size <= kSignatureTrailerSize) {
        EVP_PKEY_free(key);
        return kSignatureNoTrailer;
    }
    const uint8_t* base = static_cast<const uint8_t*>(MapFile(file, false, (uint64_t)size));
    if (!base) {
        EVP_PKEY_free(key);
        return kSignatureReadError;
    }
    const uint64_t payload = (uint64_t)size - kSignatureTrailerSize;
    int result = kSignatureBad;
    if (memcmp(base + payload + 64, kTrailerMagic, sizeof kTrailerMagic) != 0) {
        result = kSignatureNoTrailer;
    } else if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
        if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, base + payload, 64, base, (size_t)payload) == 1)
            result = kSignatureOk;
        EVP_MD_CTX_free(ctx);
    }
    UnmapFile(const_cast<uint8_t*>(base), (uint64_t)size);
    EVP_PKEY_free(key);
    if (result == kSignatureOk && payloadSize) *payloadSize = payload;
    return result;
}

}  // namespace plat
