#include "platform/signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/mapping.h"
#include "platform/sealed_copy.h"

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

namespace {

// The check of a package's bytes: the trailer at the end, then the signature over the
// payload before it.
int VerifyBytes(EVP_PKEY* key, const uint8_t* base, uint64_t size, uint64_t* payloadSize) {
    const uint64_t payload = size - kSignatureTrailerSize;
    if (memcmp(base + payload + 64, kTrailerMagic, sizeof kTrailerMagic) != 0) return kSignatureNoTrailer;
    int result = kSignatureBad;
    if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
        if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, base + payload, 64, base, (size_t)payload) == 1)
            result = kSignatureOk;
        EVP_MD_CTX_free(ctx);
    }
    if (result == kSignatureOk && payloadSize) *payloadSize = payload;
    return result;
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
    int result = VerifyBytes(key, base, (uint64_t)size, payloadSize);
    UnmapFile(const_cast<uint8_t*>(base), (uint64_t)size);
    EVP_PKEY_free(key);
    return result;
}

int VerifyPackageCopy(const File& file, const char* publicKeyPath, SealedCopy* copy) {
    copy->close();
    EVP_PKEY* key = LoadPublicKey(publicKeyPath);
    if (!key) return kSignatureNoKey;
    int64_t size = file.size();
    int result = kSignatureReadError;
    if (size >= 0 && (uint64_t)size <= kSignatureTrailerSize) {
        result = kSignatureNoTrailer;
    } else if (size >= 0 && copy->copyFrom(file, (uint64_t)size)) {
        // Checked in the copy, whose bytes can no longer change.
        uint64_t payload = 0;
        if (const uint8_t* base = copy->map()) {
            result = VerifyBytes(key, base, copy->size(), &payload);
            UnmapFile(const_cast<uint8_t*>(base), copy->size());
        }
        if (result == kSignatureOk && !copy->finish(payload)) result = kSignatureReadError;
    }
    EVP_PKEY_free(key);
    if (result != kSignatureOk) copy->close();
    return result;
}

}  // namespace plat
