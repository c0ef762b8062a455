#pragma once

#include <cstddef>

namespace test
{
/** Counts, on the calling thread between start() and stop(), the things an audio thread must
    never do: heap allocations (malloc, calloc, realloc, aligned allocations, and so every
    operator new) and lock acquisitions (pthread mutexes and read-write locks, which
    std::mutex and JUCE's CriticalSection use). The test binary that uses it links
    AudioThreadChecks.cpp, which interposes those C functions for the whole process. */
class AudioThreadChecks
{
public:
    void start() noexcept;
    void stop() noexcept;

    std::size_t allocations() const noexcept { return allocationCount; }
    std::size_t locks() const noexcept { return lockCount; }

private:
    std::size_t allocationCount = 0, lockCount = 0;
};
} // namespace test
