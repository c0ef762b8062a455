#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace test
{
/** How often one of this process's threads woke up a second. */
struct ThreadWakeups
{
    int id;
    juce::String name;
    double perSecond;
};

/** Every thread of this process with its voluntary context switches so far, by thread id: the
    kernel counts one each time a thread sleeps and is woken again (preemptions, which a busy
    machine adds, are left out). */
inline std::map<int, std::pair<juce::String, long long>> contextSwitchesByThread()
{
    std::map<int, std::pair<juce::String, long long>> threads;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        const auto task = entry.getFile();
        long long switches = 0;

        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        threads[task.getFileName().getIntValue()] = { task.getChildFile ("comm").loadFileAsString().trim(), switches };
    }

    return threads;
}

/** The wake-ups a second of each thread that lived through `interval`, busiest first. The
    calling thread, which sleeps meanwhile, is among them. */
inline std::vector<ThreadWakeups> wakeupsOver (std::chrono::milliseconds interval)
{
    const auto before = contextSwitchesByThread();
    std::this_thread::sleep_for (interval);
    const auto after = contextSwitchesByThread();

    std::vector<ThreadWakeups> found;
    const auto seconds = std::chrono::duration<double> (interval).count();

    for (const auto& [id, thread] : after)
        if (const auto earlier = before.find (id); earlier != before.end())
            found.push_back ({ id, thread.first, (double) (thread.second - earlier->second.second) / seconds });

    std::sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a.perSecond > b.perSecond; });
    return found;
}

/** One line per thread, "name (id): N/s", for a failure message. */
inline juce::String describe (const std::vector<ThreadWakeups>& threads)
{
    juce::StringArray lines;
    for (const auto& thread : threads)
        lines.add (thread.name + " (" + juce::String (thread.id) + "): " + juce::String (thread.perSecond, 1) + "/s");
    return lines.joinIntoString ("\n");
}
} // namespace test
