#include "dsp/WobbleEngine.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
struct WobbleFixture
{
    explicit WobbleFixture (double rate) : sampleRate (rate)
    {
        engine.prepare ({ sampleRate, 512, 2 });
    }

    double sampleRate;
    ModulatedDelayLine left, right;
    float phase = 0.0f, randomState = 0.0f;
    juce::Random random { 42 };
    WobbleEngine engine { left, right, phase, randomState, random };
};
} // namespace

TEST (WobbleEngine, ZeroDepthDelaysByExactlyFiftyMillisecondsForEveryShape)
{
    for (double sampleRate : { 44100.0, 48000.0 })
    {
        for (int shape : { WobbleLfo::sine, WobbleLfo::triangle, WobbleLfo::smoothedRandom })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, shape " + juce::String (shape));
            WobbleFixture fixture (sampleRate);
            const int centre = (int) (0.05 * sampleRate); // 2205 at 44.1 kHz
            const auto input = test::noise (2, centre + 3000);
            auto buffer = input;

            fixture.engine.process (buffer, buffer.getNumSamples(), { 3.0f, 0.0f, shape }, sampleRate);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), i < centre ? 0.0f : input.getSample (ch, i - centre)) << i;
        }
    }
}

TEST (WobbleEngine, SyncPicksTheNearestTempoDivision)
{
    struct Case { float rate; double bpm; float expected; };

    // At 120 bpm the divisions are 8, 6.006, 4, 2, 1 and 0.5 Hz; ties keep the faster one.
    const Case cases[] {
        { 2.0f, 120.0, 2.0f },
        { 0.1f, 120.0, 0.5f },
        { 10.0f, 120.0, 8.0f },
        { 5.0f, 120.0, 4.0f },   // 1 away from 4, 1.006 from 6.006
        { 7.0f, 120.0, (float) (2.0 / (double) 0.333f) },
        { 8.0f, 60.0, 4.0f },
        { 0.1f, 240.0, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (WobbleEngine::nearestSyncedRate (c.rate, c.bpm), c.expected) << c.rate << " Hz at " << c.bpm;
}

TEST (WobbleEngine, EraScalesTheDepth)
{
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, 0), 120.0f);
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, 1), 100.0f);
    EXPECT_FLOAT_EQ (WobbleEngine::eraScaledDepth (100.0f, 2), 80.0f);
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

TEST (WobbleLfo, RandomShapeDriftsSlowlyWithinBoundsWhateverTheRate)
{
    float phase = 0.0f, state = 0.0f;
    juce::Random random (7);
    WobbleLfo lfo (phase, state, random);

    float previous = 0.0f;
    for (int i = 0; i < 2000000; ++i)
    {
        const float value = lfo.next (WobbleLfo::smoothedRandom, i < 1000000 ? 0.0001f : 0.2f);
        ASSERT_GE (value, -1.0f);
        ASSERT_LT (value, 1.0f);
        ASSERT_LE (std::abs (value - previous), 0.0005f * 2.0f + 1.0e-7f);
        previous = value;
    }
}

TEST (WobbleLfo, PhaseAdvancesForEveryShape)
{
    for (int shape : { WobbleLfo::sine, WobbleLfo::triangle, WobbleLfo::smoothedRandom })
    {
        float phase = 0.9f, state = 0.0f;
        juce::Random random (1);
        WobbleLfo lfo (phase, state, random);
        lfo.next (shape, 0.15f);
        EXPECT_NEAR (phase, 0.05f, 1.0e-6f) << shape;
    }
}

TEST (WobbleEngine, MonoBlockLeavesTheRightLineUntouched)
{
    WobbleFixture stereo (48000.0), mono (48000.0);
    const auto input = test::noise (2, 6000);

    auto stereoBuffer = input;
    stereo.engine.process (stereoBuffer, 6000, { 2.0f, 60.0f, WobbleLfo::sine }, 48000.0);

    juce::AudioBuffer<float> monoBuffer (1, 6000);
    monoBuffer.copyFrom (0, 0, input, 0, 0, 6000);
    mono.engine.process (monoBuffer, 6000, { 2.0f, 60.0f, WobbleLfo::sine }, 48000.0);

    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (monoBuffer.getSample (0, i), stereoBuffer.getSample (0, i));

    // The right line never saw a sample: it still reads silence.
    float silence[20] {};
    const float delays[20] { 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f, 10.0f };
    ModulatedDelayLine::Taps taps;
    mono.right.computeTaps (delays, 20, taps);
    float* const run[1] { silence };
    ModulatedDelayLine::popThenPushWithFeedback ({ mono.right, nullptr }, run, taps, silence, 20);
    for (float sample : silence)
        EXPECT_EQ (sample, 0.0f);
}
