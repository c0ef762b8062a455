#pragma once

#include <string>

namespace test
{
/** The file (the program or a shared library) holding the function that the thread with this
    kernel thread id was started with; empty for a thread the process had before, or that ended.
    Tells a plug-in's threads from its host's. The test binary that uses it links
    ThreadOrigins.cpp, which interposes pthread_create for the whole process. */
std::string fileThreadStartedIn (int threadId);
} // namespace test
