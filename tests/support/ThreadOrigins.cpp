#include "ThreadOrigins.h"

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace
{
using StartRoutine = void* (*) (void*);

struct Launch
{
    StartRoutine start;
    void* argument;
};

std::mutex originsLock;

/** By thread id; built on first use, as a thread may start before this file's statics are. */
std::map<int, StartRoutine>& startRoutines()
{
    static std::map<int, StartRoutine> routines;
    return routines;
}

void* startNoted (void* launchToRun)
{
    const auto launch = *static_cast<Launch*> (launchToRun);
    delete static_cast<Launch*> (launchToRun);

    {
        const std::lock_guard<std::mutex> lock (originsLock);
        startRoutines()[(int) gettid()] = launch.start;
    }

    return launch.start (launch.argument);
}
} // namespace

// Ours takes the place of the C library's for the whole process (the plug-ins' libraries
// included), notes each new thread's start routine and forwards to the original.
extern "C" int pthread_create (pthread_t* thread, const pthread_attr_t* attributes, StartRoutine start, void* argument)
{
    static const auto original = reinterpret_cast<int (*) (pthread_t*, const pthread_attr_t*, StartRoutine, void*)> (
        dlsym (RTLD_NEXT, "pthread_create"));

    auto* launch = new Launch { start, argument };
    const int result = original (thread, attributes, startNoted, launch);

    if (result != 0)
        delete launch;

    return result;
}

std::string test::fileThreadStartedIn (int threadId)
{
    StartRoutine start = nullptr;

    {
        const std::lock_guard<std::mutex> lock (originsLock);
        if (const auto found = startRoutines().find (threadId); found != startRoutines().end())
            start = found->second;
    }

    Dl_info info {};
    return start != nullptr && dladdr (reinterpret_cast<void*> (start), &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}
