/*
 * Holds one shared picture record; freeing it resets pointer and sizes together.
 */
#include "skin/image_copy_buffer.h"

#include "base/memory.h"

namespace {
IMAGE_COPY_BUFFER g_buffer{};
}

IMAGE_COPY_BUFFER& GetImageCopyBuffer() { return g_buffer; }

void FreeImageCopyBuffer() {
    MemFree(g_buffer.pixels);
    g_buffer = IMAGE_COPY_BUFFER{};
}
