// The built CLAP plug-in on a host's audio thread: blocks of every length the host announced,
// with events inside them, and nothing allocated or locked by the plug-in's library.

#include "host/ClapDirectHost.h"
#include "parameters/Parameters.h"
#include "support/AudioThreadChecks.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

TEST (ClapAudioThread, BlocksWithEventsNeitherAllocateNorLock)
{
    constexpr int prepared = 512;
    std::unique_ptr<test::clap::Module> module;
    test::onMessageThread ([&] { module = std::make_unique<test::clap::Module> (TOVREL_CLAP_MODULE); });
    ASSERT_TRUE (module->error.isEmpty()) << module->error;
    {
        test::clap::Instance instance (*module, 48000.0, prepared);
        ASSERT_TRUE (instance.error.isEmpty()) << instance.error;

        std::vector<clap_id> ids;
        for (const auto& description : Parameters::all)
            ids.push_back (*instance.idOf (description.name));
        const auto bypass = *instance.idOf ("Bypass");

        const auto signal = test::noise (2, prepared, 0.5f, 5);
        juce::AudioBuffer<float> output (2, prepared);
        juce::Random random (4);
        juce::int64 position = 0;

        const auto play = [&] (int length, const std::vector<test::clap::Event>& events) {
            instance.process (signal, output, 0, length, position, events);
            position += length;
        };

        // A first block with events sets up what the wrapper sets up once per audio thread.
        play (prepared, { { test::clap::Event::value, ids[0], 10, 0.3 } });

        test::AudioThreadChecks quiet, automated;
        quiet.onlyFromLibraryOf (module->getEntryPoint());
        automated.onlyFromLibraryOf (module->getEntryPoint());
        int changes = 0;

        for (int block = 0; block < 200; ++block)
        {
            const int length = block % 3 == 0 ? prepared : 1 + random.nextInt (prepared);
            std::vector<test::clap::Event> events;
            if (block % 2 == 1)
            {
                const auto index = (size_t) (block / 2) % Parameters::count;
                const auto& description = Parameters::all[index];
                const auto offset = (uint32_t) random.nextInt (length);
                events.push_back ({ test::clap::Event::value, ids[index], offset,
                                    description.start + (description.end - description.start) * random.nextDouble() });
                events.push_back ({ test::clap::Event::modulation, ids[(size_t) Parameters::mix], offset, 10.0 * random.nextDouble() });
                events.push_back ({ test::clap::Event::value, bypass, (uint32_t) random.nextInt (length), (double) (block % 4 == 1) });
                ++changes;
            }

            auto& checks = events.empty() ? quiet : automated;
            checks.start();
            play (length, events);
            checks.stop();
        }

        EXPECT_EQ (quiet.allocations() + automated.allocations(), 0u) << quiet.firstOffence() << automated.firstOffence();
        EXPECT_EQ (quiet.locks(), 0u) << quiet.firstOffence();
        // As in the other wrappers, JUCE tells a parameter's listeners of a change under the
        // locks of its two listener lists.
        EXPECT_LE (automated.locks(), 2u * (size_t) changes) << automated.firstOffence();
    }
    test::onMessageThread ([&] { module = nullptr; });
}
