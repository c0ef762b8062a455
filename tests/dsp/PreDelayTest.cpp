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

TEST (PreDelay, ZeroDelayPassesTheInputWhateverTheFeedback)
{
    for (const float feedback : { 0.0f, 1.0f, 50.0f, 80.0f })
    {
        PreDelayFixture fixture (0.0f, feedback);
        const auto echoes = taps (fixture.impulseResponse (7000), 0);
        ASSERT_EQ (echoes.size(), 1u) << feedback << " %";
        EXPECT_EQ (echoes[0].first, 0);
        EXPECT_FLOAT_EQ (echoes[0].second, 1.0f);
    }
}

TEST (PreDelay, SleepsOnlyWhileDelayAndFeedbackAreZero)
{
    struct Case { float delayMs, feedbackPercent; bool active; };
    const Case cases[] {
        { 0.0f, 0.0f, false },
        { 0.1f, 0.0f, true },
        { 0.1f, 1.0f, true },
        { 0.0f, 0.1f, true },
    };

    for (const auto& c : cases)
    {
        PreDelayFixture fixture (c.delayMs, c.feedbackPercent);
        EXPECT_EQ (fixture.stage.isActive(), c.active) << c.delayMs << " ms, " << c.feedbackPercent << " %";
    }

    // A glide back to zero keeps the stage running until it has ended.
    PreDelayFixture gliding (20.0f, 0.0f);
    gliding.stage.setTargets (0.0f, 0.0f);
    EXPECT_TRUE (gliding.stage.isActive());
    gliding.impulseResponse ((int) std::floor (0.05 * 44100.0));
    EXPECT_FALSE (gliding.stage.isActive());
}

TEST (PreDelay, ADelayRisingFromZeroStartsFromTheAudioHeardWhileAsleep)
{
    // A ramp through the sleeping stage, then a delay of 1 ms: the first output samples
    // are the ramp 1 ms earlier, not what the line held before it slept.
    PreDelayFixture fixture (10.0f, 0.0f);
    juce::AudioBuffer<float> buffer (2, 4410);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 1.0f);
    buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
    test::processInPlace (fixture.stage, buffer, 512); // the 10 ms line now holds ones

    fixture.stage.setTargets (0.0f, 0.0f);
    test::processInPlace (fixture.stage, buffer, 512); // glides to 0 and falls asleep
    ASSERT_FALSE (fixture.stage.isActive());

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, -1.0f);
    test::processInPlace (fixture.stage, buffer, 512); // asleep: minus ones pass

    fixture.stage.setTargets (1.0f, 0.0f);
    juce::AudioBuffer<float> next (2, 512);
    next.clear();
    for (int i = 0; i < 512; ++i)
        next.setSample (0, i, -1.0f);
    test::processInPlace (fixture.stage, next, 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (next.getSample (0, i), -1.0f, 1.0e-5f) << "sample " << i;
}

TEST (PreDelay, JumpsWithFeedbackGlideWithoutAClick)
{
    // A click on the knob jumps the delay, which the stage glides over 50 ms. With feedback the
    // echoes can add up to 1 / (1 - g) of the level, so the output may bend up to 2 / (1 - g)
    // times as sharply as the same jump without feedback does, and no more.
    constexpr double rate = 44100.0;
    const int jumpAt = 22050;
    const int measured = (int) (0.3 * rate);

    const auto sharpestBend = [&] (float fromMs, float toMs, float feedbackPercent, int blockSize) {
        PreDelay stage;
        stage.prepare ({ rate, (juce::uint32) blockSize, 2 });

        juce::AudioBuffer<float> sine (2, jumpAt + measured);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sine.getNumSamples(); ++i)
                sine.setSample (ch, i, 0.25f * std::sin (juce::MathConstants<float>::twoPi * 220.0f * (float) i / (float) rate));

        test::processInPlace (stage, sine, blockSize, [&] (int start) {
            stage.setTargets (start < jumpAt ? fromMs : toMs, feedbackPercent);
        });

        float sharpest = 0.0f;
        for (int i = jumpAt; i < sine.getNumSamples(); ++i)
            sharpest = std::max (sharpest, std::abs (sine.getSample (0, i) - 2.0f * sine.getSample (0, i - 1) + sine.getSample (0, i - 2)));
        return sharpest;
    };

    struct Jump { float from, to; };
    for (const auto jump : { Jump { 10.0f, 0.0f }, Jump { 0.0f, 10.0f } })
    {
        for (const int blockSize : { 512, 16 })
        {
            const float withoutFeedback = sharpestBend (jump.from, jump.to, 0.0f, blockSize);

            for (const float feedback : { 50.0f, 80.0f })
            {
                const float ratio = sharpestBend (jump.from, jump.to, feedback, blockSize) / withoutFeedback;
                EXPECT_LE (ratio, 2.0f / (1.0f - feedback / 100.0f))
                    << jump.from << " ms to " << jump.to << " ms, feedback " << feedback << " %, blocks of " << blockSize;
            }
        }
    }
}
