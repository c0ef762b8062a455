// Automating any parameter must not click. The measure: a 220 Hz sine, 512-sample blocks,
// Mix 100 %, one parameter ramped across its whole range over 4 s, against that parameter
// held still. The figure is the largest second difference of the output, a click detector.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = (int) (4 * sampleRate);
constexpr int settled = (int) (0.2 * sampleRate); // past the start-up glides and the 50 ms delay

juce::AudioBuffer<float> sine()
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
        for (int i = settled; i < output.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (output.getSample (ch, i) - 2.0f * output.getSample (ch, i - 1)
                                                   + output.getSample (ch, i - 2)));
    return largest;
}

/** A processor with every glide settled at `normalised` for the parameter, everything else
    at the test's base settings. `normalisedAt` (if given) moves it at every block. */
juce::AudioBuffer<float> run (Parameters::Index parameter, float normalised, const std::function<float (int)>& normalisedAt = {})
{
    auto processor = preparedProcessor (sampleRate, blockSize);
    processor->setRandomSeed (5);
    auto& state = processor->parameters;
    setPlain (state, Parameters::id (Parameters::mix), 100.0f);
    setPlain (state, Parameters::id (Parameters::monoSafe), 0.0f);
    if (parameter == Parameters::randomAmount)
        setPlain (state, Parameters::id (Parameters::unisonDist), 2.0f); // Randomization acts on the random rates

    auto* target = state.getParameter (Parameters::id (parameter));
    target->setValueNotifyingHost (normalised);

    return render (*processor, sine(), blockSize, [&] (int start) {
        if (normalisedAt)
            target->setValueNotifyingHost (normalisedAt (start));
    });
}
} // namespace

TEST (Automation, RampingAnyParameterAcrossItsRangeClicksNoMoreThanHoldingIt)
{
    for (size_t index = 0; index < Parameters::count; ++index)
    {
        const auto parameter = (Parameters::Index) index;
        const auto& description = Parameters::all[index];
        SCOPED_TRACE (description.id);

        // Held still at each choice, or at five points of a continuous range.
        const int numHeld = description.kind == Parameters::Kind::continuous ? 5 : (int) (description.end + 1.0f);
        float held = 0.0f;
        for (int h = 0; h < numHeld; ++h)
            held = std::max (held, largestSecondDifference (run (parameter, (float) h / (float) (numHeld - 1))));

        const auto ramped = largestSecondDifference (run (parameter, 0.0f, [] (int start) { return (float) start / (float) length; }));

        std::cout << "  " << description.id << ": ramped " << ramped << ", held " << held << " (" << ramped / held << "x)" << std::endl;
        EXPECT_LT (ramped, 2.0f * held);
    }
}
