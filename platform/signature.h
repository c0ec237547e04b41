#pragma once
// Signed packages. A package says what it is, and the signature covers that as well
// as the payload, so that a package signed for one program and version is never
// taken for another:
//   payload
//   name       32 bytes: the program's name, then NULs (at least one)
//   version    4 bytes: the program's version number, unsigned, little-endian
//   form       8 bytes: "TDSIGv2" and a NUL
//   signature  64 bytes: Ed25519 over every byte before it (payload to form)
// The public key is a PEM file installed beside the program. Any other form (an
// earlier one signed the payload alone) has no trailer here.
#include <cstdint>

namespace plat {

class File;
class SealedCopy;

enum SignatureResult {
    kSignatureOk = 0,
    kSignatureNoKey = -1,       // the key file is missing or not an Ed25519 public key
    kSignatureNoTrailer = -2,   // the file is too short, lacks the trailer or its name field is bad
    kSignatureBad = -3,         // the signature does not match the package
    kSignatureReadError = -4,
};

constexpr uint64_t kPackageNameBytes = 32;
constexpr uint64_t kSignatureTrailerSize = kPackageNameBytes + 4 + 8 + 64;

// What a signed package says it is.
struct PackageIdentity {
    char name[kPackageNameBytes] = {};   // zero-terminated
    uint32_t version = 0;
};

// Checks the open file against the key; on success *payloadSize is the length of the
// payload in front of the trailer and *identity (when given) what the package is.
int VerifyPackageSignature(File& file, const char* publicKeyPath, uint64_t* payloadSize,
                           PackageIdentity* identity = nullptr);
// Reads the package once into *copy and checks that copy, never the file again: on
// kSignatureOk *copy holds exactly the checked payload, sealed for good, so that a
// rewrite of the file from now on (or while it was read) never reaches what is run
// from the copy, and *identity what the package is. On any other result *copy is
// closed.
int VerifyPackageCopy(const File& file, const char* publicKeyPath, SealedCopy* copy, PackageIdentity* identity);

}  // namespace plat
