#pragma once
// Small locks shared between threads: a lock that counts its users and can be tried
// without waiting, a closable lock with scoped guards, and values whose every access
// takes their lock.
#include <atomic>
#include <cstdint>
#include <mutex>

// Recursive, like the critical sections the program was written against.
struct CriticalSection {
    std::recursive_timed_mutex mutex;
};
void InitCriticalSectionZeroed(CriticalSection* cs);
void DeleteCriticalSectionSafe(CriticalSection* cs);
void EnterCriticalSectionSafe(CriticalSection* cs);
void LeaveCriticalSectionSafe(CriticalSection* cs);
bool IsCriticalSectionReadable(const CriticalSection* cs);

class CBaseLockObject {
public:
    CBaseLockObject();
    virtual ~CBaseLockObject();
    CBaseLockObject(const CBaseLockObject&) = delete;
    CBaseLockObject& operator=(const CBaseLockObject&) = delete;

    void enter();
    void leave();
    // Enters only when nobody is inside or waiting; never waits.
    bool tryEnter();
    virtual bool isValid() const;
    int userCount() const;

private:
    int32_t count_ = 0;
    CriticalSection mainLock_;
    mutable CriticalSection countLock_;
};

class CSyncLock {
public:
    CSyncLock() = default;
    CSyncLock(const CSyncLock&) = delete;
    CSyncLock& operator=(const CSyncLock&) = delete;

    // False once the lock is closing; else waits for it.
    bool lock();
    // As lock(), but gives up after `ms` milliseconds; a negative time waits forever.
    bool lockFor(int ms);
    void unlock();
    // Later lock() calls fail. The lock itself lives on until it is destroyed, so a
    // holder or waiter is never left with a deleted lock.
    void close();
    bool isClosing() const { return closing_; }

private:
    CriticalSection cs_;
    std::atomic<bool> closing_{false};
};

class CSyncGuard {
public:
    explicit CSyncGuard(CSyncLock* lock);
    CSyncGuard(CSyncLock* lock, int ms);
    ~CSyncGuard();
    CSyncGuard(const CSyncGuard&) = delete;
    CSyncGuard& operator=(const CSyncGuard&) = delete;
    bool failed() const { return !locked_; }

private:
    CSyncLock* lock_;
    bool locked_;
};

// Once the lock is closing every access is refused: reads give false or 0 and writes
// change nothing.
class CSyncBool : public CSyncLock {
public:
    CSyncBool() = default;
    explicit CSyncBool(bool value) : value_(value) {}
    bool get();
    bool set(bool value);
    bool isFalse();

private:
    bool value_ = false;
};

class CSyncInt : public CSyncLock {
public:
    CSyncInt() = default;
    explicit CSyncInt(int32_t value) : value_(value) {}
    int32_t get();
    int32_t set(int32_t value);
    int32_t operator++();      // the new value
    int32_t operator--();
    int32_t operator++(int);   // the old value
    int32_t operator--(int);
    // Store and return the result; dividing by 0 is refused and returns the value.
    int32_t add(int32_t v);
    int32_t subtract(int32_t v);
    int32_t multiply(int32_t v);
    int32_t divide(int32_t v);
    int32_t remainder(int32_t v);
    bool equals(int32_t v);
    bool notEquals(int32_t v);

private:
    template <typename F>
    int32_t apply(F f);
    int32_t value_ = 0;
};
