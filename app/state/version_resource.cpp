/*
 * Looks up one named string in a file's version block and turns its leading digits into an int; 0
 * stands for every failure as well as for a real zero.
 */
#include "app/state/version_resource.h"

#include <cstdio>
#include <vector>

#include "base/app_log.h"
#include "base/debug_log.h"
#include "platform/files.h"
#include "platform/version.h"

int GetVersionResourceInt(const char* file, const char* name) {
    if (!file || !name || !plat::FileExists(file)) return 0;
    DWORD size = plat::GetFileVersionInfoSize(file);
    if (size == 0) return 0;
    std::vector<char> block(size);
    if (!plat::GetFileVersionInfo(file, size, block.data())) return 0;
    const WORD codePages[2] = {1200, 1252};
    // The first code page that has the string decides, even when its text starts with no digit and
    // so gives 0.
    for (WORD codePage : codePages) {
        char query[128];
        snprintf(query, sizeof query, "\\StringFileInfo\\%04X%04X\\%s", plat::GetUserDefaultLangID(), codePage,
                 name);
        const char* value = nullptr;
        UINT length = 0;
        if (plat::VerQueryValue(block.data(), query, &value, &length) && value) {
            LogPrint(" %s : %s", name, value);
            DebugLog(" %s : %s", name, value);
            long long number = 0;
            for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
                number = number * 10 + (*p - '0');
                // Checked after each digit, so number cannot overflow: "4294967296" passes at
                // 429496729 and returns 0x7FFFFFFF on its last digit.
                if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
            }
            return (int)number;
        }
    }
    return 0;
}
