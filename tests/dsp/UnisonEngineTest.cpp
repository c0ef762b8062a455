#include "dsp/UnisonEngine.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
struct UnisonFixture
{
    explicit UnisonFixture (double rate, int numChannels = 2) : sampleRate (rate)
    {
        engine.setRandomSeed (3);
        engine.prepare ({ sampleRate, 512, (juce::uint32) numChannels });
    }

    /** The engine's output for `input`, in blocks of `blockSize`, with `settings` restated every block. */
    juce::AudioBuffer<float> process (const juce::AudioBuffer<float>& input, const UnisonEngine::Settings& settings, int blockSize = 512)
    {
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        juce::dsp::AudioBlock<const float> in (input);
        juce::dsp::AudioBlock<float> out (output);

        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const auto length = (size_t) std::min (blockSize, input.getNumSamples() - start);
            engine.setSettings (settings);
            auto inBlock = in.getSubBlock ((size_t) start, length);
            auto outBlock = out.getSubBlock ((size_t) start, length);
            engine.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
        }

        return output;
    }

    double sampleRate;
    UnisonEngine engine;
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
    struct Case { UnisonEngine::Distribution distribution; float position, offset, randomPercent, expected; };
    const Case cases[] {
        { UnisonEngine::linear,      -1.0f,  0.0f,  15.0f, 0.35f },
        { UnisonEngine::linear,       0.0f,  0.0f,  15.0f, 0.5f },
        { UnisonEngine::linear,       1.0f,  0.0f,  15.0f, 0.65f },
        { UnisonEngine::exponential, -1.0f,  0.0f,  15.0f, 0.25f },
        { UnisonEngine::exponential,  0.5f,  0.0f,  15.0f, 0.5625f },
        { UnisonEngine::exponential,  1.0f,  0.0f,  15.0f, 0.75f },
        // Randomization sets how far the random offsets spread the rates: 50 % gives
        // 0.5 × (1 ± 0.4), none puts every voice at 0.5 Hz, 100 % at 0.5 × (1 ± 0.8).
        { UnisonEngine::randomised,   1.0f, -1.0f,  50.0f, 0.3f },
        { UnisonEngine::randomised,  -1.0f,  0.5f,  50.0f, 0.6f },
        { UnisonEngine::randomised,  -1.0f,  0.5f,   0.0f, 0.5f },
        { UnisonEngine::randomised,   1.0f, -1.0f, 100.0f, 0.1f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (UnisonEngine::voiceRate (c.distribution, c.position, c.offset, c.randomPercent), c.expected, 1.0e-6f)
            << "distribution " << c.distribution << " at " << c.position << ", randomization " << c.randomPercent;

    // At 50 % the random rates are exactly what a fixed factor of 0.4 gave.
    EXPECT_EQ (UnisonEngine::voiceRate (UnisonEngine::randomised, 0.0f, 0.37f, 50.0f), 0.5f * (1.0f + 0.4f * 0.37f));

    // Three voices, "Linear": swings 0.8, 1 and 1.2 times the base swing.
    const float base = UnisonEngine::voiceSwing (0.0f, 50.0f, 48000.0f);
    EXPECT_NEAR (base, 0.003f * 48000.0f, 1.0e-3f);
    EXPECT_NEAR (UnisonEngine::voiceSwing (-1.0f, 50.0f, 48000.0f) / base, 0.8f, 1.0e-6f);
    EXPECT_NEAR (UnisonEngine::voiceSwing (1.0f, 50.0f, 48000.0f) / base, 1.2f, 1.0e-6f);
}

TEST (UnisonEngine, SaturatesSoEvenLoudInputStaysBelowFullScale)
{
    // Seven voices in step sum to about five times the input; scaled by 1/7 that is still
    // above full scale for this input, which only the saturation keeps below 1.
    UnisonFixture fixture (48000.0);
    juce::AudioBuffer<float> square (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 48000; ++i)
            square.setSample (ch, i, (i / 50) % 2 == 0 ? 4.0f : -4.0f);

    for (auto distribution : { UnisonEngine::linear, UnisonEngine::exponential, UnisonEngine::randomised })
    {
        const auto output = fixture.process (square, { 7, 50.0f, distribution, 0.0f, 100.0f });
        EXPECT_LT (output.getMagnitude (0, 48000), 1.0f);
        EXPECT_GT (output.getMagnitude (0, 48000), 0.9f);
    }
}

TEST (UnisonEngine, RestingVoicesKeepTheirPhasesAndComeBackHearingTheInputAsItIsNow)
{
    // Seven voices, then two for a second, then seven again. The returning voices resume
    // their LFOs where they stopped, and read the one line all voices share, so they carry
    // the input of the last 50 ms, not what they held a second ago.
    const auto input = test::noise (2, 48000 * 3, 0.5f, 11);
    const UnisonEngine::Settings seven { 7, 0.0f, UnisonEngine::linear, 0.0f };
    const UnisonEngine::Settings two { 2, 0.0f, UnisonEngine::linear, 0.0f };

    UnisonFixture fixture (48000.0);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::dsp::AudioBlock<const float> in (input);
    juce::dsp::AudioBlock<float> out (output);
    std::array<float, UnisonEngine::maxVoices> phasesOnceResting {};

    for (int start = 0; start < input.getNumSamples(); start += 480)
    {
        // The dropped voices have faded out 20 ms after the switch; from then on they rest.
        if (start == 48000 + 960 || start == 96000)
        {
            for (int v = 2; v < UnisonEngine::maxVoices; ++v)
            {
                if (start == 96000)
                {
                    EXPECT_EQ (fixture.engine.getVoicePhase (v), phasesOnceResting[(size_t) v]) << "voice " << v;
                }
                phasesOnceResting[(size_t) v] = fixture.engine.getVoicePhase (v);
            }
        }

        fixture.engine.setSettings (start >= 48000 && start < 96000 ? two : seven);
        auto inBlock = in.getSubBlock ((size_t) start, 480);
        auto outBlock = out.getSubBlock ((size_t) start, 480);
        fixture.engine.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
    }

    // Without detune or spread every voice is the centred input 50 ms late, so whatever the
    // voice count (and during the fades) the output is tanh (0.7071 × the input 50 ms earlier).
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2400; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), std::tanh (0.70710678f * input.getSample (ch, i - 2400)), 2.0e-6f) << i;
}

