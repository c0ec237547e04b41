/*
 * Fills a buffer with getrandom, calling it again after a short read or a signal until no byte is
 * missing.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace plat {

bool SecureRandom(void* buffer, size_t n) {
    char* p = static_cast<char*>(buffer);
    while (n > 0) {
        ssize_t r = getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += r;
        n -= (size_t)r;
    }
    return true;
}

}  // namespace plat
