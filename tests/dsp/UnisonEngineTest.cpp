#include "dsp/UnisonEngine.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
struct UnisonFixture
{
    explicit UnisonFixture (double rate, int numChannels = 2) : sampleRate (rate)
    {
        engine.prepare ({ sampleRate, 512, (juce::uint32) numChannels });
    }

    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, const UnisonEngine::Settings& settings)
    {
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        output.clear();
        engine.process (input, output, input.getNumSamples(), settings, sampleRate);
        return output;
    }

    double sampleRate;
    UnisonEngine::DelayLines left, right;
    UnisonEngine::VoiceValues phases {}, offsets {};
    juce::Random random { 3 };
    UnisonEngine engine { left, right, phases, offsets, random };
};
} // namespace

TEST (UnisonEngine, WithoutDetuneOrSpreadEveryVoiceIsTheCentredInputFiftyMillisecondsLate)
{
    for (int numVoices : { 2, 3, 4, 5, 7 })
    {
        SCOPED_TRACE (numVoices);
        UnisonFixture fixture (44100.0);
        const auto input = test::noise (2, 5000, 1.0f);
        const auto output = fixture.process (input, { numVoices, 0.0f, UnisonEngine::linear, 0.0f });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const float earlier = i < 2205 ? 0.0f : input.getSample (ch, i - 2205);
                ASSERT_NEAR (output.getSample (ch, i), std::tanh (0.70710678f * earlier), 2.0e-6f) << i;
            }
    }
}

TEST (UnisonEngine, FullSpreadPutsTheOuterVoicesHardLeftAndRight)
{
    auto [left0, right0] = UnisonEngine::panGains (UnisonEngine::voicePosition (0, 2), 1.0f);
    auto [left1, right1] = UnisonEngine::panGains (UnisonEngine::voicePosition (1, 2), 1.0f);
    EXPECT_FLOAT_EQ (left0, 1.0f);
    EXPECT_NEAR (right0, 0.0f, 1.0e-7f);
    EXPECT_NEAR (left1, 0.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (right1, 1.0f);

    // In the signal: each channel carries one voice at full gain before the 1/2 scaling.
    UnisonFixture fixture (44100.0);
    auto input = test::noise (2, 4000, 1.0f);
    const auto output = fixture.process (input, { 2, 0.0f, UnisonEngine::linear, 100.0f });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2205; i < 4000; ++i)
            ASSERT_NEAR (output.getSample (ch, i), std::tanh (0.5f * input.getSample (ch, i - 2205)), 1.0e-6f);
}

