#pragma once

#include <cstddef>
#include <string>

namespace test
{
/** Counts, on the calling thread between start() and stop(), the things an audio thread must
    never do: heap allocations (malloc, calloc, realloc, aligned allocations, and so every
    operator new) and lock acquisitions that can wait (pthread mutexes and read-write locks,
    which std::mutex and JUCE's CriticalSection use); try-locks, which never wait, apart. The
    test binary that uses it links AudioThreadChecks.cpp, which interposes those C functions
    for the whole process. */
class AudioThreadChecks
{
public:
    /** Counts only what happens with code of the shared library holding `address` on the
        stack: a host test watches the plug-in it loaded, not the hosting code around it. */
    void onlyFromLibraryOf (const void* address);

    void start() noexcept;
    void stop() noexcept;

    std::size_t allocations() const noexcept { return allocationCount; }
    std::size_t locks() const noexcept { return lockCount; }
    std::size_t tryLocks() const noexcept { return tryLockCount; }

    /** Where the first allocation or waiting lock counted came from: a stack of symbol names. */
    const std::string& firstOffence() const noexcept { return offence; }

private:
    std::size_t allocationCount = 0, lockCount = 0, tryLockCount = 0;
    std::string offence;
};
} // namespace test
