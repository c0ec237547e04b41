/*
 * Keeps the program's folders in one mutex-guarded table and builds full paths from them. A setter
 * fills a slot; a builder copies the slots it needs under the lock, joins the pieces outside it
 * and leaves the result in a buffer owned by the calling thread. The builders add no separator, so
 * a name must bring its own leading backslash. Font loading and the default key sound go through
 * the same builders, so the folders have to be set before them.
 */
#include "base/folders.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/text_bounds.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

enum Slot { kProgram, kHome, kResource, kImage, kWork, kSpareA, kSpareB, kSlotCount };

struct Folders {
    std::mutex mutex;
    std::string slot[kSlotCount];
    bool set[kSlotCount] = {};
    std::string keySound;
    bool keySoundSet = false;
};

Folders& State() {
    static Folders* f = new Folders;  // still readable by a late worker at exit
    return *f;
}

// A null folder is stored as an empty string. The pointer handed back points into the shared
// table, so it holds only until the slot is set again or cleared.
const char* Store(Slot s, const char* folder) {
    Folders& f = State();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.slot[s] = folder ? folder : "";
    f.set[s] = folder != nullptr;
    return f.slot[s].c_str();
}

std::string Read(Slot s) {
    Folders& f = State();
    std::lock_guard<std::mutex> lock(f.mutex);
    return f.slot[s];
}

enum Buffer { kBufResource, kBufHome, kBufWork, kBufSpareA, kBufSpareB, kBufCount };
thread_local char t_results[kBufCount][kPathResultSize];

// The path is complete in `full` before the buffer is touched, so `name` may itself be an earlier
// result from the same buffer. Folder "C:\app" and name "/log.txt" give "C:\app\log.txt".
const char* Build(Buffer b, const std::string& folder, const std::string& sub, const char* name) {
    char* out = t_results[b];
    std::string full = folder + sub + (name ? name : "");
    // The terminator needs room too: 299 characters fit, 300 are refused.
    if (full.size() >= kPathResultSize) {
        out[0] = 0;
        const std::string shown = full.substr(0, Utf8CutLength(full.c_str(), full.size(), 60));
        DebugLog("path too long, refused: %s...", shown.c_str());
        return out;
    }
    for (char& c : full)
        if (c == '/') c = '\\';
    memcpy(out, full.c_str(), full.size() + 1);
    return out;
}

std::atomic<int (*)(const char*)> g_fontLoader{nullptr};

}  // namespace

const char* SetProgramDirectory(const char* folder) { return Store(kProgram, folder); }
const char* SetHomeDirectory(const char* folder) { return Store(kHome, folder); }
const char* SetResourceDirectory(const char* folder) { return Store(kResource, folder); }
const char* SetImageFolder(const char* folder) { return Store(kImage, folder); }
const char* SetSpareDirectoryA(const char* folder) { return Store(kSpareA, folder); }
const char* SetSpareDirectoryB(const char* folder) { return Store(kSpareB, folder); }

// A null folder only clears the slot; no folder is created then.
void SetWorkDirectory(const char* folder) {
    const char* stored = Store(kWork, folder);
    if (folder) plat::CreateDirectory(stored);
}

void GetProgramDirectory(char* dst, size_t size) {
    if (!dst || size == 0) return;
    std::string p = Read(kProgram);
    if (p.size() >= size) p.clear();
    memcpy(dst, p.c_str(), p.size() + 1);
}

void ClearProgramDirectories() {
    Folders& f = State();
    std::lock_guard<std::mutex> lock(f.mutex);
    for (int i = 0; i < kSlotCount; ++i) {
        f.slot[i].clear();
        f.set[i] = false;
    }
    f.keySound.clear();
    f.keySoundSet = false;
}

const char* GetProgramPath(const char* name) { return Build(kBufResource, Read(kProgram), "", name); }
const char* GetHomePath(const char* name) { return Build(kBufHome, Read(kHome), "", name); }
const char* GetResourcePath(const char* name) { return Build(kBufResource, Read(kResource), "", name); }
// Joins three parts, so the image folder needs a leading backslash as well: "C:\res", "\img" and
// "\a.png" give "C:\res\img\a.png".
const char* GetImagePath(const char* name) { return Build(kBufResource, Read(kResource), Read(kImage), name); }
const char* GetWorkPath(const char* name) { return Build(kBufWork, Read(kWork), "", name); }
const char* GetSparePathA(const char* name) { return Build(kBufSpareA, Read(kSpareA), "", name); }
const char* GetSparePathB(const char* name) { return Build(kBufSpareB, Read(kSpareB), "", name); }

BOOL isFileExist(const char* path) { return path && plat::FileExists(path) ? TRUE : FALSE; }

// Only a lower-case ".ttf" ending selects the Font folder; "a.TTF" is looked for in the image
// folder. Returns 0 without a name or a loader, or when the path exceeds 255 characters.
int LoadFontByName(const char* name) {
    if (!name) return 0;
    size_t n = strlen(name);
    bool ttf = n >= 4 && strcmp(name + n - 4, ".ttf") == 0;
    std::string folder = ttf ? GetResourcePath("\\Font") : GetImagePath("");
    char path[256];
    int len = snprintf(path, sizeof path, "%s\\%s", folder.c_str(), name);
    if (len < 0 || (size_t)len >= sizeof path) return 0;
    // Loaded once, so the test and the call use the same pointer even if another thread changes
    // the loader in between.
    auto loader = g_fontLoader.load();
    return loader ? loader(path) : 0;
}

void SetFontFileLoader(int (*loader)(const char* path)) { g_fontLoader.store(loader); }

const char* GetIconBundleName(int type) {
    switch (type) {
        case 1: return "iconb.uib";
        case 4: return "icond.uib";
        case 16: return "icone.uib";
        case 32: return "iconf.uib";
        default: return "iconc.uib";
    }
}

int InitKeySound(int flag) {
    if (flag == 0) {
        std::string path = GetResourcePath("\\SND\\keysound.wav");
        SetKeySoundPath(path.c_str());
    }
    return 0;
}

void SetKeySoundPath(const char* path) {
    Folders& f = State();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.keySound = path ? path : "";
    f.keySoundSet = path != nullptr;
}

void ClearKeySoundPath() { SetKeySoundPath(nullptr); }

// Hands out a per-thread copy, so a change by another thread cannot pull the string away; the next
// call on this thread overwrites it. Null means no path was set, which differs from an empty one.
const char* GetKeySoundPath() {
    thread_local std::string copy;
    Folders& f = State();
    std::lock_guard<std::mutex> lock(f.mutex);
    copy = f.keySound;
    return f.keySoundSet ? copy.c_str() : nullptr;
}

void PlayKeySound() {}

BOOL RunProgramWithArgs(const char* file, const char* parameters, int /*show*/) {
    if (!file || !*file) return FALSE;
    std::vector<std::string> argv{file};
    if (parameters && *parameters) argv.push_back(parameters);
    return plat::StartProcess(argv) > 0 ? TRUE : FALSE;
}

BOOL RunProgram(const char* file, int show) { return RunProgramWithArgs(file, nullptr, show); }
