// While a host plays, the modulation is a function of where its timeline stands, so a bounce
// made twice, a loop played again, or a locate to the middle all sound alike.

#include "support/ChainHarness.h"
#include "support/TimelineCases.h"

#include <gtest/gtest.h>

using namespace test;

using namespace test::timeline;

namespace
{
// Where a stretch played steadily is past its start-up glides.
constexpr int steadyFrom = 4410;
} // namespace

TEST (Timeline, PlayingTheSameStretchAgainSoundsTheSame)
{
    for (const auto& setting : everySetting())
    {
        SCOPED_TRACE (setting.name);
        const auto flushed = flushedAfter (setting);
        const auto input = noise (2, flushed + (int) sampleRate, 0.5f, 4);
        const auto settings = plainValuesOf (setting);

        auto chain = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto first = renderPlaying (*chain, input, blockSize, settings, sampleRate);
        const auto second = renderPlaying (*chain, input, blockSize, settings, sampleRate);
        EXPECT_LE (largestDifference (first, second, flushed), lingering);
    }
}

TEST (Timeline, ALocateToTheMiddleSoundsAsPlayingThroughToThere)
{
    for (const auto& setting : everySetting())
    {
        SCOPED_TRACE (setting.name);
        const auto flushed = flushedAfter (setting);
        const int middle = (int) (1.7 * sampleRate);
        const auto input = noise (2, middle + flushed + (int) sampleRate, 0.5f, 4);
        const auto settings = plainValuesOf (setting);

        auto throughout = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto whole = renderPlaying (*throughout, input, blockSize, settings, sampleRate);

        // Another instance, which has played something else elsewhere first.
        auto located = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        renderPlaying (*located, noise (2, 30000, 0.5f, 8), blockSize, settings, sampleRate, 123456);
        const auto fromTheMiddle = renderPlaying (*located, partFrom (input, middle), blockSize, settings, sampleRate, middle);

        EXPECT_LE (largestDifference (fromTheMiddle, partFrom (whole, middle), flushed), lingering);
    }
}

TEST (Timeline, AfterAJumpTheFirstAudioPlayedLeavesTheLinesAsOnAnyOtherPass)
{
    // The modulation has moved to the new place before the first audio played from there is
    // read: with nothing else in the lines (silence before the jump, and a band that lets go at
    // once), the wet signal is the same from its first sample, wherever the modulators were.
    juce::AudioBuffer<float> silence (2, (int) sampleRate);
    silence.clear();
    const auto input = noise (2, (int) (0.3 * sampleRate), 0.5f, 4);

    for (const auto& modulation : modulations)
    {
        SCOPED_TRACE (modulation.name);
        auto settings = plainValuesOf (modulation);
        settings.set (Parameters::focusLow, 500.0f);

        std::array<juce::AudioBuffer<float>, 2> played;
        for (const juce::int64 before : { 0, 300000 })
        {
            auto chain = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
            renderPlaying (*chain, silence, blockSize, settings, sampleRate, before);
            played[before == 0 ? 0 : 1] = renderPlaying (*chain, input, blockSize, settings, sampleRate, 20000);
        }

        EXPECT_EQ (largestDifference (played[0], played[1]), 0.0f);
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

    for (const auto& modulation : modulations)
    {
        SCOPED_TRACE (modulation.name);
        auto chain = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        const auto played = renderPlaying (*chain, sine, blockSize, plainValuesOf (modulation), sampleRate);
        const auto looped = renderPlaying (*chain, sine, blockSize, plainValuesOf (modulation), sampleRate, 0);

        // The jump lands in the middle of a steadily playing stretch at the loop point.
        EXPECT_LE (secondDifference (looped, 0, 3 * blockSize), 4.0f * secondDifference (played, steadyFrom, played.getNumSamples()));
    }
}

TEST (Timeline, StoppedTheModulatorsRunOnByThemselves)
{
    // A stopped host keeps saying where it stopped; the LFOs neither stand still nor jump.
    const auto input = noise (2, 44100, 0.5f, 4);

    for (const auto& modulation : modulations)
    {
        SCOPED_TRACE (modulation.name);
        auto stopped = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);
        auto untold = preparedChain (sampleRate, blockSize, 2, VectorMath::fastest(), 5);

        Timeline standingStill;
        standingStill.bpm = 120.0;
        standingStill.samplePosition = 88200;
        standingStill.quarterNotes = 4.0;

        EXPECT_EQ (largestDifference (render (*stopped, input, blockSize, plainValuesOf (modulation), standingStill),
                                      render (*untold, input, blockSize, plainValuesOf (modulation))),
                   0.0f);
    }
}

TEST (Timeline, SyncedTheLfoKeepsToTheHostsBeatsWhereTheyLeaveTheSteadyTempo)
{
    // A host whose tempo changed earlier in the song: its beat at a sample is half a beat on
    // from where a steady 120 bpm would put it. The synced LFO follows the beats, so it plays
    // as it does half a beat (11025 samples) later on a steady timeline.
    const auto input = noise (2, 44100, 0.5f, 4);
    const auto synced = plainValuesOf (modulations[1]);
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

    EXPECT_LE (largestDifference (fromBeats, fromSteady, steadyFrom), 2.0e-3f);
}
