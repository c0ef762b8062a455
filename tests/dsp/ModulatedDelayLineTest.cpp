/*
 * Holds the delay line to JUCE's third-order Lagrange line sample for sample, then to results
 * worked out by hand. A run of delays is first resolved into taps, which limits them to the line;
 * audio is then pushed and read back relative to an origin. A whole run may be written or read in
 * one go only when the line's own queries allow it for those taps, and the comparison falls back
 * to single samples otherwise. The maximum delay is set before anything is resolved.
 */
#include "dsp/ModulatedDelayLine.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
using JuceDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

enum class Order { pushThenPop, popThenPush };

/** Runs our line (in runs of varying length) and JUCE's side by side through noise with
    the delays `delays`, and expects identical output. Pop-then-push feeds half of the
    output back, as the pre-delay does. */
void expectSameAsJuce (int capacity, Order order, const std::vector<float>& delays)
{
    const int numSamples = (int) delays.size();
    std::vector<float> input ((size_t) numSamples);
    juce::Random random (99);
    for (auto& sample : input)
        sample = 2.0f * random.nextFloat() - 1.0f;

    JuceDelayLine reference;
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (capacity);
    reference.reset();

    std::vector<float> expected ((size_t) numSamples);
    for (size_t i = 0; i < (size_t) numSamples; ++i)
    {
        // JUCE's line asserts on a delay outside its range, so it is limited here; ours gets the
        // raw values below and must limit them itself.
        reference.setDelay (juce::jlimit (0.0f, (float) reference.getMaximumDelayInSamples(), delays[i]));

        if (order == Order::pushThenPop)
        {
            reference.pushSample (0, input[i]);
            expected[i] = reference.popSample (0);
        }
        else
        {
            expected[i] = reference.popSample (0);
            reference.pushSample (0, input[i] + expected[i] * 0.5f);
        }
    }

    // Written a run at a time and read back where the line allows it (a run written before
    // it is read, or read before it is written), sample by sample elsewhere.
    ModulatedDelayLine ours;
    ours.setMaximumDelayInSamples (capacity);
    auto output = input;
    DelayTaps taps;
    alignas (64) float delayed[DelayTaps::capacity];

    for (int start = 0; start < numSamples;)
    {
        const int length = std::min (1 + random.nextInt (DelayTaps::capacity), numSamples - start);
        ours.resolve (delays.data() + start, length, taps);
        float* samples = output.data() + start;

        // Reading the whole run first is right only when no sample in it needs one written in the
        // same run. A delay of 1.2 at the run's sixth sample falls between the fourth and fifth,
        // so such a run has to go sample by sample.
        if (order == Order::popThenPush && ModulatedDelayLine::canReadRunBeforeWriting (taps, length))
        {
            // The origin is taken before anything is pushed, and the delayed samples go to a
            // separate buffer because the inputs are still needed for the feedback.
            ours.readRun (ours.nextOrigin(), taps, delayed, length);
            for (int i = 0; i < length; ++i)
            {
                ours.push (samples[i] + delayed[i] * 0.5f);
                samples[i] = delayed[i];
            }
        }
        else if (order == Order::popThenPush)
        {
            for (int i = 0; i < length; ++i)
            {
                const float sample = ours.read (ours.nextOrigin(), taps, i);
                ours.push (samples[i] + sample * 0.5f);
                samples[i] = sample;
            }
        }
        else if (ours.canWriteRunBeforeReading (taps, length))
        {
            // Writing first is right only while the run does not overwrite old samples that its
            // long delays still need. Once pushed, the input is held by the line, so the output
            // may replace it in place.
            const auto origin = ours.pushRun (samples, length);
            ours.readRun (origin, taps, samples, length);
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                const auto origin = ours.nextOrigin();
                ours.push (samples[i]);
                samples[i] = ours.read (origin, taps, i);
            }
        }

        start += length;
    }

    for (size_t i = 0; i < (size_t) numSamples; ++i)
        ASSERT_EQ (output[i], expected[i]) << "sample " << i << ", delay " << delays[i];
}
} // namespace

TEST (ModulatedDelayLine, GivesTheSameSamplesAsJucesLagrangeDelayLine)
{
    juce::Random random (5);
    std::vector<float> swinging, jumping, tiny;

    // A slowly swinging delay, as the engines use it.
    for (int i = 0; i < 20000; ++i)
        swinging.push_back (2400.0f + 170.0f * std::sin (0.0007f * (float) i));

    // Jumping across the whole range: whole numbers, both limits and beyond.
    for (int i = 0; i < 20000; ++i)
    {
        // All six are worked out on every pass and the index picks one in turn: a whole number
        // from 0 to 2205, the line's maximum, zero, a fraction of the range, then one delay above
        // and one below it.
        const float choices[] { (float) random.nextInt (2206), 2205.0f, 0.0f, 2205.0f * random.nextFloat(), 5000.0f, -3.0f };
        jumping.push_back (choices[i % 6]);
    }

    for (int i = 0; i < 500; ++i)
        tiny.push_back (1.5f * random.nextFloat());

    for (auto order : { Order::pushThenPop, Order::popThenPush })
    {
        SCOPED_TRACE (order == Order::pushThenPop ? "push then pop" : "pop then push");
        expectSameAsJuce (2880, order, swinging);
        expectSameAsJuce (2205, order, jumping);
        expectSameAsJuce (1, order, tiny);
    }
}

