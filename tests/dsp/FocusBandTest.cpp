#include "dsp/FocusBand.h"

#include <gtest/gtest.h>

namespace
{
struct FocusFixture
{
    explicit FocusFixture (double rate) : sampleRate (rate)
    {
        band.prepare ({ sampleRate, 512, 2 });
    }

    /** Peak level, after settling, of a sine at `frequency` through the band. */
    float peakOfSine (float frequency, float lowHz, float highHz)
    {
        const int length = (int) sampleRate;
        juce::AudioBuffer<float> buffer (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, std::sin (juce::MathConstants<float>::twoPi * frequency * (float) i / (float) sampleRate));

        band.process (buffer, length, lowHz, highHz, sampleRate);

        for (int i = 0; i < length; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, i)));

        return buffer.getMagnitude (0, length / 2, length / 2);
    }

    double sampleRate;
    FocusBand::Filter highLeft, highRight, lowLeft, lowRight;
    FocusBand band { highLeft, highRight, lowLeft, lowRight };
};

float decibels (float gain) { return juce::Decibels::gainToDecibels (gain); }
} // namespace

TEST (FocusBand, CoefficientsMatchTheButterworthDesigns)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    for (float frequency : { 20.0f, 68.0f, 500.0f })
    {
        const auto ours = FocusBand::highPassCoefficients (frequency, 44100.0f);
        const auto reference = Designs::makeHighPass (44100.0, frequency);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (ours[i], reference[i], 1.0e-6f * std::abs (reference[i]) + 1.0e-9f) << frequency << " Hz, " << i;
    }

    for (float frequency : { 1000.0f, 2885.0f, 20000.0f })
    {
        const auto ours = FocusBand::lowPassCoefficients (frequency, 44100.0f);
        const auto reference = Designs::makeLowPass (44100.0, frequency);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (ours[i], reference[i], 1.0e-6f * std::abs (reference[i]) + 1.0e-9f) << frequency << " Hz, " << i;
    }
}

TEST (FocusBand, FilterComputesWhatJucesFilterComputes)
{
    for (const auto& design : { FocusBand::highPassCoefficients (68.0f, 44100.0f), FocusBand::lowPassCoefficients (2885.0f, 44100.0f) })
    {
        juce::dsp::IIR::Filter<float> reference (new juce::dsp::IIR::Coefficients<float> (design));
        FocusBand::Filter ours;
        ours.setCoefficients (design);

        juce::Random random (8);
        std::vector<float> samples (3000);
        for (auto& sample : samples)
            sample = 2.0f * random.nextFloat() - 1.0f;

        std::vector<float> expected;
        for (float sample : samples)
            expected.push_back (reference.processSample (sample));

        // In uneven runs, as blocks arrive.
        for (size_t start = 0, length = 1; start < samples.size(); start += length, length = length * 3 % 517 + 1)
            ours.process (samples.data() + start, (int) std::min (length, samples.size() - start));

        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ (samples[i], expected[i]) << i;
    }
}

TEST (FocusBand, PassesTheBandAndCutsOutsideIt)
{
    FocusFixture fixture (48000.0);
    EXPECT_NEAR (decibels (fixture.peakOfSine (1000.0f, 200.0f, 5000.0f)), 0.0f, 0.5f);

    FocusFixture low (48000.0);
    EXPECT_LT (decibels (low.peakOfSine (50.0f, 200.0f, 5000.0f)), -20.0f);

    FocusFixture high (48000.0);
    EXPECT_LT (decibels (high.peakOfSine (15000.0f, 200.0f, 5000.0f)), -20.0f);
}

TEST (FocusBand, StaysStableWhereTheUpperEdgeReachesHalfTheSampleRate)
{
    for (double sampleRate : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (sampleRate);

        // The default upper edge, 20 kHz, is at or above half these rates.
        FocusFixture wideOpen (sampleRate);
        EXPECT_NEAR (decibels (wideOpen.peakOfSine (1000.0f, 20.0f, 20000.0f)), 0.0f, 0.5f);

        FocusFixture noise (sampleRate);
        juce::AudioBuffer<float> buffer (2, (int) sampleRate * 2);
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
        noise.band.process (buffer, buffer.getNumSamples(), 500.0f, 20000.0f, sampleRate);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::abs (buffer.getSample (0, i)) < 4.0f) << i;

        // A narrower band still limits what reaches the engines.
        FocusFixture limited (sampleRate);
        EXPECT_LT (decibels (limited.peakOfSine (0.4f * (float) sampleRate, 20.0f, 2000.0f)), -20.0f);

        // Even a high-pass edge above half the rate designs a usable filter.
        EXPECT_TRUE (std::isfinite (FocusBand::highPassCoefficients (std::min (500.0f, FocusBand::highestCutoff (800.0f)), 800.0f)[4]));
    }
}

TEST (FocusBand, LeavesRatesFromFortyFourKilohertzUpExactlyAsDesigned)
{
    for (float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
        EXPECT_GT (FocusBand::highestCutoff (sampleRate), 20000.0f);
}
