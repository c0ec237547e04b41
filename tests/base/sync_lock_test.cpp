/*
 * Exercises the locks, the guard and the locked int and bool, first from one thread and then from
 * several. Where one thread must act after another, it polls an atomic flag or the user count
 * through WaitFor. The timed tests keep a holder thread inside the lock until a release flag is
 * set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "base/sync_lock.h"
#include "tests/support/wait.h"

namespace {

using tdtest::WaitFor;

}  // namespace

TEST(BaseLockObject, TryEnterOnlyWhenIdle) {
    CBaseLockObject lock;
    ASSERT_TRUE(lock.tryEnter());
    EXPECT_EQ(lock.userCount(), 1);
    lock.leave();
    EXPECT_EQ(lock.userCount(), 0);
    EXPECT_TRUE(lock.isValid());

    // Another thread inside, then a third one waiting in enter.
    std::atomic<bool> release{false};
    lock.enter();
    std::thread inside([&] {
        EXPECT_FALSE(lock.tryEnter());
    });
    inside.join();
    std::atomic<bool> waiterIn{false};
    std::thread waiter([&] {
        lock.enter();
        waiterIn = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.leave();
    });
    // A thread blocked in enter is counted as well as the one inside, so 2 proves that the waiter
    // has arrived.
    ASSERT_TRUE(WaitFor([&] { return lock.userCount() == 2; }));
    lock.leave();   // the waiter gets in
    ASSERT_TRUE(WaitFor([&] { return waiterIn.load(); }));
    // The lock has passed to the waiter, which keeps it until release is set, so a try must still
    // fail.
    std::thread other([&] { EXPECT_FALSE(lock.tryEnter()); });
    other.join();
    // This has to come before the join, since the waiter loops inside the lock until it sees the
    // flag.
    release = true;
    waiter.join();
    EXPECT_EQ(lock.userCount(), 0);
    EXPECT_TRUE(lock.tryEnter());
    lock.leave();
}

TEST(SyncLock, CloseRefusesLaterLocks) {
    CSyncLock lock;
    ASSERT_TRUE(lock.lock());
    lock.unlock();
    lock.close();
    EXPECT_FALSE(lock.lock());
    EXPECT_FALSE(lock.lockFor(10));
    CSyncGuard guard(&lock);
    EXPECT_TRUE(guard.failed());

    CSyncInt value(5);
    value.close();
    // A closed value answers 0 rather than its stored 5, so callers cannot tell a refusal from a
    // real zero by the result.
    EXPECT_EQ(++value, 0);   // refused
    EXPECT_FALSE(value.equals(5));
    CSyncBool flag(true);
    flag.close();
    EXPECT_FALSE(flag.get());
}

TEST(SyncLock, LockForTimesOutOrWaits) {
    CSyncLock lock;
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        ASSERT_TRUE(lock.lock());
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.unlock();
    });
    // Without this wait the timed call below could take the lock before the holder does.
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.lockFor(50));
    // The bound is 5 ms under the limit, leaving slack for coarse timers.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    {
        CSyncGuard guard(&lock, 0);
        EXPECT_TRUE(guard.failed());
    }
    // Without a limit the call returns once the holder lets go.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        if (lock.lockFor(-1)) {
            got = true;
            lock.unlock();
        }
    });
    // Gives the waiter time to block. If it starts late the check still holds, because the lock is
    // not free yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got.load());
    release = true;
    holder.join();
    waiter.join();
    EXPECT_TRUE(got.load());
    CSyncGuard guard(&lock, 50);
    EXPECT_FALSE(guard.failed());
}

TEST(SyncInt, Arithmetic) {
    CSyncInt v(5);
    EXPECT_EQ(v++, 5);
    EXPECT_EQ(v.get(), 6);
    EXPECT_EQ(++v, 7);
    EXPECT_EQ(v--, 7);
    EXPECT_EQ(--v, 5);
    EXPECT_EQ(v.add(10), 15);
    EXPECT_EQ(v.subtract(3), 12);
    EXPECT_EQ(v.multiply(3), 36);
    EXPECT_EQ(v.divide(5), 7);
    EXPECT_EQ(v.remainder(4), 3);
    // A zero divisor leaves the value alone and returns it, here the 3 left by 7 % 4.
    EXPECT_EQ(v.divide(0), 3);   // refused
    EXPECT_EQ(v.remainder(0), 3);
    EXPECT_TRUE(v.equals(3));
    EXPECT_TRUE(v.notEquals(4));
    EXPECT_EQ(v.set(INT_MIN), INT_MIN);
    // The true quotient, 2147483648, does not fit an int, so the value stays INT_MIN.
    EXPECT_EQ(v.divide(-1), INT_MIN);   // wraps instead of trapping
    EXPECT_EQ(CSyncInt().get(), 0);

    CSyncBool b;
    EXPECT_TRUE(b.isFalse());
    EXPECT_TRUE(b.set(true));
    EXPECT_TRUE(b.get());
    EXPECT_FALSE(b.isFalse());
}

TEST(SyncInt, ConcurrentIncrements) {
    CSyncInt v;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) ++v;
        });
    for (auto& t : threads) t.join();
    // 4 threads * 10000 steps; a single lost update would make the sum smaller.
    EXPECT_EQ(v.get(), 40000);
}
