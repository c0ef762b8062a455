#include "dsp/ModulatedDelayLine.h"

#include <gtest/gtest.h>

namespace
{
using JuceDelayLine = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

enum class Order { pushThenPop, popThenPush };

/** Runs our line and JUCE's side by side through `numSamples` of noise with the delay
    `delayAt(i)`, and expects identical output. */
template <typename DelayFunction>
void expectSameAsJuce (int capacity, Order order, int numSamples, DelayFunction delayAt)
{
    ModulatedDelayLine ours;
    ours.setMaximumDelayInSamples (capacity);

    JuceDelayLine reference;
    reference.prepare ({ 48000.0, 512, 2 });
    reference.setMaximumDelayInSamples (capacity);
    reference.reset();

    juce::Random random (99);

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = 2.0f * random.nextFloat() - 1.0f;
        const float delay = delayAt (i, random);
        ours.setDelay (delay);
        reference.setDelay (juce::jlimit (0.0f, (float) reference.getMaximumDelayInSamples(), delay));

        float expected, actual;
        if (order == Order::pushThenPop)
        {
            reference.pushSample (0, input);
            expected = reference.popSample (0);
            ours.pushSample (input);
            actual = ours.popSample();
        }
        else
        {
            expected = reference.popSample (0);
            reference.pushSample (0, input + 0.5f * expected);
            actual = ours.popSample();
            ours.pushSample (input + 0.5f * actual);
        }

        ASSERT_EQ (actual, expected) << "sample " << i << ", delay " << delay;
    }
}
} // namespace

TEST (ModulatedDelayLine, GivesTheSameSamplesAsJucesLagrangeDelayLine)
{
    for (auto order : { Order::pushThenPop, Order::popThenPush })
    {
        SCOPED_TRACE (order == Order::pushThenPop ? "push then pop" : "pop then push");

        // A slowly swinging delay, as the engines use it.
        expectSameAsJuce (2880, order, 20000, [] (int i, juce::Random&) {
            return 2400.0f + 170.0f * std::sin (0.0007f * (float) i);
        });

        // Jumping delays across the whole range, including whole numbers and both limits.
        expectSameAsJuce (2205, order, 20000, [] (int i, juce::Random& random) {
            switch (i % 5)
            {
                case 0:  return (float) random.nextInt (2206);
                case 1:  return 2205.0f;
                case 2:  return 0.0f;
                default: return 2205.0f * random.nextFloat();
            }
        });

        // A very short line.
        expectSameAsJuce (1, order, 500, [] (int, juce::Random& random) { return 1.5f * random.nextFloat(); });
    }
}

TEST (ModulatedDelayLine, LimitsTheDelayToItsRange)
{
    ModulatedDelayLine line;
    line.setMaximumDelayInSamples (100);
    EXPECT_EQ (line.getMaximumDelayInSamples(), 100);

    for (float wild : { -5.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        const auto tap = line.tapFor (wild);
        EXPECT_GE (tap.whole, 0) << wild;
        EXPECT_LE (tap.whole + 3, 2 * 102 - 1) << wild;
        EXPECT_TRUE (std::isfinite (tap.w1) && std::isfinite (tap.w4)) << wild;
    }

    // An impulse comes back after exactly the (limited) delay.
    line.setDelay (250.0f);
    int arrival = -1;
    for (int i = 0; i < 300; ++i)
    {
        line.pushSample (i == 0 ? 1.0f : 0.0f);
        if (line.popSample() > 0.5f)
            arrival = i;
    }
    EXPECT_EQ (arrival, 100);
}
