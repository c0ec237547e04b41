/*
 * Builds a block of version strings in memory and looks single strings up in it. A caller asks for
 * the size, has the block copied into its own buffer, then queries that buffer by path. The first
 * two steps each build the block anew through BlockOf, which accepts only the file that
 * GetModuleFileName names. Tests can put other strings in place of the program's; g_mutex guards
 * that swap.
 */
#include "platform/version.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/paths.h"

#ifndef TD_VERSION_MAJOR
#error "the build defines TD_VERSION_MAJOR..TD_VERSION_TWEAK from the project version"
#endif

namespace plat {

namespace {

constexpr char kMagic[4] = {'T', 'D', 'V', 'B'};
constexpr DWORD kErrResourceTypeNotFound = 1813;
constexpr DWORD kErrInsufficientBuffer = 122;

static_assert(TD_VERSION_MAJOR >= 0 && TD_VERSION_MAJOR <= 9 && TD_VERSION_MINOR >= 0 && TD_VERSION_MINOR <= 9 &&
                  TD_VERSION_PATCH >= 0 && TD_VERSION_PATCH <= 9 && TD_VERSION_TWEAK >= 0 && TD_VERSION_TWEAK <= 9,
              "the version number is read digit by digit: each part of the project version is 0..9");

std::mutex g_mutex;
bool g_overridden = false;
std::vector<VersionString> g_override;

std::vector<VersionString> CurrentStrings() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The flag is kept apart from the list so that a test can set an empty list, which BlockOf
    // then reports as a missing resource. The copy returned is used without the lock.
    return g_overridden ? g_override : GetProgramVersionStrings();
}

// Magic, then "path\0value\0" pairs, then an empty path.
std::string BuildBlock(const std::vector<VersionString>& strings) {
    std::string block(kMagic, sizeof kMagic);
    for (const auto& s : strings) {
        char prefix[40];
        // Language 0x0412 with code page 1200 gives "\StringFileInfo\041204B0\", 25 characters,
        // well within the buffer.
        snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", s.language, s.codePage);
        block += prefix + s.name;
        block += '\0';
        block += s.value;
        block += '\0';
    }
    // VerQueryValue stops at this empty path. No real entry can be mistaken for it, since each
    // path starts with a backslash.
    block += '\0';
    return block;
}

// Compares device and inode, not text, so another spelling of the path or a link to the file still
// matches. A file that cannot be read by stat matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The block of the file at `path`, or false with the last error set.
bool BlockOf(const char* path, std::string* block) {
    std::string host, module, moduleHost;
    struct stat st;
    if (!path || !ToHostPath(path, &host) || stat(host.c_str(), &st) != 0) {
        SetLastError(kErrFileNotFound);
        return false;
    }
    std::vector<VersionString> strings = CurrentStrings();
    if (strings.empty() || !GetModuleFileName(&module) || !ToHostPath(module.c_str(), &moduleHost) ||
        !SameFile(host, moduleHost)) {
        SetLastError(kErrResourceTypeNotFound);
        return false;
    }
    *block = BuildBlock(strings);
    return true;
}

}  // namespace

WORD GetUserDefaultLangID() { return 0x0412; }

std::vector<VersionString> GetProgramVersionStrings() {
    char digits[8], dotted[16];
    snprintf(digits, sizeof digits, "%d%d%d%d", TD_VERSION_MAJOR, TD_VERSION_MINOR, TD_VERSION_PATCH,
             TD_VERSION_TWEAK);
    snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", TD_VERSION_MAJOR, TD_VERSION_MINOR, TD_VERSION_PATCH,
             TD_VERSION_TWEAK);
    WORD lang = GetUserDefaultLangID();
    return {
        {lang, 1200, "PrivateBuild", digits},
        {lang, 1200, "FileVersion", dotted},
        {lang, 1200, "ProductVersion", dotted},
        {lang, 1200, "ProductName", "Tollivane Dunmere"},
    };
}

// 0 can only mean failure, with the last error set: a built block holds at least the magic.
DWORD GetFileVersionInfoSize(const char* path) {
    std::string block;
    if (!BlockOf(path, &block)) return 0;
    return (DWORD)block.size();
}

bool GetFileVersionInfo(const char* path, DWORD size, void* data) {
    std::string block;
    if (!data) {
        SetLastError(kErrInvalidParameter);
        return false;
    }
    if (!BlockOf(path, &block)) return false;
    // Checked against a freshly built block, as the strings may have changed since the size was
    // asked. A larger buffer is accepted, and its bytes past the block stay untouched.
    if (size < block.size()) {
        SetLastError(kErrInsufficientBuffer);
        return false;
    }
    memcpy(data, block.data(), block.size());
    return true;
}

// Takes no size, so it relies on the block's terminators: pass a buffer that GetFileVersionInfo
// has filled. The value returned points into that buffer and lives only as long as it does. On
// failure the outputs are null and 0.
bool VerQueryValue(const void* block, const char* subBlock, const char** value, UINT* length) {
    if (value) *value = nullptr;
    if (length) *length = 0;
    const char* p = static_cast<const char*>(block);
    if (!p || !subBlock || memcmp(p, kMagic, sizeof kMagic) != 0) return false;
    p += sizeof kMagic;
    while (*p) {
        const char* name = p;
        const char* text = name + strlen(name) + 1;
        if (AsciiEqualsNoCase(name, subBlock)) {
            if (value) *value = text;
            if (length) *length = (UINT)strlen(text) + 1;
            return true;
        }
        p = text + strlen(text) + 1;
    }
    return false;
}

void SetVersionBlockForTesting(const std::vector<VersionString>& strings) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overridden = true;
    g_override = strings;
}

void ResetVersionBlockForTesting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_overridden = false;
    g_override.clear();
}

}  // namespace plat
