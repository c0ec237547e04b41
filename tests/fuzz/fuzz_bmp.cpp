// BMP bytes from anywhere, with and without the red/blue swap: decoded, drawn, freed.
#include "skin/image_decode.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int swap = 0; swap < 2; ++swap) {
        XIMAGE image;
        if (DecodeBmpFileMemory(data, size, &image, swap)) DrawDecoded(&image);
        FreeDecodedImage(&image);
    }
    return 0;
}
