// Automating any parameter must not click. The measure: a 220 Hz sine, Mix 100 %, one
// parameter ramped up or down, across its whole range over 4 s or over a short span at either
// end of it over 1 s, against that parameter held still. Every run first settles at the ramp's
// starting value and is measured from the start of the ramp. The figure is the largest second
// difference of the output, a click detector.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int settling = (int) (0.25 * sampleRate); // the start-up glides and the 50 ms delay

struct Ramp
{
    const char* name;
    float from, to; // normalised
    double seconds;
};

// A short span reaches ten steps into a 0.1-step range like the pre-delay's (0 to 1 ms),
// across the values where stages change how they work.
constexpr float span = 0.02f;
constexpr Ramp wholeRange[] { { "up", 0.0f, 1.0f, 4.0 }, { "down", 1.0f, 0.0f, 4.0 } };
constexpr Ramp nearTheEnds[] {
    { "up from the bottom", 0.0f, span, 1.0 },
    { "down to the bottom", span, 0.0f, 1.0 },
    { "up to the top", 1.0f - span, 1.0f, 1.0 },
    { "down from the top", 1.0f, 1.0f - span, 1.0 },
};

juce::AudioBuffer<float> sine (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) sampleRate));
    return buffer;
}

float largestSecondDifference (const juce::AudioBuffer<float>& output)
{
    float largest = 0.0f;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        for (int i = settling; i < output.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (output.getSample (ch, i) - 2.0f * output.getSample (ch, i - 1)
                                                   + output.getSample (ch, i - 2)));
    return largest;
}

/** The click figure of a processor at the test's base settings with the parameter at
    `ramp.from` while it settles, then moving along the ramp at every block. */
float clickFigure (Parameters::Index parameter, const Ramp& ramp, int blockSize)
{
    auto processor = preparedProcessor (sampleRate, blockSize);
    processor->setRandomSeed (5);
    auto& state = processor->parameters;
    setPlain (state, Parameters::id (Parameters::mix), 100.0f);
    setPlain (state, Parameters::id (Parameters::monoSafe), 0.0f);
    if (parameter == Parameters::randomAmount)
        setPlain (state, Parameters::id (Parameters::unisonDist), 2.0f); // Randomization acts on the random rates
    if (parameter == Parameters::feedback)
        setPlain (state, Parameters::id (Parameters::delay), 10.0f); // there is nothing to repeat at 0 ms

    auto* target = state.getParameter (Parameters::id (parameter));
    const int rampLength = (int) (ramp.seconds * sampleRate);

    return largestSecondDifference (render (*processor, sine (settling + rampLength), blockSize, [&] (int start) {
        const float progress = juce::jlimit (0.0f, 1.0f, (float) (start - settling) / (float) rampLength);
        target->setValueNotifyingHost (ramp.from + (ramp.to - ramp.from) * progress);
    }));
}
} // namespace

TEST (Automation, RampingAnyParameterClicksNoMoreThanHoldingIt)
{
    for (const int blockSize : { 512, 16 })
    {
        for (size_t index = 0; index < Parameters::count; ++index)
        {
            const auto parameter = (Parameters::Index) index;
            const auto& description = Parameters::all[index];
            SCOPED_TRACE (testing::Message() << description.id << ", " << blockSize << "-sample blocks");

            // Held still at each choice, or at five points of a continuous range.
            const bool continuous = description.kind == Parameters::Kind::continuous;
            const int numHeld = continuous ? 5 : (int) (description.end + 1.0f);
            float held = 0.0f;
            for (int h = 0; h < numHeld; ++h)
            {
                const float at = (float) h / (float) (numHeld - 1);
                held = std::max (held, clickFigure (parameter, { "held", at, at, 1.0 }, blockSize));
            }

            std::vector<Ramp> ramps (std::begin (wholeRange), std::end (wholeRange));
            if (continuous)
                ramps.insert (ramps.end(), std::begin (nearTheEnds), std::end (nearTheEnds));

            for (const auto& ramp : ramps)
            {
                const auto ramped = clickFigure (parameter, ramp, blockSize);
                std::cout << "  " << description.id << " " << ramp.name << " (" << blockSize << "): ramped " << ramped
                          << ", held " << held << " (" << ramped / held << "x)" << std::endl;
                EXPECT_LT (ramped, 2.0f * held) << ramp.name;
            }
        }
    }
}
