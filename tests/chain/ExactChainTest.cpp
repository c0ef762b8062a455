// The chain does its sines, cosines, tanh and delay taps in vector instructions (AVX2 where
// the processor has it, SSE2 or NEON otherwise). Against the same chain with the exact
// scalar forms, on full-scale noise, it may differ by no more than 1e-5 (-100 dBFS).

#include "presets/FactoryPresets.h"
#include "support/ChainHarness.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace test;

namespace
{
struct Setting
{
    juce::String name;
    ParameterSnapshot parameters;
};

std::vector<Setting> everySetting()
{
    std::vector<Setting> every;
    for (size_t preset = 0; preset < FactoryPresets::names.size(); ++preset)
        every.push_back ({ FactoryPresets::names[preset], FactoryPresets::plainValues (preset) });

    // Seven voices, pre-delay with feedback, wide, Mono-Safe off, the focus band moved.
    every.push_back ({ "heaviest", settings ({ { Parameters::unisonVoices, 4.0f }, { Parameters::delay, 20.0f }, { Parameters::feedback, 50.0f },
                                               { Parameters::width, 150.0f }, { Parameters::monoSafe, 0.0f }, { Parameters::focusLow, 80.0f },
                                               { Parameters::focusHigh, 12000.0f } }) });
    return every;
}

/** The largest difference between the chain with `maths` and with the exact forms. */
float largestDifference (const VectorMath& maths, double sampleRate, double seconds, const ParameterSnapshot& parameters)
{
    const auto input = noise (2, (int) (seconds * sampleRate), 1.0f, 3);
    auto fast = preparedChain (sampleRate, 512, 2, maths, 7);
    auto exact = preparedChain (sampleRate, 512, 2, VectorMath::exact(), 7);
    return test::largestDifference (render (*fast, input, 512, parameters), render (*exact, input, 512, parameters));
}
} // namespace

TEST (VectorMath, StaysWithinAHundredThousandthOfTheExactChain)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& setting : everySetting())
        {
            SCOPED_TRACE (setting.name + " at " + juce::String (sampleRate));
            const auto largest = largestDifference (VectorMath::fastest(), sampleRate, 10.0, setting.parameters);
            std::cout << "  " << setting.name << " at " << sampleRate << " Hz: " << largest << std::endl;
            EXPECT_LE (largest, 1.0e-5f);
        }
    }
}

TEST (VectorMath, TheBaselineInstructionsStayThereToo)
{
    // Where the fastest kernels are AVX2, the SSE2 ones (any x86-64 processor) run here too.
    for (const auto& setting : everySetting())
    {
        SCOPED_TRACE (setting.name);
        EXPECT_LE (largestDifference (VectorMath::baseline(), 48000.0, 2.0, setting.parameters), 1.0e-5f);
    }
}
