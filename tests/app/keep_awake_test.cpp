#include "app/window/keep_awake.h"

#include <gtest/gtest.h>

#include "tests/support/wait.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/power.h"

namespace {

// A virtual clock: every one-second wait of the thread moves it on by one second.
std::atomic<int> g_seconds{0};
std::atomic<int> g_stopAt{-1};    // the "main thread" stops the block during this wait
std::atomic<int> g_holdAt{1 << 30};  // from here on the clock only idles (real 1 ms)
std::atomic<int> g_freezeAt{1 << 30};  // from here on the clock stands: the wait lasts to the stop
std::mutex g_mutex;
std::vector<int> g_renewals;      // virtual times of the renewals
std::vector<uint64_t> g_waiters;  // thread ids of the waits

void FakeWait(KEEP_AWAKE_PARAM* block, DWORD ms) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_waiters.push_back(plat::CurrentThreadId());
    }
    if (g_seconds.load() >= g_freezeAt.load()) {
        // However long the test takes to stop it, no second passes meanwhile.
        while (!block->stop.load() && !IsKeepAwakeStopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    if (g_seconds.load() >= g_holdAt.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    int now = g_seconds.fetch_add((int)(ms / 1000)) + 1;
    if (now == g_stopAt.load()) block->stop.store(1);
}

void RecordRenewal() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_renewals.push_back(g_seconds.load());
}

using tdtest::WaitFor;

class KeepAwakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An exit path of an earlier case stopped every keep-awake thread for good.
        ResetKeepAwakeForTesting();
        g_seconds = 0;
        g_stopAt = -1;
        g_holdAt = 1 << 30;
        g_freezeAt = 1 << 30;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_renewals.clear();
            g_waiters.clear();
        }
        renewalsBefore_ = plat::GetStayAwakeRenewals();
        plat::SetStayAwakeHook(RecordRenewal);
    }
    void TearDown() override {
        ResetKeepAwakeForTesting();
        plat::SetStayAwakeHook(nullptr);
        SetKeepAwakeWaitForTesting(nullptr);
    }
    // Renewals the platform counted during this case.
    uint64_t PlatformRenewals() const { return plat::GetStayAwakeRenewals() - renewalsBefore_; }
    uint64_t renewalsBefore_ = 0;
    std::vector<int> Renewals() {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_renewals;
    }
};

TEST_F(KeepAwakeTest, RenewsAfterSixtySecondsThenEverySixtyOne) {
    SetKeepAwakeWaitForTesting(FakeWait);
    g_freezeAt = 200;
    KEEP_AWAKE_PARAM* block = GetKeepAwakeBlock(KEEP_AWAKE_CAR_INFO);
    ASSERT_EQ(StartKeepAwake(block), 1);
    EXPECT_NE(block->threadId.load(), 0u);
    EXPECT_EQ(block->interval, 60u);
    ASSERT_TRUE(WaitFor([] { return g_seconds.load() >= 200; }));
    EXPECT_TRUE(StopKeepAwakeThread(block));
    EXPECT_EQ(Renewals(), (std::vector<int>{60, 121, 182}));
    EXPECT_EQ(PlatformRenewals(), 3u);
    EXPECT_EQ(block->threadId.load(), 0u);
}

TEST_F(KeepAwakeTest, AStopEndsTheThreadAtTheNextTick) {
    SetKeepAwakeWaitForTesting(FakeWait);
    g_stopAt = 10;
    KEEP_AWAKE_PARAM* block = GetKeepAwakeBlock(KEEP_AWAKE_CAR_SELECT);
    ASSERT_EQ(StartKeepAwake(block), 1);
    ASSERT_TRUE(WaitFor([block] { return block->threadId.load() == 0; }));
    EXPECT_EQ(g_seconds.load(), 10);   // no wait after the one in which the stop came
    EXPECT_TRUE(Renewals().empty());
}

TEST_F(KeepAwakeTest, StoppingJoinsAtOnceWithTheRealWait) {
    KEEP_AWAKE_PARAM* select = GetKeepAwakeBlock(KEEP_AWAKE_CAR_SELECT);
    KEEP_AWAKE_PARAM* info = GetKeepAwakeBlock(KEEP_AWAKE_CAR_INFO);
    ASSERT_EQ(StartKeepAwake(select), 1);
    ASSERT_EQ(StartKeepAwake(info), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));   // both inside their wait

    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopKeepAwakeThread(select));
    EXPECT_FALSE(select->thread.running());
    EXPECT_TRUE(info->thread.running());
    StopKeepAwake();   // the exit path: every thread
    auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_FALSE(info->thread.running());
    EXPECT_EQ(info->threadId.load(), 0u);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count(), 900);
    EXPECT_TRUE(IsKeepAwakeStopped());
}

TEST_F(KeepAwakeTest, AStartAfterTheExitStopEndsAtOnceWithoutRenewing) {
    SetKeepAwakeWaitForTesting(FakeWait);
    StopKeepAwake();
    KEEP_AWAKE_PARAM* block = GetKeepAwakeBlock(KEEP_AWAKE_CAR_INFO);
    ASSERT_EQ(StartKeepAwake(block), 1);
    ASSERT_TRUE(WaitFor([block] { return !block->thread.running(); }));
    EXPECT_EQ(g_seconds.load(), 0);
    EXPECT_EQ(PlatformRenewals(), 0u);
}

TEST_F(KeepAwakeTest, CloseAndReopenLeavesOneThread) {
    SetKeepAwakeWaitForTesting(FakeWait);
    g_holdAt = 0;   // the clock idles: the thread only waits
    KEEP_AWAKE_PARAM* block = GetKeepAwakeBlock(KEEP_AWAKE_CAR_SELECT);
    auto waitersSince = [](size_t from) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return std::set<uint64_t>(g_waiters.begin() + (long)from, g_waiters.end());
    };
    auto count = [] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_waiters.size();
    };

    ASSERT_EQ(StartKeepAwake(block), 1);
    ASSERT_TRUE(WaitFor([&] { return count() > 3; }));
    EXPECT_TRUE(StopKeepAwakeThread(block));   // the screen closes ...
    size_t mark = count();
    ASSERT_EQ(StartKeepAwake(block), 1);        // ... and opens again at once
    ASSERT_TRUE(WaitFor([&] { return count() > mark + 5; }));
    EXPECT_EQ(waitersSince(mark).size(), 1u);

    // Starting again without a stop replaces the thread instead of adding one.
    ASSERT_EQ(StartKeepAwake(block), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    mark = count();
    ASSERT_TRUE(WaitFor([&] { return count() > mark + 5; }));
    EXPECT_EQ(waitersSince(mark).size(), 1u);
}

}  // namespace
