/*
 * Checks the band filter against JUCE's own second-order designs and filters, then by the level of
 * the sines and noise it lets through. A band is prepared, given its edges and then processed in
 * place, and the edges may be set again before each block. The early tests pin the coefficients
 * and the exact output for fixed edges; the later ones cover a moved edge and sample rates whose
 * half lies below the upper edge.
 */
#include "dsp/FocusBand.h"
#include "support/Signals.h"
#include "support/StageHarness.h"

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

        band.setEdges (lowHz, highHz);
        test::processInPlace (band, buffer);

        for (int i = 0; i < length; ++i)
            EXPECT_TRUE (std::isfinite (buffer.getSample (0, i)));

        // The first half second is left out so that the filters' start-up has died away: at 48 kHz
        // the peak is taken over samples 24000 to 47999 of both channels.
        return buffer.getMagnitude (0, length / 2, length / 2);
    }

    double sampleRate;
    FocusBand band;
};

float decibels (float gain) { return juce::Decibels::gainToDecibels (gain); }
} // namespace

TEST (FocusBand, CoefficientsMatchTheButterworthDesigns)
{
    using Designs = juce::dsp::IIR::ArrayCoefficients<float>;

    for (float frequency : { 20.0f, 68.0f, 500.0f })
    {
        // Our functions take the frequency first and the rate second, JUCE's the other way round.
        // JUCE's two-argument designs use a Q of 1/sqrt(2), which makes them Butterworth.
        const auto ours = FocusBand::highPassCoefficients (frequency, 44100.0f);
        const auto reference = Designs::makeHighPass (44100.0, frequency);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (ours[i], reference[i], 1.0e-6f * std::abs (reference[i]) + 1.0e-9f) << frequency << " Hz, " << i;
    }

    for (float frequency : { 1000.0f, 2885.0f, 20000.0f })
    {
        // The tolerance is mostly relative because low-pass gains are small: at 1 kHz the first
        // coefficient is about 0.0046, so it may be off by only some 5.6e-9.
        const auto ours = FocusBand::lowPassCoefficients (frequency, 44100.0f);
        const auto reference = Designs::makeLowPass (44100.0, frequency);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_NEAR (ours[i], reference[i], 1.0e-6f * std::abs (reference[i]) + 1.0e-9f) << frequency << " Hz, " << i;
    }
}

TEST (FocusBand, FiltersWhatJucesFiltersComputeOnEveryChannel)
{
    for (int numChannels : { 1, 2 })
    {
        SCOPED_TRACE (numChannels);
        const auto highPass = FocusBand::highPassCoefficients (68.0f, 44100.0f);
        const auto lowPass = FocusBand::lowPassCoefficients (2885.0f, 44100.0f);

        const auto input = test::noise (numChannels, 3000, 1.0f, 8);
        auto expected = input;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // The single-precision designs, filtered in double precision.
            const auto inDouble = [] (const std::array<float, 6>& design) { return new juce::dsp::IIR::Coefficients<double> (design[0], design[1], design[2], design[3], design[4], design[5]); };
            // Each filter holds its reference-counted coefficients, so the bare new does not leak.
            // Both filters are made anew per channel and start from zero memory.
            juce::dsp::IIR::Filter<double> first (inDouble (highPass));
            juce::dsp::IIR::Filter<double> second (inDouble (lowPass));
            // High-pass first, then low-pass, with one rounding to float at the very end: the
            // exact comparison below depends on this order and on where the rounding happens.
            for (int i = 0; i < input.getNumSamples(); ++i)
                expected.setSample (ch, i, (float) second.processSample (first.processSample (input.getSample (ch, i))));
        }

        // In uneven runs, as blocks arrive, with the edges restated every block.
        FocusBand band;
        band.prepare ({ 44100.0, 517, (juce::uint32) numChannels });
        auto output = input;
        juce::dsp::AudioBlock<float> whole (output);
        // Lengths run 1, 4, 13, 40, 121, 364, 59 and so on. The remainder plus one lies between 1
        // and 517, so a run is never empty and never longer than the prepared block size.
        for (size_t start = 0, length = 1; start < (size_t) input.getNumSamples(); start += length, length = length * 3 % 517 + 1)
        {
            // The match from the very first sample holds only if the first edges apply without a
            // glide and stating the same edges again changes nothing.
            band.setEdges (68.0f, 2885.0f);
            auto block = whole.getSubBlock (start, std::min (length, (size_t) input.getNumSamples() - start));
            band.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << i;
    }
}

TEST (FocusBand, PassesTheBandAndCutsOutsideIt)
{
    FocusFixture fixture (48000.0);
    EXPECT_NEAR (decibels (fixture.peakOfSine (1000.0f, 200.0f, 5000.0f)), 0.0f, 0.5f);

    FocusFixture low (48000.0);
    EXPECT_LT (decibels (low.peakOfSine (50.0f, 200.0f, 5000.0f)), -20.0f);

    // The bilinear design steepens the cut towards half the rate: 15 kHz comes out at about -26
    // dB, where the analogue curve would give only -19 dB and miss the limit.
    FocusFixture high (48000.0);
    EXPECT_LT (decibels (high.peakOfSine (15000.0f, 200.0f, 5000.0f)), -20.0f);
}

TEST (FocusBand, AMovedEdgeGlidesThereAndThenFiltersAsDesigned)
{
    // The upper edge drops from 20 kHz to 1 kHz between two blocks. The band must not be
    // designed for 1 kHz at once (the response would jump), but be there once 20 ms are over.
    const auto input = test::noise (1, 9600, 1.0f, 3);
    const int moveAt = 960;

    FocusBand moved, fixed;
    for (auto* band : { &moved, &fixed })
        band->prepare ({ 48000.0, 480, 1 });

    auto movedOutput = input;
    test::processInPlace (moved, movedOutput, 480, [&] (int start) { moved.setEdges (20.0f, start < moveAt ? 20000.0f : 1000.0f); });

    auto fixedOutput = input;
    fixed.setEdges (20.0f, 1000.0f);
    test::processInPlace (fixed, fixedOutput, 480);

    float differenceJustAfter = 0.0f, differenceLater = 0.0f;
    for (int i = moveAt; i < moveAt + 48; ++i)
        differenceJustAfter = std::max (differenceJustAfter, std::abs (movedOutput.getSample (0, i) - fixedOutput.getSample (0, i)));
    // The glide takes 960 samples at 48 kHz. Waiting 2400 leaves another 1440 for the two bands'
    // differing filter memories to fade, hence a tiny tolerance and not exact equality.
    for (int i = moveAt + 2400; i < input.getNumSamples(); ++i)
        differenceLater = std::max (differenceLater, std::abs (movedOutput.getSample (0, i) - fixedOutput.getSample (0, i)));

    EXPECT_GT (differenceJustAfter, 0.1f);
    EXPECT_LT (differenceLater, 1.0e-6f);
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
        auto buffer = test::noise (2, (int) sampleRate * 2, 1.0f, 5);
        noise.band.setEdges (500.0f, 20000.0f);
        test::processInPlace (noise.band, buffer);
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
    // If the limit fell to 20 kHz or less here, the default upper edge would be shifted at these
    // common rates.
    for (float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
        EXPECT_GT (FocusBand::highestCutoff (sampleRate), 20000.0f);
}