TEST (ModulatedDelayLine, SeveralReadersAddIntoOneOutputWithTheirGains)
{
    ModulatedDelayLine line;
    line.setMaximumDelayInSamples (100);

    const float input[6] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    DelayTaps two, four;
    const float delaysTwo[6] { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    const float delaysFour[6] { 4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f };
    line.resolve (delaysTwo, 6, two);
    line.resolve (delaysFour, 6, four);
    ASSERT_TRUE (line.canWriteRunBeforeReading (two, 6) && line.canWriteRunBeforeReading (four, 6));

    float output[6] { 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f };
    const float half[6] { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    const float rising[6] { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f };
    const auto origin = line.pushRun (input, 6);
    line.addRun (origin, two, half, output, 6);
    line.addRun (origin, four, rising, output, 6);

    // The impulse comes out at index 2 with gain 0.5, so 0.25 + 0.5 = 0.75, and at index 4 with
    // that index's gain of 5, so 0.25 + 5 = 5.25: a gain belongs to the output sample. These
    // values are exact in float, so equality can be asked for.
    const float expected[6] { 0.25f, 0.25f, 0.75f, 0.25f, 5.25f, 0.25f };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (output[i], expected[i]) << i;
}

TEST (ModulatedDelayLine, ADelayGivenAsBasePlusOffsetKeepsTheOffsetsPrecision)
{
    // 2400.3 samples as one float is 2400.30005 (floats step by 1/4096 there); as 2400 plus
    // an offset of 0.3 it keeps float's precision near 0.3.
    ModulatedDelayLine line;
    line.setMaximumDelayInSamples (2880);
    DelayTaps split, whole;
    const float offset = 0.3f, delay = 2400.3f;
    line.resolve (2400, &offset, -1.0e9f, 1.0e9f, 1, split);
    line.resolve (&delay, 1, whole);

    EXPECT_EQ (split.whole[0], 2399); // the fractional point sits between the middle taps
    EXPECT_EQ (whole.whole[0], 2399);
    EXPECT_EQ (split.fraction[0], 0.3f + 1.0f);
    EXPECT_EQ (whole.fraction[0], (2400.3f - 2400.0f) + 1.0f);
    // The nearest float to 2400.3 is 2400 + 1229/4096, about 0.000049 too high; that surplus is
    // what the split form avoids.
    EXPECT_GT (whole.fraction[0] - split.fraction[0], 4.0e-5f);

    // The limits apply to the whole delay: base plus offset.
    const float far = 1000.0f;
    // 2400 + 1000 = 3400 lies within the limits passed in, yet comes out as the line's own maximum
    // of 2880.
    line.resolve (2400, &far, -1.0e9f, 1.0e9f, 1, split);
    EXPECT_EQ ((float) split.whole[0] + split.fraction[0], 2880.0f);
}

TEST (ModulatedDelayLine, KeepsWildDelaysWithinTheLine)
{
    ModulatedDelayLine line;
    line.setMaximumDelayInSamples (100);
    EXPECT_EQ (line.getMaximumDelayInSamples(), 100);

    const float wild[] { -5.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity() };
    DelayTaps taps;
    line.resolve (wild, 5, taps);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_GE (taps.whole[i], 0) << wild[i];
        EXPECT_LE (taps.whole[i], 100) << wild[i];
        EXPECT_TRUE (std::isfinite (taps.w1[i]) && std::isfinite (taps.w4[i])) << wild[i];
    }

    // An impulse comes back after the limited delay of 100 samples.
    std::vector<float> samples (300, 0.0f);
    samples[0] = 1.0f;
    for (int start = 0; start < 300; start += 60)
    {
        const std::vector<float> delays (60, 250.0f);
        line.resolve (delays.data(), 60, taps);
        // At the longest delay, 60 samples written ahead would overwrite old ones not yet read, so
        // the line must refuse.
        EXPECT_FALSE (line.canWriteRunBeforeReading (taps, 60));

        for (int i = 0; i < 60; ++i)
        {
            const auto origin = line.nextOrigin();
            line.push (samples[(size_t) (start + i)]);
            samples[(size_t) (start + i)] = line.read (origin, taps, i);
        }
    }
    // The first largest value is found, so the impulse at index 0 must have been replaced by
    // silence too. A whole-number delay puts all the weight on one tap, hence exactly 1.
    EXPECT_EQ (std::max_element (samples.begin(), samples.end()) - samples.begin(), 100);
    EXPECT_EQ (samples[100], 1.0f);
}
