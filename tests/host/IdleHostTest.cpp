// The built plug-ins loaded in a host with nothing to do: their threads sleep until there is
// work, instead of waking the host's machine hundreds of times a second.

#include "support/HostedPlugin.h"
#include "support/ThreadOrigins.h"
#include "support/ThreadWakeups.h"

using namespace std::chrono_literals;

namespace
{
using IdlePlugin = test::HostedPluginTest;
}

TEST_P (IdlePlugin, ItsThreadsSleepUntilThereIsWork)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    std::this_thread::sleep_for (1s);

    // Only the threads the plug-in started: JUCE's hosting code has its own, one of which
    // (the LV2 worker) polls.
    const juce::File bundle (GetParam().bundle);
    auto threads = test::wakeupsOver (3s);
    threads.erase (std::remove_if (threads.begin(), threads.end(), [&] (const test::ThreadWakeups& thread) {
        return ! juce::File (test::fileThreadStartedIn (thread.id)).isAChildOf (bundle);
    }), threads.end());

    // The LV2's message thread (the plug-in runs its own on Linux; JUCE's VST3 hosting lends
    // the VST3 its run loop instead) looks in on its exit flag every 100 ms while it waits:
    // about 10 wake-ups a second. One that polled its queue would wake a thousand times. JUCE's
    // timer thread, never asleep for more than 100 ms, wakes about 20 times a second.
    ASSERT_FALSE (threads.empty()) << "no thread of the plug-in found";
    EXPECT_LT (threads.front().perSecond, 50.0) << test::describe (threads);

    test::onMessageThread ([&] { instance = nullptr; });
}

INSTANTIATE_TEST_SUITE_P (Formats, IdlePlugin, test::everyBuiltPlugin(), test::formatName);
