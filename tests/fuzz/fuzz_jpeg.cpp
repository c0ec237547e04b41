// JPEG bytes from anywhere: decoded, drawn and freed.
#include "skin/image_decode.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XIMAGE image;
    if (DecodeJpegMemory(data, size, &image)) DrawDecoded(&image);
    FreeDecodedImage(&image);
    return 0;
}
