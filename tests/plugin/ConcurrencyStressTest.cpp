// An audio thread processing without pause while another thread does everything a host and
// the editor do at once. Built with ThreadSanitizer in CI, where any race is a failure.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace test;

TEST (ConcurrencyStress, AudioKeepsRunningWhileTheHostChangesEverything)
{
    const auto duration = std::chrono::seconds (juce::SystemStats::getEnvironmentVariable ("TOVREL_STRESS_SECONDS", "4").getIntValue());

    auto processor = preparedProcessor (48000.0, 256);
    std::atomic<bool> stopping { false };
    std::atomic<long> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&] {
        auto buffer = noise (2, 256);
        juce::MidiBuffer midi;

        while (! stopping)
        {
            processor->processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
                if (! std::isfinite (buffer.getSample (0, i)))
                    allFinite = false;
            buffer = noise (2, 256, 0.5f, blocksProcessed++);
        }
    });

    juce::Random random (23);
    auto& presetManager = processor->presetManager;
    const auto presets = presetManager.getPresetList();
    juce::MemoryBlock session;

    // Whatever the machine's speed (a sanitizer slows it many times), the host side keeps going
    // until the audio thread has run a good number of blocks beside it.
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end || blocksProcessed < 200)
    {
        switch (random.nextInt (5))
        {
            case 0: presetManager.loadPreset (presets[random.nextInt (presets.size())]); break;
            case 1: processor->getStateInformation (session); break;
            case 2: if (! session.isEmpty()) processor->setStateInformation (session.getData(), (int) session.getSize()); break;
            case 3: presetManager.savePreset ("Stress"); break;
            default:
                for (int i = 0; i < 20; ++i)
                    processor->getParameters()[random.nextInt (18)]->setValueNotifyingHost (random.nextFloat());
        }
    }

    // The last word: a known setting, written while audio still runs.
    const std::vector<std::pair<const char*, float>> last { { Parameters::id (Parameters::mix), 42.0f }, { Parameters::id (Parameters::unisonVoices), 4.0f },
                                                            { Parameters::id (Parameters::feedback), 12.5f }, { Parameters::id (Parameters::monoSafe), 0.0f } };
    for (const auto& [id, value] : last)
        setPlain (processor->parameters, id, value);
    presetManager.setCurrentPresetName ("Last Word");
    std::this_thread::sleep_for (std::chrono::milliseconds (100));

    stopping = true;
    audio.join();

    EXPECT_TRUE (allFinite.load());

    // What a host would save now is exactly the last write.
    processor->getStateInformation (session);
    auto copy = std::make_unique<TovrelAudioProcessor>();
    copy->setStateInformation (session.getData(), (int) session.getSize());
    for (const auto& [id, value] : last)
        EXPECT_FLOAT_EQ (plainValue (copy->parameters, id), value) << id;
    EXPECT_EQ (copy->presetManager.getCurrentPresetName(), "Last Word");
}
