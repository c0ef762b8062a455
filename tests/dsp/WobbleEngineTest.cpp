#include "dsp/WobbleEngine.h"
#include "support/Signals.h"
#include "support/StageHarness.h"

#include <gtest/gtest.h>

namespace
{
/** A ramp through a Lagrange delay line comes out exactly as the ramp `delay` samples
    earlier, so the delay each sample met can be read back from the output. */
juce::AudioBuffer<float> ramp (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) i * 0.001f);
    return buffer;
}

float delayMetBy (const juce::AudioBuffer<float>& rampThroughEngine, int channel, int i)
{
    return (float) i - rampThroughEngine.getSample (channel, i) * 1000.0f;
}

/** The delay curve the engine should follow from its first sample, for held settings. */
std::vector<float> expectedDelays (double sampleRate, float rateHz, float depthCents, int numSamples)
{
    const float fs = (float) sampleRate;
    const float centre = 0.05f * fs;
    const float swing = (std::pow (2.0f, depthCents / 1200.0f) - 1.0f) * centre;
    std::vector<float> delays;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = (float) std::fmod ((double) i * (double) (rateHz / fs), 1.0);
        delays.push_back (std::sin (juce::MathConstants<float>::twoPi * phase) * swing + centre);
    }
    return delays;
}

juce::AudioBuffer<float> wobble (const juce::AudioBuffer<float>& input, double sampleRate, const WobbleEngine::Settings& settings,
                                 int blockSize = 512)
{
    WobbleEngine engine;
    engine.setRandomSeed (42);
    engine.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) input.getNumChannels() });
    auto buffer = input;
    test::processInPlace (engine, buffer, blockSize, [&] (int) { engine.setSettings (settings); });
    return buffer;
}
} // namespace

TEST (WobbleEngine, ZeroDepthDelaysByExactlyFiftyMillisecondsForEveryShape)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        for (auto shape : { WobbleLfo::sine, WobbleLfo::triangle, WobbleLfo::smoothedRandom })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, shape " + juce::String (shape));
            const int centre = (int) (0.05 * sampleRate); // 2205 at 44.1 kHz
            const auto input = test::noise (2, centre + 3000);
            const auto output = wobble (input, sampleRate, { 3.0f, 0.0f, shape }, input.getNumSamples());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), i < centre ? 0.0f : input.getSample (ch, i - centre)) << i;
        }
    }
}

TEST (WobbleEngine, FollowsTheLfoFromTheFirstSampleWhateverTheBlocks)
{
    // Held settings take effect at once, without a glide from anywhere.
    const auto input = ramp (2, 12000);
    const auto expected = expectedDelays (48000.0, 3.0f, 100.0f, 12000);

    for (int blockSize : { 12000, 512, 37 })
    {
        SCOPED_TRACE (blockSize);
        const auto output = wobble (input, 48000.0, { 3.0f, 100.0f, WobbleLfo::sine }, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 2700; i < 12000; ++i)
                ASSERT_NEAR (delayMetBy (output, ch, i), expected[(size_t) i], 0.01f) << i;
    }
}

TEST (WobbleEngine, DepthAndShapeChangesGlideInsteadOfJumping)
{
    // Either change, made at once, would move the delay by tens of samples in one step.
    struct Change { const char* what; WobbleEngine::Settings before, after; };
    const Change changes[] {
        { "depth", { 3.0f, 0.0f, WobbleLfo::sine }, { 3.0f, 100.0f, WobbleLfo::sine } },
        { "shape", { 3.0f, 100.0f, WobbleLfo::sine }, { 3.0f, 100.0f, WobbleLfo::triangle } },
        { "shape to random", { 3.0f, 100.0f, WobbleLfo::sine }, { 3.0f, 100.0f, WobbleLfo::smoothedRandom } },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        WobbleEngine engine;
        engine.prepare ({ 48000.0, 480, 1 });
        auto output = ramp (1, 9600);
        const int changeAt = 4920; // where the sine is near its peak: the triangle differs most

        test::processInPlace (engine, output, 24, [&] (int start) {
            engine.setSettings (start < changeAt ? change.before : change.after);
        });

        // The delay still moves smoothly, by well under a sample from one sample to the next.
        float largestStep = 0.0f;
        for (int i = 3000; i < 9600; ++i)
            largestStep = std::max (largestStep, std::abs (delayMetBy (output, 0, i) - delayMetBy (output, 0, i - 1)));
        EXPECT_LT (largestStep, 0.5f);
    }
}