TEST (UnisonEngine, VoiceCountChangesFadeInsteadOfJumping)
{
    // From two voices to seven with detune and spread: every voice's place, rate and the
    // scaling change. Made at once, the output steps; faded, it moves as smoothly as the voices.
    const int length = 48000;
    juce::AudioBuffer<float> sine (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            sine.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / 48000.0f));

    const auto largestSecondDifference = [] (const juce::AudioBuffer<float>& b, int from) {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from + 2; i < b.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (b.getSample (ch, i) - 2.0f * b.getSample (ch, i - 1) + b.getSample (ch, i - 2)));
        return largest;
    };

    const UnisonEngine::Settings two { 2, 40.0f, UnisonEngine::linear, 100.0f };
    const UnisonEngine::Settings seven { 7, 40.0f, UnisonEngine::linear, 100.0f };

    // Against the larger of the two settings held still (two voices play louder per side).
    UnisonFixture heldTwo (48000.0), heldSeven (48000.0);
    const float heldFigure = std::max (largestSecondDifference (heldTwo.process (sine, two), 4800),
                                       largestSecondDifference (heldSeven.process (sine, seven), 4800));

    UnisonFixture switching (48000.0);
    juce::AudioBuffer<float> output (2, length);
    juce::dsp::AudioBlock<const float> in (sine);
    juce::dsp::AudioBlock<float> out (output);
    for (int start = 0; start < length; start += 480)
    {
        switching.engine.setSettings ((start / 4800) % 2 == 0 ? two : seven);
        auto inBlock = in.getSubBlock ((size_t) start, 480);
        auto outBlock = out.getSubBlock ((size_t) start, 480);
        switching.engine.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
    }

    EXPECT_LT (largestSecondDifference (output, 4800), 2.0f * heldFigure);
}

TEST (UnisonEngine, PrepareAndResetRestartPhasesAndDrawTheOffsetsFromTheSeed)
{
    UnisonFixture fixture (48000.0);
    std::array<float, UnisonEngine::maxVoices> firstOffsets;

    for (int v = 0; v < UnisonEngine::maxVoices; ++v)
    {
        EXPECT_FLOAT_EQ (fixture.engine.getVoicePhase (v), (float) v / 7.0f);
        firstOffsets[(size_t) v] = fixture.engine.getVoiceRandomOffset (v);
        EXPECT_GE (firstOffsets[(size_t) v], -1.0f);
        EXPECT_LT (firstOffsets[(size_t) v], 1.0f);
    }

    fixture.process (test::noise (2, 4800), { 7, 20.0f, UnisonEngine::linear, 75.0f });
    fixture.engine.prepare ({ 48000.0, 512, 2 });

    std::array<float, UnisonEngine::maxVoices> secondOffsets;
    for (int v = 0; v < UnisonEngine::maxVoices; ++v)
    {
        EXPECT_FLOAT_EQ (fixture.engine.getVoicePhase (v), (float) v / 7.0f);
        secondOffsets[(size_t) v] = fixture.engine.getVoiceRandomOffset (v);
    }
    // A new sample rate must not change the voices' rates: the same seed, the same offsets.
    EXPECT_EQ (secondOffsets, firstOffsets);

    // A seed given after prepare (a session restored into a playing instance) draws the offsets
    // at once, as one given before prepare, and every reset draws them again the same.
    UnisonEngine seededBefore;
    seededBefore.setRandomSeed (4);
    seededBefore.prepare ({ 48000.0, 512, 2 });
    EXPECT_NE (seededBefore.getVoiceRandomOffset (0), firstOffsets[0]);

    fixture.engine.setRandomSeed (4);
    for (int v = 0; v < UnisonEngine::maxVoices; ++v)
        EXPECT_EQ (fixture.engine.getVoiceRandomOffset (v), seededBefore.getVoiceRandomOffset (v));
    fixture.engine.reset();
    for (int v = 0; v < UnisonEngine::maxVoices; ++v)
        EXPECT_EQ (fixture.engine.getVoiceRandomOffset (v), seededBefore.getVoiceRandomOffset (v));
}

TEST (UnisonEngine, MonoBlockRunsTheLeftSideOnly)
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
