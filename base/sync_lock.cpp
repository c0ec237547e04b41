/*
 * Implements two separate kinds of lock over recursive timed mutexes. CBaseLockObject pairs its
 * main lock with a user count under a second lock; enter counts itself before waiting, and
 * tryEnter relies on that. CSyncLock tests a closing flag before it takes its mutex, CSyncGuard
 * remembers whether the lock was won, and CSyncBool and CSyncInt reach their values through such a
 * guard. Each successful entry needs one matching release on the same thread.
 */
#include "base/sync_lock.h"

void InitCriticalSectionZeroed(CriticalSection*) {
    // The mutex is ready from its construction; nothing to clear by hand.
}
void DeleteCriticalSectionSafe(CriticalSection*) {
    // Released with its owner.
}
void EnterCriticalSectionSafe(CriticalSection* cs) {
    if (cs) cs->mutex.lock();
}
void LeaveCriticalSectionSafe(CriticalSection* cs) {
    if (cs) cs->mutex.unlock();
}
bool IsCriticalSectionReadable(const CriticalSection* cs) { return cs != nullptr; }

CBaseLockObject::CBaseLockObject() {
    InitCriticalSectionZeroed(&mainLock_);
    InitCriticalSectionZeroed(&countLock_);
}

CBaseLockObject::~CBaseLockObject() {
    count_ = -1;
    DeleteCriticalSectionSafe(&mainLock_);
    DeleteCriticalSectionSafe(&countLock_);
}

// Counting comes before the wait, so waiting threads are counted as well. The count lock is
// released first; held during the wait, it would block userCount and tryEnter until the main lock
// came free.
void CBaseLockObject::enter() {
    EnterCriticalSectionSafe(&countLock_);
    ++count_;
    LeaveCriticalSectionSafe(&countLock_);
    EnterCriticalSectionSafe(&mainLock_);
}

// The main lock is released before the count drops, so a count of 0 means that no counted user
// still holds it.
void CBaseLockObject::leave() {
    LeaveCriticalSectionSafe(&mainLock_);
    EnterCriticalSectionSafe(&countLock_);
    --count_;
    LeaveCriticalSectionSafe(&countLock_);
}

// Gives false even to the thread that is already inside, although the mutex is recursive, because
// its own entry makes the count 1.
bool CBaseLockObject::tryEnter() {
    EnterCriticalSectionSafe(&countLock_);
    // With no user counted the main lock is free; trying it keeps the count lock from
    // ever being held while waiting.
    bool entered = count_ == 0 && mainLock_.mutex.try_lock();
    if (entered) ++count_;
    LeaveCriticalSectionSafe(&countLock_);
    return entered;
}

bool CBaseLockObject::isValid() const {
    return IsCriticalSectionReadable(&mainLock_) && IsCriticalSectionReadable(&countLock_) && userCount() >= 0;
}

int CBaseLockObject::userCount() const {
    EnterCriticalSectionSafe(&countLock_);
    int n = count_;
    LeaveCriticalSectionSafe(&countLock_);
    return n;
}

bool CSyncLock::lock() {
    // The flag is tested only before the wait: a thread already waiting when close is called still
    // gets the lock and must unlock it.
    if (closing_) return false;
    EnterCriticalSectionSafe(&cs_);
    return true;
}

bool CSyncLock::lockFor(int ms) {
    if (closing_) return false;
    if (ms < 0) return lock();
    // A time of 0 tries once without waiting.
    return cs_.mutex.try_lock_for(std::chrono::milliseconds(ms));
}

void CSyncLock::unlock() { LeaveCriticalSectionSafe(&cs_); }

void CSyncLock::close() { closing_ = true; }

// A null lock makes a guard that reports failure and releases nothing.
CSyncGuard::CSyncGuard(CSyncLock* lock) : lock_(lock), locked_(lock && lock->lock()) {}
CSyncGuard::CSyncGuard(CSyncLock* lock, int ms) : lock_(lock), locked_(lock && lock->lockFor(ms)) {}
CSyncGuard::~CSyncGuard() {
    // Unlocking a mutex this thread did not win is undefined, so a failed guard leaves it alone.
    if (locked_) lock_->unlock();
}

bool CSyncBool::get() {
    CSyncGuard guard(this);
    return guard.failed() ? false : value_;
}

bool CSyncBool::set(bool value) {
    CSyncGuard guard(this);
    if (guard.failed()) return false;
    value_ = value;
    // Returns the stored value, so false is also the normal answer to set(false) and does not by
    // itself mean refusal.
    return value_;
}

bool CSyncBool::isFalse() {
    CSyncGuard guard(this);
    // A closing lock gives false here and in get alike, so isFalse is not simply the opposite of
    // get.
    return guard.failed() ? false : !value_;
}

// Runs f on the value while the guard holds the lock, which makes a read, change and store one
// step for other threads. When the lock is refused f does not run and the result is 0, the same as
// a real 0.
template <typename F>
int32_t CSyncInt::apply(F f) {
    CSyncGuard guard(this);
    if (guard.failed()) return 0;
    return f(value_);
}

namespace {
// Two's-complement wrap instead of overflow.
int32_t Wrap(int64_t v) { return (int32_t)(uint32_t)(uint64_t)v; }
}  // namespace

int32_t CSyncInt::get() {
    return apply([](int32_t& v) { return v; });
}
int32_t CSyncInt::set(int32_t value) {
    return apply([value](int32_t& v) { return v = value; });
}
int32_t CSyncInt::operator++() {
    // The sum is formed in 64 bits, where it cannot overflow: 2147483647 + 1 wraps to -2147483648.
    return apply([](int32_t& v) { return v = Wrap((int64_t)v + 1); });
}
int32_t CSyncInt::operator--() {
    return apply([](int32_t& v) { return v = Wrap((int64_t)v - 1); });
}
int32_t CSyncInt::operator++(int) {
    return apply([](int32_t& v) {
        int32_t old = v;
        v = Wrap((int64_t)v + 1);
        return old;
    });
}
int32_t CSyncInt::operator--(int) {
    return apply([](int32_t& v) {
        int32_t old = v;
        v = Wrap((int64_t)v - 1);
        return old;
    });
}
int32_t CSyncInt::add(int32_t x) {
    return apply([x](int32_t& v) { return v = Wrap((int64_t)v + x); });
}
int32_t CSyncInt::subtract(int32_t x) {
    return apply([x](int32_t& v) { return v = Wrap((int64_t)v - x); });
}
int32_t CSyncInt::multiply(int32_t x) {
    // Only the low 32 bits of the product stay: 65536 * 65536 gives 0.
    return apply([x](int32_t& v) { return v = Wrap((int64_t)v * x); });
}
int32_t CSyncInt::divide(int32_t x) {
    // The 64-bit division also covers -2147483648 / -1, whose result does not fit 32 bits and
    // wraps back to -2147483648.
    return apply([x](int32_t& v) { return x == 0 ? v : (v = Wrap((int64_t)v / x)); });
}
int32_t CSyncInt::remainder(int32_t x) {
    // The sign follows the stored value: -7 with 3 leaves -1.
    return apply([x](int32_t& v) { return x == 0 ? v : (v = Wrap((int64_t)v % x)); });
}
bool CSyncInt::equals(int32_t x) {
    CSyncGuard guard(this);
    return !guard.failed() && value_ == x;
}
bool CSyncInt::notEquals(int32_t x) {
    CSyncGuard guard(this);
    // A closing lock gives false here and in equals, so neither can stand for the negation of the
    // other.
    return !guard.failed() && value_ != x;
}
