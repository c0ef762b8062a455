#include "dsp/PreDelay.h"
#include "support/StageHarness.h"

#include <gtest/gtest.h>

namespace
{
struct PreDelayFixture
{
    /** A stage whose delay and feedback have glided to the given values over silence. */
    PreDelayFixture (float delayMs, float feedbackPercent, double rate = 44100.0) : sampleRate (rate)
    {
        stage.prepare ({ sampleRate, 4096, 2 });
        stage.setTargets (delayMs, feedbackPercent);
        juce::AudioBuffer<float> silence (2, (int) (PreDelay::glideSeconds * sampleRate));
        silence.clear();
        test::processInPlace (stage, silence, silence.getNumSamples());
    }

    juce::AudioBuffer<float> impulseResponse (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        test::processInPlace (stage, buffer, length);
        return buffer;
    }

    double sampleRate;
    PreDelay stage;
};

/** The non-zero samples of channel `ch`, as (position, value). */
std::vector<std::pair<int, float>> taps (const juce::AudioBuffer<float>& buffer, int ch)
{
    std::vector<std::pair<int, float>> result;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (ch, i)) > 1.0e-6f)
            result.emplace_back (i, buffer.getSample (ch, i));
    return result;
}
} // namespace

TEST (PreDelay, FeedbackRepeatsTheDelayedSignalEveryDelayTime)
{
    PreDelayFixture fixture (10.0f, 50.0f);
    const auto response = fixture.impulseResponse (1800);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto echoes = taps (response, ch);
        ASSERT_EQ (echoes.size(), 4u);
        const float expected[] { 1.0f, 0.5f, 0.25f, 0.125f };
        for (size_t n = 0; n < echoes.size(); ++n)
        {
            EXPECT_EQ (echoes[n].first, 441 * (int) (n + 1));
            EXPECT_FLOAT_EQ (echoes[n].second, expected[n]);
        }
    }
}

TEST (PreDelay, DelayWithoutFeedbackIsASingleCopy)
{
    PreDelayFixture fixture (10.0f, 0.0f);
    const auto echoes = taps (fixture.impulseResponse (2000), 0);
    ASSERT_EQ (echoes.size(), 1u);
    EXPECT_EQ (echoes[0].first, 441);
}

TEST (PreDelay, ZeroDelayWithFeedbackWrapsRoundTheWholeLine)
{
    // Reading at zero delay lands on the slot about to be written: the oldest sample.
    PreDelayFixture fixture (0.0f, 50.0f);
    const auto echoes = taps (fixture.impulseResponse (7000), 0);
    ASSERT_GE (echoes.size(), 2u);
    EXPECT_EQ (echoes[0].first, 2207);
    EXPECT_FLOAT_EQ (echoes[0].second, 1.0f);
    EXPECT_EQ (echoes[1].first, 2 * 2207);
    EXPECT_FLOAT_EQ (echoes[1].second, 0.5f);
}

TEST (PreDelay, SleepsWhileDelayAndFeedbackAreNegligible)
{
    struct Case { float delayMs, feedbackPercent; bool active; };
    const Case cases[] {
        { 0.0f, 0.0f, false },
        { 0.1f, 1.0f, false }, // both comparisons are strict
        { 0.2f, 0.0f, true },
        { 0.0f, 1.1f, true },
    };

    for (const auto& c : cases)
    {
        PreDelayFixture fixture (c.delayMs, c.feedbackPercent);
        EXPECT_EQ (fixture.stage.isActive(), c.active) << c.delayMs << " ms, " << c.feedbackPercent << " %";

        if (! c.active)
        {
            const auto response = fixture.impulseResponse (100);
            EXPECT_EQ (response.getSample (0, 0), 1.0f);
        }
    }

    // A glide back to zero keeps the stage running until it has ended.
    PreDelayFixture gliding (20.0f, 0.0f);
    gliding.stage.setTargets (0.0f, 0.0f);
    EXPECT_TRUE (gliding.stage.isActive());
    gliding.impulseResponse ((int) std::floor (0.05 * 44100.0));
    EXPECT_FALSE (gliding.stage.isActive());
}
