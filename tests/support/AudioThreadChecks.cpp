#include "AudioThreadChecks.h"

#include <cstdlib>
#include <dlfcn.h>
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
thread_local bool watching = false;
thread_local std::size_t allocationsOnThisThread = 0;
thread_local std::size_t locksOnThisThread = 0;

inline void noteAllocation() noexcept
{
    if (watching)
        ++allocationsOnThisThread;
}

inline void noteLock() noexcept
{
    if (watching)
        ++locksOnThisThread;
}

/** The C library's own function of that name, which ours stands in front of. */
template <typename Function>
Function original (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);
} // namespace

extern "C"
{
void* malloc (std::size_t size)                          { noteAllocation(); return __libc_malloc (size); }
void* calloc (std::size_t count, std::size_t size)       { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* pointer, std::size_t size)          { noteAllocation(); return __libc_realloc (pointer, size); }
void* memalign (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : 12; // ENOMEM
}

int pthread_mutex_lock (pthread_mutex_t* m)       { static auto f = original<MutexFunction> ("pthread_mutex_lock");        noteLock(); return f (m); }
int pthread_mutex_trylock (pthread_mutex_t* m)    { static auto f = original<MutexFunction> ("pthread_mutex_trylock");     noteLock(); return f (m); }
int pthread_rwlock_rdlock (pthread_rwlock_t* l)    { static auto f = original<RwLockFunction> ("pthread_rwlock_rdlock");    noteLock(); return f (l); }
int pthread_rwlock_wrlock (pthread_rwlock_t* l)    { static auto f = original<RwLockFunction> ("pthread_rwlock_wrlock");    noteLock(); return f (l); }
int pthread_rwlock_tryrdlock (pthread_rwlock_t* l) { static auto f = original<RwLockFunction> ("pthread_rwlock_tryrdlock"); noteLock(); return f (l); }
int pthread_rwlock_trywrlock (pthread_rwlock_t* l) { static auto f = original<RwLockFunction> ("pthread_rwlock_trywrlock"); noteLock(); return f (l); }
}

namespace test
{
void AudioThreadChecks::start() noexcept
{
    allocationsOnThisThread = 0;
    locksOnThisThread = 0;
    watching = true;
}

void AudioThreadChecks::stop() noexcept
{
    watching = false;
    allocationCount += allocationsOnThisThread;
    lockCount += locksOnThisThread;
}
} // namespace test
