#pragma once

#include <cstddef>

namespace test
{
/** Counts heap allocations (malloc, calloc, realloc, aligned allocations and therefore
    every operator new) made on the calling thread between start() and stop(). The test
    binary that uses it links AllocationCounter.cpp, which interposes the C allocator. */
class AllocationCounter
{
public:
    void start() noexcept;
    void stop() noexcept;
    std::size_t count() const noexcept { return total; }

private:
    std::size_t total = 0;
};
} // namespace test
