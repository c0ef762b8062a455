// The chain does its sines, cosines, tanh and delay taps in vector instructions (AVX2 where
// the processor has it, SSE2 or NEON otherwise). Against the same chain with the exact
// scalar forms, on full-scale noise, it may differ by no more than 1e-5 (-100 dBFS).

#include "support/ExactMaths.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace test;

namespace
{
using Settings = std::vector<std::pair<Parameters::Index, float>>;

// Seven voices, pre-delay with feedback, wide, Mono-Safe off, the focus band moved.
const Settings heaviest { { Parameters::unisonVoices, 4.0f }, { Parameters::delay, 20.0f }, { Parameters::feedback, 50.0f },
                          { Parameters::width, 150.0f },      { Parameters::monoSafe, 0.0f }, { Parameters::focusLow, 80.0f },
                          { Parameters::focusHigh, 12000.0f } };

juce::AudioBuffer<float> render (const VectorMath& maths, double sampleRate, double seconds, const juce::String& preset,
                                  const Settings& settings)
{
    auto processor = preparedProcessor (sampleRate, 512, maths);
    processor->setRandomSeed (7);
    processor->prepareToPlay (sampleRate, 512);

    if (preset.isNotEmpty())
    {
        EXPECT_TRUE (processor->presetManager.loadPreset (preset));
    }
    for (const auto& [parameter, value] : settings)
        setPlain (processor->parameters, Parameters::id (parameter), value);

    return test::render (*processor, noise (2, (int) (seconds * sampleRate), 1.0f, 3), 512);
}

/** The largest difference between the chain with `maths` and with the exact forms. */
float largestDifference (const VectorMath& maths, double sampleRate, double seconds, const juce::String& preset, const Settings& settings)
{
    const auto fast = render (maths, sampleRate, seconds, preset, settings);
    const auto exact = render (exactMaths(), sampleRate, seconds, preset, settings);

    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fast.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (fast.getSample (ch, i) - exact.getSample (ch, i)));
    return largest;
}

struct Setting
{
    juce::String preset;
    Settings settings;
    juce::String name() const { return preset.isNotEmpty() ? preset : juce::String ("heaviest"); }
};

std::vector<Setting> everySetting()
{
    std::vector<Setting> settings;
    for (const auto* name : { "Default", "70s Tape Wobble", "Cassette Lo-Fi", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" })
        settings.push_back ({ name, {} });
    settings.push_back ({ {}, heaviest });
    return settings;
}
} // namespace

TEST (VectorMath, StaysWithinAHundredThousandthOfTheExactChain)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& setting : everySetting())
        {
            SCOPED_TRACE (setting.name() + " at " + juce::String (sampleRate));
            const auto largest = largestDifference (VectorMath::fastest(), sampleRate, 10.0, setting.preset, setting.settings);
            std::cout << "  " << setting.name() << " at " << sampleRate << " Hz: " << largest << std::endl;
            EXPECT_LE (largest, 1.0e-5f);
        }
    }
}

TEST (VectorMath, TheBaselineInstructionsStayThereToo)
{
    // Where the fastest kernels are AVX2, the SSE2 ones (any x86-64 processor) run here too.
    for (const auto& setting : everySetting())
    {
        SCOPED_TRACE (setting.name());
        EXPECT_LE (largestDifference (VectorMath::baseline(), 48000.0, 2.0, setting.preset, setting.settings), 1.0e-5f);
    }
}