TEST (WobbleEngine, SyncPicksTheNearestTempoDivision)
{
    struct Case { float rate; double bpm; float expected; const char* name; };

    // At 120 bpm the divisions are 8, 6.006, 4, 2, 1 and 0.5 Hz; ties keep the faster one.
    const Case cases[] {
        { 2.0f, 120.0, 2.0f, "1/4" },
        { 0.1f, 120.0, 0.5f, "1 bar" },
        { 10.0f, 120.0, 8.0f, "1/16" },
        { 5.0f, 120.0, 4.0f, "1/8" },   // 1 away from 4, 1.006 from 6.006
        { 7.0f, 120.0, (float) (2.0 / (double) 0.333f), "1/8T" },
        { 8.0f, 60.0, 4.0f, "1/16" },
        { 0.1f, 240.0, 1.0f, "1 bar" },
        { 1.2f, 120.0, 1.0f, "1/2" },
    };

    for (const auto& c : cases)
    {
        const auto division = WobbleEngine::nearestSyncDivision (c.rate, c.bpm);
        EXPECT_FLOAT_EQ (division.rateHz, c.expected) << c.rate << " Hz at " << c.bpm;
        EXPECT_STREQ (division.name, c.name) << c.rate << " Hz at " << c.bpm;
    }
}

TEST (WobbleEngine, EraScalesTheDepth)
{
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, WobbleEngine::sixties), 120.0f);
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, WobbleEngine::seventies), 100.0f);
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, WobbleEngine::eighties), 80.0f);
}

TEST (WobbleLfo, TriangleIsInPhaseWithTheSine)
{
    struct Point { float phase, value; };
    for (auto point : { Point { 0.0f, 0.0f }, Point { 0.125f, 0.5f }, Point { 0.25f, 1.0f }, Point { 0.5f, 0.0f },
                        Point { 0.75f, -1.0f }, Point { 0.875f, -0.5f }, Point { 1.0f, 0.0f } })
        EXPECT_FLOAT_EQ (WobbleLfo::triangleAt (point.phase), point.value) << point.phase;

    // Continuous across the corners.
    for (float corner : { 0.25f, 0.75f })
        EXPECT_NEAR (WobbleLfo::triangleAt (std::nextafter (corner, 0.0f)), WobbleLfo::triangleAt (corner), 1.0e-6f);
}

TEST (WobbleLfo, RandomShapeMovesSmoothlyBetweenLevelsEachCycleHolds)
{
    // Levels in [-1, 1), reached at each cycle's start; between them an S-curve whose steepest
    // step at a rate r (cycles per sample) is 1.5 r times the distance between two levels.
    WobbleLfo lfo;
    lfo.setRandomSeed (7);
    lfo.reset();

    float phases[64], values[64];
    std::int64_t cycles[64];
    float previous = lfo.randomLevelOf (0);
    const float increment = 3.0f / 48000.0f;

    for (int run = 0; run < 48000 * 60 / 64; ++run)
    {
        lfo.advance (increment, phases, cycles, 64);
        lfo.valuesOf (WobbleLfo::smoothedRandom, phases, cycles, values, 64);

        for (int i = 0; i < 64; ++i)
        {
            ASSERT_GE (values[i], -1.0f);
            ASSERT_LT (values[i], 1.0f);
            ASSERT_LE (std::abs (values[i] - previous), 1.5f * increment * 2.0f + 1.0e-6f);
            previous = values[i];

            if (juce::exactlyEqual (phases[i], 0.0f))
            {
                ASSERT_EQ (values[i], lfo.randomLevelOf (cycles[i]));
            }
        }
    }

    // A cycle's level depends on the seed and the cycle alone, and the levels spread over
    // the range.
    WobbleLfo same;
    same.setRandomSeed (7);
    float lowest = 1.0f, highest = -1.0f;
    for (std::int64_t cycle = -500; cycle < 500; ++cycle)
    {
        ASSERT_EQ (same.randomLevelOf (cycle), lfo.randomLevelOf (cycle));
        lowest = std::min (lowest, lfo.randomLevelOf (cycle));
        highest = std::max (highest, lfo.randomLevelOf (cycle));
    }
    EXPECT_LT (lowest, -0.95f);
    EXPECT_GT (highest, 0.95f);
}

TEST (WobbleLfo, PhaseWrapsAroundAndShapesDoNotMoveIt)
{
    WobbleLfo lfo;
    float phases[2], values[2];
    std::int64_t cycles[2];
    lfo.advance (0.9f, phases, cycles, 1);
    for (auto shape : { WobbleLfo::sine, WobbleLfo::triangle, WobbleLfo::smoothedRandom })
        lfo.valuesOf (shape, phases, cycles, values, 1);
    lfo.advance (0.15f, phases, cycles, 1);
    EXPECT_FLOAT_EQ (phases[0], 0.9f);
    EXPECT_EQ (cycles[0], 0);
    EXPECT_NEAR (lfo.getPhase(), 0.05f, 1.0e-6f);
    EXPECT_EQ (lfo.getPosition().getWholeCycles(), 1);
}

