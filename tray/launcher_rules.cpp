/*
 * Decides what the launcher may start, from strings and one short file read; the only shared state
 * is a constant model list. A card's line goes from ReadCardFirstLine to IsSupportedModelLine, and
 * a program name becomes a full path in ProgramBesideModule.
 */
#include "tray/launcher_rules.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace tray {

bool HasCloseSwitch(const std::vector<std::string>& args) {
    // A case-sensitive substring match: "-close" and "closed" count, "CLOSE" does not.
    return args.size() >= 2 && args.back().find("close") != std::string::npos;
}

const char* EditionUpdaterName(const std::string& launcherFileName) {
    if (launcherFileName.find("Dunmere") != std::string::npos) return "TollivaneDunmere";
    if (launcherFileName.find("Harrowby") != std::string::npos) return "TollivaneHarrowby";
    return "Tollivane";
}

const std::vector<std::string>& SupportedModels() {
    static const std::vector<std::string> models = {"VELMOR",   "QUINDAR",  "BRASKEN", "TOLVEN",  "FARLOWBRISK",
                                                    "SOVRENNA", "TARQUILL", "CALDRIX", "PELLORA", "FARLOWSPIRE"};
    return models;
}

bool IsSupportedModelLine(const std::string& firstLine) {
    // Without a '.', the whole line (line end and all) is the code, so it never matches.
    std::string code = firstLine.substr(0, firstLine.find('.'));
    // The whole code must match, case included: "VELMOR.3" passes, "velmor.3" does not.
    for (const auto& model : SupportedModels())
        if (code == model) return true;
    return false;
}

bool ReadCardFirstLine(const std::string& path, std::string* line) {
    line->clear();
    FILE* f = plat::OpenStream(path.c_str(), "rb");
    if (!f) return false;
    char buf[kCardLineMax + 1];
    // An empty file leaves the line empty yet still returns true.
    if (fgets(buf, sizeof buf, f)) line->assign(buf, strnlen(buf, kCardLineMax));
    fclose(f);
    return true;
}

bool ProgramBesideModule(const std::string& modulePath, const char* name, std::string* out) {
    out->clear();
    if (modulePath.size() > kLauncherPathMax) return false;
    size_t slash = modulePath.rfind('\\');
    if (slash == std::string::npos) return false;
    // The separator is kept: "C:\a\t.exe" with "x" gives "C:\a\x".
    std::string path = modulePath.substr(0, slash + 1) + name;
    if (path.size() > kLauncherPathMax) return false;
    *out = path;
    return true;
}

}  // namespace tray
