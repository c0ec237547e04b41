/*
 * Holds the web view backend in use and decides which addresses may be loaded.
 */
#include "platform/ui/web_view.h"

#include <atomic>
#include <cstring>

namespace plat::ui {

namespace {

std::atomic<WebViews*> g_webViews{nullptr};

// Whether `url` starts with `scheme` followed by "://", in any case.
bool HasScheme(const char* url, const char* scheme) {
    const size_t n = std::strlen(scheme);
    // A shorter url stops at its ending zero, which matches no scheme letter. Only url is lowered,
    // so scheme must be lower case.
    for (size_t i = 0; i < n; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return std::strncmp(url + n, "://", 3) == 0;
}

}  // namespace

bool IsWebAddressAllowed(const char* url) {
    if (!url) return false;
    const char* rest;
    if (HasScheme(url, "http"))
        rest = url + 7;
    else if (HasScheme(url, "https"))
        rest = url + 8;
    else
        return false;
    if (*rest == 0 || *rest == '/' || *rest == '?' || *rest == '#') return false;
    for (const char* p = url; *p; ++p) {
        // Unsigned, so that bytes from 0x80 up don't turn negative and get refused as control
        // characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

void SetWebViews(WebViews* views) { g_webViews.store(views); }
WebViews* GetWebViews() { return g_webViews.load(); }

}  // namespace plat::ui