TEST (LfoPhase, WhereASteadyLfoStandsIsWhatRunningItThereGives)
{
    // Forwards and backwards, any length: the closed form and the runs agree to the bit, whole
    // cycles included.
    for (const float increment : { 10.0f / 44100.0f, 0.37f / 96000.0f, 0.5f, 0.999f })
    {
        for (const float start : { 0.0f, 3.0f / 7.0f })
        {
            LfoPhase running;
            running.set (start);
            float phases[97];
            std::int64_t cycles[97];
            std::int64_t done = 0;

            for (int run = 0; run < 300; ++run)
            {
                const int length = 1 + run % 97;
                running.run (increment, phases, length, cycles);

                for (int i = 0; i < length; ++i)
                {
                    const auto expected = LfoPhase::after (start, increment, done + i);
                    ASSERT_EQ (phases[i], expected.get());
                    ASSERT_EQ (cycles[i], expected.getWholeCycles());
                }

                done += length;
                ASSERT_TRUE (running == LfoPhase::after (start, increment, done));
            }

            const auto before = LfoPhase::after (start, increment, -1000);
            const auto back = LfoPhase::after (start, increment, 0);
            EXPECT_NEAR (back.distanceTo (before), -std::remainder (1000.0 * increment, 1.0), 1.0e-9);
            EXPECT_EQ (before.getWholeCycles(), (std::int64_t) std::floor (start - 1000.0 * (double) increment));
        }
    }

    EXPECT_EQ (LfoPhase::atCycles (-0.25).getWholeCycles(), -1);
    EXPECT_NEAR (LfoPhase::atCycles (-0.25).getPrecisely(), 0.75, 1.0e-15);
    EXPECT_NEAR (LfoPhase::atCycles (12.125).getPrecisely(), 0.125, 1.0e-15);
}

TEST (WobbleLfo, PhaseAfterAnHourIsWhereTheIncrementsAddUpTo)
{
    // An hour at 48 kHz of the fastest rate and of a slow one, in runs of varying length as
    // blocks would cut them, against the closed form in exact integer arithmetic: the float
    // increment is m × 2^e with m a 24-bit whole number, so n increments are n × m × 2^e
    // cycles (n × m stays under 2^53 here).
    for (const float rateHz : { 10.0f, 0.37f })
    {
        const float increment = rateHz / 48000.0f;
        const std::int64_t samples = 3600LL * 48000;

        WobbleLfo lfo;
        float phases[64];
        for (std::int64_t done = 0; done < samples;)
        {
            const int length = (int) std::min<std::int64_t> (samples - done, 17 + done % 47);
            lfo.advance (increment, phases, nullptr, length);
            done += length;
        }

        int exponent = 0;
        const double mantissa = std::frexp ((double) increment, &exponent); // increment = mantissa × 2^exponent
        const auto wholeMantissa = (std::uint64_t) std::ldexp (mantissa, 24);
        const std::uint64_t numerator = wholeMantissa * (std::uint64_t) samples; // cycles × 2^(24 - exponent)
        const int shift = 24 - exponent;
        const std::uint64_t cycleMask = (std::uint64_t { 1 } << shift) - 1;
        const double expected = std::ldexp ((double) (numerator & cycleMask), -shift);

        EXPECT_NEAR (lfo.getPhasePrecisely(), expected, 1.0e-12) << rateHz << " Hz";
    }
}

TEST (WobbleEngine, MonoBlockLeavesTheRightLineUntouched)
{
    const WobbleEngine::Settings settings { 2.0f, 60.0f, WobbleLfo::sine };
    const auto input = test::noise (2, 6000);
    const auto stereoOut = wobble (input, 48000.0, settings);

    WobbleEngine engine;
    engine.prepare ({ 48000.0, 512, 2 });
    juce::AudioBuffer<float> mono (1, 6000);
    mono.copyFrom (0, 0, input, 0, 0, 6000);
    test::processInPlace (engine, mono, 512, [&] (int) { engine.setSettings (settings); });

    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (mono.getSample (0, i), stereoOut.getSample (0, i));

    // The right line never saw a sample: a stereo block that follows reads silence from it.
    auto next = test::noise (2, 512, 0.5f, 9);
    engine.setSettings (settings);
    test::processInPlace (engine, next);
    EXPECT_GT (next.getMagnitude (0, 0, 512), 0.1f);
    EXPECT_EQ (next.getMagnitude (1, 0, 512), 0.0f);
}
