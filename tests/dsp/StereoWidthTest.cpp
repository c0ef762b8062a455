#include "dsp/MonoSafeLimiter.h"
#include "dsp/StereoWidth.h"
#include "support/StageHarness.h"

#include <gtest/gtest.h>

namespace
{
juce::AudioBuffer<float> stereoPair (float left, float right, int length = 8)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
    {
        buffer.setSample (0, i, left);
        buffer.setSample (1, i, right);
    }
    return buffer;
}

/** A stereo pair through a width stage that has glided to `widthPercent` over silence. */
juce::AudioBuffer<float> widened (float widthPercent, float left, float right)
{
    StereoWidth width;
    width.prepare ({ 48000.0, 2400, 2 });
    width.setWidth (widthPercent);
    auto silence = stereoPair (0.0f, 0.0f, 2400);
    test::processInPlace (width, silence, 2400);

    auto buffer = stereoPair (left, right);
    test::processInPlace (width, buffer);
    return buffer;
}

void limit (juce::AudioBuffer<float>& buffer)
{
    MonoSafeLimiter limiter;
    limiter.prepare ({ 48000.0, 512, 2 });
    limiter.setEnabled (true);
    test::processInPlace (limiter, buffer);
}

/** The side-to-mid ratio of the last sample, where the limiter's gain has settled. */
float sideToMid (const juce::AudioBuffer<float>& buffer)
{
    const int last = buffer.getNumSamples() - 1;
    const float l = buffer.getSample (0, last), r = buffer.getSample (1, last);
    return std::abs (l - r) / std::abs (l + r);
}
} // namespace

TEST (StereoWidth, ScalesTheSideSignal)
{
    struct Case { float width, expectedLeft, expectedRight; };
    const float l = 0.8f, r = 0.2f;
    const Case cases[] {
        { 0.0f, 0.5f * (l + r), 0.5f * (l + r) },
        { 100.0f, l, r },
        { 200.0f, 1.5f * l - 0.5f * r, 1.5f * r - 0.5f * l },
        { 50.0f, 0.75f * l + 0.25f * r, 0.75f * r + 0.25f * l },
    };

    for (const auto& c : cases)
    {
        const auto buffer = widened (c.width, l, r);
        EXPECT_NEAR (buffer.getSample (0, 0), c.expectedLeft, 1.0e-6f) << c.width;
        EXPECT_NEAR (buffer.getSample (1, 0), c.expectedRight, 1.0e-6f) << c.width;
    }

    // Settled within a percent of 100 the stage is skipped: bit-exact.
    for (float width : { 99.0f, 100.0f, 101.0f })
    {
        const auto buffer = widened (width, 0.3f, -0.7f);
        EXPECT_EQ (buffer.getSample (0, 0), 0.3f);
        EXPECT_EQ (buffer.getSample (1, 0), -0.7f);
    }
}

TEST (StereoWidth, GlidesOverTheRampAndStillAdvancesOnMonoBlocks)
{
    StereoWidth width;
    width.prepare ({ 48000.0, 1200, 2 });
    width.setWidth (100.0f); // from 0: the start-up glide from mono

    // Half the glide passes on a mono block, which it leaves as it is.
    juce::AudioBuffer<float> mono (1, 1200);
    mono.clear();
    mono.setSample (0, 5, 0.25f);
    test::processInPlace (width, mono, 1200);
    EXPECT_EQ (mono.getSample (0, 5), 0.25f);

    // So a stereo block finds the width at 50 % and lands on 100 % at its end.
    auto stereo = stereoPair (1.0f, 0.0f, 1200);
    test::processInPlace (width, stereo, 1200);
    EXPECT_NEAR (stereo.getSample (0, 0), 0.75f, 1.0e-3f);
    EXPECT_FLOAT_EQ (stereo.getSample (0, 1199), 1.0f);

    // Settled at 100 %, the stage leaves the next block alone.
    auto after = stereoPair (1.0f, 0.0f, 16);
    test::processInPlace (width, after);
    EXPECT_EQ (after.getSample (1, 0), 0.0f);
}

TEST (MonoSafeLimiter, BendsOnlyExcessSideSignal)
{
    constexpr float k = StereoWidth::midSideScale;

    // r = |S| / |M| = 2.5 leaves as 2.5 / 1.3, once the side's gain has followed the bend.
    const float mid = 0.2f, side = 0.5f;
    auto wide = stereoPair ((mid + side) * k, (mid - side) * k, 4800);
    limit (wide);
    EXPECT_NEAR (sideToMid (wide), 2.5f / 1.3f, 1.0e-4f);

    // Hard left (r = 1) and exact anti-phase (no mid) pass unchanged.
    for (auto [l, r] : { std::pair { 0.9f, 0.0f }, std::pair { 0.5f, -0.5f } })
    {
        auto buffer = stereoPair (l, r);
        limit (buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), l, 1.0e-6f);
        EXPECT_NEAR (buffer.getSample (1, 0), r, 1.0e-6f);
    }

    // Near-silent samples pass bit for bit.
    auto quiet = stereoPair (9.0e-7f, -3.0e-7f);
    limit (quiet);
    EXPECT_EQ (quiet.getSample (0, 0), 9.0e-7f);
    EXPECT_EQ (quiet.getSample (1, 0), -3.0e-7f);
}
