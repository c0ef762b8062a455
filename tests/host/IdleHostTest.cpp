// The built plug-ins loaded in a host with nothing to do: their threads sleep until there is
// work, instead of waking the host's machine hundreds of times a second.

#include "host/ClapDirectHost.h"
#include "support/HostedPlugin.h"
#include "support/ThreadOrigins.h"
#include "support/ThreadWakeups.h"

#include <X11/Xlib.h>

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

TEST (IdleClap, ItsThreadsSleepUntilThereIsWorkBeforeAndAfterItsEditor)
{
    std::unique_ptr<test::clap::Module> module;
    test::onMessageThread ([&] { module = std::make_unique<test::clap::Module> (TOVREL_CLAP_MODULE); });
    ASSERT_TRUE (module->error.isEmpty()) << module->error;
    {
        test::clap::Instance instance (*module, 48000.0, 512);
        ASSERT_TRUE (instance.error.isEmpty()) << instance.error;

        // Without a host's run loop the CLAP runs its own message thread, which must sleep;
        // while an editor is open the host's timer drives it instead, and once it closes the
        // plug-in's own thread takes over again, and sleeps again.
        const auto wakeupsOfThePlugIn = [&] {
            std::this_thread::sleep_for (1s);
            auto threads = test::wakeupsOver (3s);
            threads.erase (std::remove_if (threads.begin(), threads.end(), [&] (const test::ThreadWakeups& thread) {
                return test::fileThreadStartedIn (thread.id) != TOVREL_CLAP_MODULE;
            }), threads.end());
            return threads;
        };

        auto before = wakeupsOfThePlugIn();
        ASSERT_FALSE (before.empty()) << "no thread of the plug-in found";
        EXPECT_LT (before.front().perSecond, 50.0) << test::describe (before);

        Display* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "needs an X display (run under xvfb-run)";
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 600, 480, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);
        ASSERT_TRUE (instance.createGui (window));
        std::this_thread::sleep_for (1s);
        instance.destroyGui();
        XDestroyWindow (display, window);
        XCloseDisplay (display);

        auto after = wakeupsOfThePlugIn();
        ASSERT_FALSE (after.empty()) << "no thread of the plug-in found once its editor closed";
        EXPECT_LT (after.front().perSecond, 50.0) << test::describe (after);
    }
    test::onMessageThread ([&] { module = nullptr; });
}
