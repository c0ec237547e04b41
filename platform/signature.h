#pragma once
// Signed packages: the payload, then a 64-byte Ed25519 signature of the payload, then
// the 8 bytes "TDSIGv1" and a NUL. The public key is a PEM file installed beside the
// program.
#include <cstdint>

namespace plat {

class File;
class SealedCopy;

enum SignatureResult {
    kSignatureOk = 0,
    kSignatureNoKey = -1,       // the key file is missing or not an Ed25519 public key
    kSignatureNoTrailer = -2,   // the file is too short or lacks the trailer
    kSignatureBad = -3,         // the signature does not match the payload
    kSignatureReadError = -4,
};

constexpr uint64_t kSignatureTrailerSize = 64 + 8;

// Checks the open file against the key; on success *payloadSize is the length of the
// payload in front of the trailer.
int VerifyPackageSignature(File& file, const char* publicKeyPath, uint64_t* payloadSize);
// Reads the package once into *copy and checks that copy, never the file again: on
// kSignatureOk *copy holds exactly the checked payload, sealed for good, so that a
// rewrite of the file from now on (or while it was read) never reaches what is run
// from the copy. On any other result *copy is closed.
int VerifyPackageCopy(const File& file, const char* publicKeyPath, SealedCopy* copy);

}  // namespace plat
