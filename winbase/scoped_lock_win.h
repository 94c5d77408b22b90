// Locks held for a scope: taken when made, let go when the scope ends, whichever way it ends.
#pragma once

#include <windows.h>

namespace korvane {

class ScopedCriticalSection {
public:
    explicit ScopedCriticalSection(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;
    ~ScopedCriticalSection() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION& section_;
};

class ScopedExclusiveLock { // a slim reader/writer lock, taken for writing
public:
    explicit ScopedExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ScopedExclusiveLock(const ScopedExclusiveLock&) = delete;
    ScopedExclusiveLock& operator=(const ScopedExclusiveLock&) = delete;
    ~ScopedExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }

private:
    SRWLOCK& lock_;
};

} // namespace korvane
