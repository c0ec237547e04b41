/*
 * Checks the Ed25519 signature of a package and reports its payload length and identity. Both
 * entry points load the public key first, refuse a file no longer than the trailer and hand mapped
 * bytes to one shared check; one maps the file itself, the other a copy taken beforehand. The
 * caller's payload size and identity are written only after the signature has verified.
 */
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
const char kTrailerForm[8] = {'T', 'D', 'S', 'I', 'G', 'v', '2', '\0'};
constexpr uint64_t kSignatureBytes = 64;

// The caller owns the key it gets and must free it. A null path, a file that does not open, bad
// PEM and a key of another type all end as nullptr, which the callers report as kSignatureNoKey.
EVP_PKEY* LoadPublicKey(const char* path) {
    FILE* f = path ? OpenStream(path, "rb") : nullptr;
    if (!f) return nullptr;
    EVP_PKEY* key = PEM_read_PUBKEY(f, nullptr, nullptr, nullptr);
    fclose(f);
    // The verify call takes its algorithm from the key, so another key type let through here would
    // choose another scheme.
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key;
}

// The name field: a name, then nothing but NULs.
bool ReadName(const uint8_t* field, PackageIdentity* identity) {
    // "abc" followed by 29 NULs passes; "abc", a NUL and then "x" fails, so two different fields
    // never read as the same C string.
    const void* end = memchr(field, 0, kPackageNameBytes);
    if (!end) return false;
    for (const uint8_t* p = static_cast<const uint8_t*>(end); p < field + kPackageNameBytes; ++p) {
        if (*p) return false;
    }
    memcpy(identity->name, field, kPackageNameBytes);
    return true;
}

// The check of a package's bytes: the trailer's form and name field, then the
// signature over everything in front of it.
int VerifyBytes(EVP_PKEY* key, const uint8_t* base, uint64_t size, uint64_t* payloadSize, PackageIdentity* identity) {
    // Needs size above kSignatureTrailerSize, which both callers check, or the subtraction wraps.
    // In a file of 1108 bytes the payload is 1000, the name starts at 1000, the version at 1032,
    // the form at 1036 and the signature at 1044.
    const uint64_t payload = size - kSignatureTrailerSize;
    const uint8_t* name = base + payload;
    const uint8_t* version = name + kPackageNameBytes;
    const uint8_t* form = version + 4;
    const uint8_t* signature = form + sizeof kTrailerForm;
    PackageIdentity found;
    if (memcmp(form, kTrailerForm, sizeof kTrailerForm) != 0 || !ReadName(name, &found)) return kSignatureNoTrailer;
    // Put together byte by byte, so neither the host's byte order nor alignment matters: 01 02 00
    // 00 gives 513.
    found.version = (uint32_t)version[0] | (uint32_t)version[1] << 8 | (uint32_t)version[2] << 16 |
                    (uint32_t)version[3] << 24;
    int result = kSignatureBad;
    if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
        // Ed25519 hashes internally and needs the whole message at once, hence no digest and a
        // single call. Only 1 is a match; 0 and negative results both leave kSignatureBad.
        if (EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(ctx, signature, kSignatureBytes, base, (size_t)(size - kSignatureBytes)) == 1)
            result = kSignatureOk;
        EVP_MD_CTX_free(ctx);
    }
    if (result == kSignatureOk) {
        if (payloadSize) *payloadSize = payload;
        if (identity) *identity = found;
    }
    return result;
}

}  // namespace

int VerifyPackageSignature(File& file, const char* publicKeyPath, uint64_t* payloadSize, PackageIdentity* identity) {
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
    int result = VerifyBytes(key, base, (uint64_t)size, payloadSize, identity);
    UnmapFile(const_cast<uint8_t*>(base), (uint64_t)size);
    EVP_PKEY_free(key);
    return result;
}

int VerifyPackageCopy(const File& file, const char* publicKeyPath, SealedCopy* copy, PackageIdentity* identity) {
    // Closed before anything can fail, so that even the early return for a missing key leaves no
    // earlier contents behind.
    copy->close();
    EVP_PKEY* key = LoadPublicKey(publicKeyPath);
    if (!key) return kSignatureNoKey;
    int64_t size = file.size();
    // Stands for a negative size, a failed copy and a failed mapping alike.
    int result = kSignatureReadError;
    if (size >= 0 && (uint64_t)size <= kSignatureTrailerSize) {
        result = kSignatureNoTrailer;
    } else if (size >= 0 && copy->copyFrom(file, (uint64_t)size)) {
        // Checked in the copy, whose bytes can no longer change.
        uint64_t payload = 0;
        if (const uint8_t* base = copy->map()) {
            result = VerifyBytes(key, base, copy->size(), &payload, identity);
            UnmapFile(const_cast<uint8_t*>(base), copy->size());
        }
        // The trailer has to stay in the copy until the check is over, as the signature covers
        // part of it; only then is the payload length passed to finish.
        if (result == kSignatureOk && !copy->finish(payload)) result = kSignatureReadError;
    }
    EVP_PKEY_free(key);
    if (result != kSignatureOk) copy->close();
    return result;
}

}  // namespace plat
