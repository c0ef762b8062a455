/*
 * Stands in for the C allocation and pthread locking functions, and records the calls made on a
 * watched thread. Each replacement reports to noteEvent, which counts the event and keeps the
 * stack of the first offence, then forwards to the real function. The state is thread-local, so
 * onlyFromLibraryOf(), start() and stop() must all run on the thread under test, the first of them
 * before the calls it is to filter. stop() moves the results into the object.
 */
#include "AudioThreadChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <malloc.h>
#include <pthread.h>

// glibc's own entry points; our definitions below take the place of the public names for
// the whole process, count, and forward here.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
// The values index counts, so its size must follow the number of events.
enum class Event { allocation, lock, tryLock };

constexpr int deepestStack = 64;

thread_local bool watching = false;
thread_local bool noting = false; // inside noteEvent: what it calls itself is not counted
thread_local std::size_t counts[3] {};
thread_local void* firstOffenceStack[deepestStack];
thread_local int firstOffenceDepth = 0;

// The address range of the watched library's code, when only it is watched.
thread_local std::uintptr_t libraryStart = 0, libraryEnd = 0;

bool stackPassesThroughLibrary (void* const* frames, int depth) noexcept
{
    for (int i = 0; i < depth; ++i)
        if ((std::uintptr_t) frames[i] >= libraryStart && (std::uintptr_t) frames[i] < libraryEnd)
            return true;
    return false;
}

void noteEvent (Event event) noexcept
{
    // Without the noting test, an allocation or lock inside backtrace would come back here and
    // recurse.
    if (! watching || noting)
        return;

    noting = true;
    void* frames[deepestStack];
    // Walking the stack is slow, so it is done only to filter by library or while no offence is
    // stored yet. Otherwise depth is 0 and frames stays unread.
    const int depth = libraryEnd > 0 || firstOffenceDepth == 0 ? backtrace (frames, deepestStack) : 0;

    // An end of 0 means no filter is set, and everything on the thread counts.
    if (libraryEnd == 0 || stackPassesThroughLibrary (frames, depth))
    {
        ++counts[(int) event];

        if (event != Event::tryLock && firstOffenceDepth == 0)
        {
            // Only raw addresses are kept here, since turning them into names allocates; stop()
            // does that.
            std::copy (frames, frames + depth, firstOffenceStack);
            firstOffenceDepth = depth;
        }
    }

    noting = false;
}

/** The C library's own function of that name, which ours stands in front of. */
template <typename Function>
Function original (const char* name)
{
    // RTLD_NEXT searches the objects after this one, so it skips our own definition. The
    // allocators use the __libc_ names instead, because dlsym can itself allocate and would
    // re-enter them.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
} // namespace

extern "C"
{
void* malloc (std::size_t size)                          { noteEvent (Event::allocation); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size)       { noteEvent (Event::allocation); return __libc_calloc (count, size); }
void* realloc (void* pointer, std::size_t size)          { noteEvent (Event::allocation); return __libc_realloc (pointer, size); }
void* memalign (std::size_t alignment, std::size_t size) { noteEvent (Event::allocation); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteEvent (Event::allocation); return __libc_memalign (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteEvent (Event::allocation);
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

// The static keeps the looked-up address, so dlsym runs on the first call only, and before the
// event is noted.
int pthread_mutex_lock (pthread_mutex_t* m)       { static auto f = original<MutexFunction> ("pthread_mutex_lock");        noteEvent (Event::lock);    return f (m); }
int pthread_mutex_trylock (pthread_mutex_t* m)    { static auto f = original<MutexFunction> ("pthread_mutex_trylock");     noteEvent (Event::tryLock); return f (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l)    { static auto f = original<RwLockFunction> ("pthread_rwlock_rdlock");    noteEvent (Event::lock);    return f (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l)    { static auto f = original<RwLockFunction> ("pthread_rwlock_wrlock");    noteEvent (Event::lock);    return f (l); }
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { static auto f = original<RwLockFunction> ("pthread_rwlock_tryrdlock"); noteEvent (Event::tryLock); return f (l); }
int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { static auto f = original<RwLockFunction> ("pthread_rwlock_trywrlock"); noteEvent (Event::tryLock); return f (l); }
}

namespace test
{
void AudioThreadChecks::onlyFromLibraryOf (const void* address)
{
    Dl_info info {};
    // An address in no loaded object leaves the filter as it was.
    if (dladdr (address, &info) == 0)
        return;

    // The extent of the library's loaded segments.
    struct Search
    {
        const void* base;
        std::uintptr_t start, end;
    } search { info.dli_fbase, 0, 0 };

    dl_iterate_phdr ([] (dl_phdr_info* library, std::size_t, void* data) {
        auto& found = *static_cast<Search*> (data);
        // Returning 0 moves on to the next loaded object. If none matches, both ends stay 0 and no
        // filter applies.
        if ((const void*) library->dlpi_addr != found.base)
            return 0;

        // Starts at the maximum so that the first segment's address replaces it.
        found.start = UINTPTR_MAX;
        for (int i = 0; i < library->dlpi_phnum; ++i)
        {
            const auto& segment = library->dlpi_phdr[i];
            if (segment.p_type != PT_LOAD)
                continue;
            found.start = std::min (found.start, (std::uintptr_t) (library->dlpi_addr + segment.p_vaddr));
            // With a base of 0x10000 and segments at 0 (size 0x1000) and 0x2000 (size 0x500), the
            // range is 0x10000 up to but not including 0x12500.
            found.end = std::max (found.end, (std::uintptr_t) (library->dlpi_addr + segment.p_vaddr + segment.p_memsz));
        }
        return 1;
    }, &search);

    libraryStart = search.start;
    libraryEnd = search.end;
}

void AudioThreadChecks::start() noexcept
{
    // The unwinder loads itself (and allocates) on its first use: not while watching.
    void* frames[2];
    backtrace (frames, 2);

    for (auto& count : counts)
        count = 0;
    firstOffenceDepth = 0;
    watching = true;
}

void AudioThreadChecks::stop() noexcept
{
    // Comes first, so that the strings built below are not counted.
    watching = false;
    allocationCount += counts[(int) Event::allocation];
    lockCount += counts[(int) Event::lock];
    tryLockCount += counts[(int) Event::tryLock];

    // An object used for several runs keeps the offence from the earliest run that had one.
    if (offence.empty() && firstOffenceDepth > 0)
    {
        char** names = backtrace_symbols (firstOffenceStack, firstOffenceDepth);
        for (int i = 0; i < firstOffenceDepth && names != nullptr; ++i)
            offence += std::string (names[i]) + "\n";
        // The names share one block with the array, so a single free releases them all; it accepts
        // null too.
        std::free (names);
    }
}
} // namespace test
