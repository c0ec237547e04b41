// Bundle files from anywhere: opened, every entry decoded through images that share
// it, looked up by name, read raw, and closed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/memory.h"
#include "platform/paths.h"
#include "skin/uib_bundle.h"
#include "skin/xbmp.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bundle reads from a file, as the program does.
    static std::string host = "/tmp/td-fuzz-uib-" + std::to_string(getpid()) + ".uib";
    static std::string win;
    if (win.empty() && !plat::ToWindowsPath(host, &win)) return 0;
    FILE* f = std::fopen(host.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    UIB_BUNDLE bundle;
    if (bundle.Open(win.c_str())) {
        const int count = bundle.GetCount() < 32 ? bundle.GetCount() : 32;
        XBMP a, b;
        for (int i = 0; i < count; ++i) {
            a.SetBundleEntry(&bundle, i + 1, 0, 0, 0);
            b.SetBundleEntry(&bundle, i + 1, 0, 0, 0);
            if (a.Load(0)) DrawDecoded(&a.Image());
            b.Load(0);
            a.Unload();
            b.Load(0);
            bundle.FindName(bundle.GetName(i));
            uint32_t rawSize = 0;
            MemFree(bundle.ReadRaw(bundle.GetName(i), &rawSize));
            b.Unload();
        }
        // Images still holding entries when the bundle closes are detached.
        if (count > 0) a.Load(0);
        bundle.Close();
    }
    return 0;
}
