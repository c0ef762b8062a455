/*
 * Stands in for the C allocation functions and tallies calls to them between start() and stop().
 * Each replacement passes through noteAllocation before forwarding to glibc. The flag and tally
 * belong to the thread, not to a counter object, so start() and stop() must run on the measured
 * thread, and two counters cannot overlap there.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <malloc.h>

// glibc's own allocator entry points; our definitions below take the place of the public
// names for the whole process, count, and forward here.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocationsOnThisThread = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocationsOnThisThread;
}
} // namespace

extern "C"
{
void* malloc (std::size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, std::size_t size)
{
    // Counted per call, even when the block shrinks or stays in place.
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}
}

namespace test
{
void AllocationCounter::start() noexcept
{
    allocationsOnThisThread = 0;
    counting = true;
}

void AllocationCounter::stop() noexcept
{
    counting = false;
    // Adds to earlier runs: one counter used for runs of 3 and 2 allocations reports 5.
    total += allocationsOnThisThread;
}
} // namespace test
