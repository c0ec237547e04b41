/*
 * Counts each renewal, then passes it to the hook if one is set.
 */
#include "platform/power.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<StayAwakeHook> g_hook{nullptr};
std::atomic<uint64_t> g_renewals{0};
}  // namespace

void SetStayAwakeHook(StayAwakeHook hook) { g_hook.store(hook); }

void RenewStayAwake() {
    g_renewals.fetch_add(1);
    // Loaded once, so a concurrent reset to null cannot slip between test and call.
    if (StayAwakeHook hook = g_hook.load()) hook();
}

uint64_t GetStayAwakeRenewals() { return g_renewals.load(); }

}  // namespace plat