TEST (UnisonEngine, VoicesSitEvenlyAcrossTheField)
{
    const float expected[] { -1.0f, -2.0f / 3.0f, -1.0f / 3.0f, 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    for (int v = 0; v < 7; ++v)
        EXPECT_NEAR (UnisonEngine::voicePosition (v, 7), expected[v], 1.0e-6f);

    EXPECT_EQ (UnisonEngine::voicePosition (1, 3), 0.0f);
}

TEST (UnisonEngine, DistributionsSetTheVoiceRates)
{
    struct Case { int distribution; float position, offset, expected; };
    const Case cases[] {
        { UnisonEngine::linear,      -1.0f, 0.0f, 0.35f },
        { UnisonEngine::linear,       0.0f, 0.0f, 0.5f },
        { UnisonEngine::linear,       1.0f, 0.0f, 0.65f },
        { UnisonEngine::exponential, -1.0f, 0.0f, 0.25f },
        { UnisonEngine::exponential,  0.5f, 0.0f, 0.5625f },
        { UnisonEngine::exponential,  1.0f, 0.0f, 0.75f },
        { UnisonEngine::randomised,   1.0f, -1.0f, 0.3f },
        { UnisonEngine::randomised,  -1.0f, 0.5f, 0.6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (UnisonEngine::voiceRate (c.distribution, c.position, c.offset), c.expected, 1.0e-6f)
            << "distribution " << c.distribution << " at " << c.position;

    // Three voices, "Linear": swings 0.8, 1 and 1.2 times the base swing.
    const float base = UnisonEngine::voiceSwing (0.0f, 50.0f, 48000.0f);
    EXPECT_NEAR (base, 0.003f * 48000.0f, 1.0e-3f);
    EXPECT_NEAR (UnisonEngine::voiceSwing (-1.0f, 50.0f, 48000.0f) / base, 0.8f, 1.0e-6f);
    EXPECT_NEAR (UnisonEngine::voiceSwing (1.0f, 50.0f, 48000.0f) / base, 1.2f, 1.0e-6f);
}

TEST (UnisonEngine, FullScaleInputStaysBelowFullScale)
{
    UnisonFixture fixture (48000.0);
    juce::AudioBuffer<float> square (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            square.setSample (ch, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);

    for (int distribution : { UnisonEngine::linear, UnisonEngine::exponential, UnisonEngine::randomised })
    {
        const auto output = fixture.process (square, { 7, 50.0f, distribution, 0.0f });
        EXPECT_LT (output.getMagnitude (0, 48000), 1.0f);
    }
}

TEST (UnisonEngine, InactiveVoicesKeepTheirPhases)
{
    UnisonFixture fixture (48000.0);
    const auto input = test::noise (2, 4800);
    const UnisonEngine::Settings seven { 7, 20.0f, UnisonEngine::linear, 75.0f };
    const UnisonEngine::Settings two { 2, 20.0f, UnisonEngine::linear, 75.0f };

    fixture.process (input, seven);
    const auto phasesAfterSeven = fixture.phases;

    fixture.process (input, two);
    for (int v = 2; v < 7; ++v)
        EXPECT_EQ (fixture.phases[(size_t) v], phasesAfterSeven[(size_t) v]) << "voice " << v;
    for (int v = 0; v < 2; ++v)
        EXPECT_NE (fixture.phases[(size_t) v], phasesAfterSeven[(size_t) v]) << "voice " << v;

    const auto phasesAfterTwo = fixture.phases;
    fixture.process (input, seven);
    for (int v = 2; v < 7; ++v)
    {
        const float rate = UnisonEngine::voiceRate (UnisonEngine::linear, UnisonEngine::voicePosition (v, 7), 0.0f);
        const float expected = std::fmod (phasesAfterTwo[(size_t) v] + rate * 0.1f, 1.0f);
        EXPECT_NEAR (fixture.phases[(size_t) v], expected, 1.0e-3f) << "voice " << v;
    }
}

TEST (UnisonEngine, PrepareRestartsPhasesAndDrawsNewOffsets)
{
    UnisonFixture fixture (48000.0);
    for (int v = 0; v < 7; ++v)
    {
        EXPECT_FLOAT_EQ (fixture.phases[(size_t) v], (float) v / 7.0f);
        EXPECT_GE (fixture.offsets[(size_t) v], -1.0f);
        EXPECT_LT (fixture.offsets[(size_t) v], 1.0f);
    }

    const auto firstOffsets = fixture.offsets;
    fixture.engine.prepare ({ 48000.0, 512, 2 });
    EXPECT_NE (fixture.offsets, firstOffsets);
}

TEST (UnisonEngine, MonoBlockRunsTheLeftLinesOnly)
{
    UnisonFixture stereo (48000.0), mono (48000.0, 1);
    const auto input = test::noise (2, 6000);
    const UnisonEngine::Settings settings { 5, 30.0f, UnisonEngine::exponential, 60.0f };

    const auto stereoOut = stereo.process (input, settings);

    juce::AudioBuffer<float> monoIn (1, 6000);
    monoIn.copyFrom (0, 0, input, 0, 0, 6000);
    const auto monoOut = mono.process (monoIn, settings);

    ASSERT_EQ (monoOut.getNumChannels(), 1);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i));
}
