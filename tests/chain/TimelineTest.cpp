// While a host plays, the modulation is a function of where its timeline stands, so a bounce
// made twice, a loop played again, or a locate to the middle all sound alike.

#include "support/ChainHarness.h"
#include "support/TimelineCases.h"

#include <gtest/gtest.h>

using namespace test;

using namespace test::timeline;

namespace
{
struct ChainModulation
{
    const char* name;
    ParameterSnapshot settings;
};

std::vector<ChainModulation> everyModulator()
{
    std::vector<ChainModulation> every;
    for (const auto& modulation : modulations)
    {
        auto snapshot = ParameterSnapshot::defaults();
        for (const auto& [parameter, value] : plainValuesOf (modulation))
            snapshot.set (parameter, value);
        every.push_back ({ modulation.name, snapshot });
    }
    return every;
}
} // namespace

TEST (Timeline, PlayingTheSameStretchAgainSoundsTheSame)
{
    const auto input = noise (2, (int) (3 * sampleRate), 0.5f, 4);

    for (const auto& modulation : everyModulator())
    {
        SCOPED_TRACE (modulation.name);
        auto chain = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto first = renderPlaying (*chain, input, blockSize, modulation.settings, sampleRate);
        const auto second = renderPlaying (*chain, input, blockSize, modulation.settings, sampleRate);
        EXPECT_LE (largestDifference (first, second, settled), lingering);
    }
}

TEST (Timeline, ALocateToTheMiddleSoundsAsPlayingThroughToThere)
{
    const auto input = noise (2, (int) (3 * sampleRate), 0.5f, 4);
    const int middle = (int) (1.7 * sampleRate);

    juce::AudioBuffer<float> secondHalf (2, input.getNumSamples() - middle);
    for (int ch = 0; ch < 2; ++ch)
        secondHalf.copyFrom (ch, 0, input, ch, middle, secondHalf.getNumSamples());

    for (const auto& modulation : everyModulator())
    {
        SCOPED_TRACE (modulation.name);
        auto throughout = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto whole = renderPlaying (*throughout, input, blockSize, modulation.settings, sampleRate);

        // Another instance, which has played something else elsewhere first.
        auto located = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        renderPlaying (*located, noise (2, 30000, 0.5f, 8), blockSize, modulation.settings, sampleRate, 123456);
        const auto fromTheMiddle = renderPlaying (*located, secondHalf, blockSize, modulation.settings, sampleRate, middle);

        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < secondHalf.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (fromTheMiddle.getSample (ch, i) - whole.getSample (ch, middle + i)));
        EXPECT_LE (largest, lingering);
    }
}

TEST (Timeline, AJumpMovesTheModulationOverAGlideWithoutAClick)
{
    // A loop back to the start: the delay curve moves to where the timeline now is over 50 ms,
    // bending the pitch a little, where a jump of the curve would click (a step of the output
    // hundreds of times the steady stretch's largest second difference).
    juce::AudioBuffer<float> sine (2, (int) (2 * sampleRate));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) sampleRate));

    const auto secondDifference = [] (const juce::AudioBuffer<float>& audio, int from, int to) {
        float largest = 0.0f;
        for (int i = std::max (from, 2); i < to; ++i)
            largest = std::max (largest, std::abs (audio.getSample (0, i) - 2.0f * audio.getSample (0, i - 1) + audio.getSample (0, i - 2)));
        return largest;
    };

    for (const auto& modulation : everyModulator())
    {
        SCOPED_TRACE (modulation.name);
        auto chain = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto played = renderPlaying (*chain, sine, blockSize, modulation.settings, sampleRate);
        const auto looped = renderPlaying (*chain, sine, blockSize, modulation.settings, sampleRate, 0);

        // The jump lands in the middle of a steadily playing stretch at the loop point.
        EXPECT_LE (secondDifference (looped, 0, 3 * blockSize), 4.0f * secondDifference (played, settled, played.getNumSamples()));
    }
}

TEST (Timeline, StoppedTheModulatorsRunOnByThemselves)
{
    // A stopped host keeps saying where it stopped; the LFOs neither stand still nor jump.
    const auto input = noise (2, 44100, 0.5f, 4);

    for (const auto& modulation : everyModulator())
    {
        SCOPED_TRACE (modulation.name);
        auto stopped = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        auto untold = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);

        Timeline standingStill;
        standingStill.bpm = 120.0;
        standingStill.samplePosition = 88200;
        standingStill.quarterNotes = 4.0;

        EXPECT_EQ (largestDifference (render (*stopped, input, blockSize, modulation.settings, standingStill),
                                      render (*untold, input, blockSize, modulation.settings)),
                   0.0f);
    }
}

TEST (Timeline, SyncedTheLfoKeepsToTheHostsBeatsWhereTheyLeaveTheSteadyTempo)
{
    // A host whose tempo changed earlier in the song: its beat at a sample is half a beat on
    // from where a steady 120 bpm would put it. The synced LFO follows the beats, so it plays
    // as it does half a beat (11025 samples) later on a steady timeline.
    const auto input = noise (2, 44100, 0.5f, 4);
    const auto synced = everyModulator()[1].settings;
    constexpr juce::int64 start = 100000, halfABeat = 11025;

    auto onTheBeats = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
    auto steady = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
    juce::AudioBuffer<float> fromBeats (input), fromSteady (input);
    juce::dsp::AudioBlock<float> beatsBlock (fromBeats), steadyBlock (fromSteady);

    for (int at = 0; at < input.getNumSamples(); at += blockSize)
    {
        const auto length = (size_t) std::min (blockSize, input.getNumSamples() - at);
        Timeline movedBeats, steadyTimeline;
        movedBeats.bpm = steadyTimeline.bpm = 120.0;
        movedBeats.isPlaying = steadyTimeline.isPlaying = true;
        movedBeats.samplePosition = start + at;
        movedBeats.quarterNotes = (double) (start + at) / sampleRate * 2.0 + 0.5;
        steadyTimeline.samplePosition = start + halfABeat + at;
        steadyTimeline.quarterNotes = (double) (start + halfABeat + at) / sampleRate * 2.0;

        onTheBeats->setParameters (synced, movedBeats);
        auto beatsPart = beatsBlock.getSubBlock ((size_t) at, length);
        onTheBeats->process (juce::dsp::ProcessContextReplacing<float> (beatsPart));

        steady->setParameters (synced, steadyTimeline);
        auto steadyPart = steadyBlock.getSubBlock ((size_t) at, length);
        steady->process (juce::dsp::ProcessContextReplacing<float> (steadyPart));
    }

    EXPECT_LE (largestDifference (fromBeats, fromSteady, settled), 2.0e-3f);
}
