#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The band the effect works on: a second-order Butterworth high-pass at the low edge
    followed by a second-order Butterworth low-pass at the high edge, per channel.
    Coefficients are designed once per block; filter states carry across blocks. */
class FocusBand
{
public:
    /** A biquad in transposed direct form II, computing exactly what
        juce::dsp::IIR::Filter::processSample computes for a second-order design, with its
        coefficients and state held where the loop can keep them in registers. */
    struct Filter
    {
        /** Takes b0, b1, b2, a0, a1, a2 of a design already normalised to a0 = 1. */
        void setCoefficients (const std::array<float, 6>& c) noexcept
        {
            jassert (juce::exactlyEqual (c[3], 1.0f));
            b0 = c[0]; b1 = c[1]; b2 = c[2];
            a1 = c[4]; a2 = c[5];
        }

        void reset() noexcept { s1 = s2 = 0.0f; }

        /** One sample through the filter, with the state `z1`, `z2` held by the caller. */
        float processSample (float x, float& z1, float& z2) const noexcept
        {
            const float y = (b0 * x) + z1;
            z1 = (b1 * x) - (a1 * y) + z2;
            z2 = (b2 * x) - (a2 * y);
            return y;
        }

        /** Filters `numSamples` samples in place. */
        void process (float* samples, int numSamples) noexcept
        {
            float z1 = s1, z2 = s2;

            for (int i = 0; i < numSamples; ++i)
                samples[i] = processSample (samples[i], z1, z2);

            s1 = z1;
            s2 = z2;
        }

        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
    };

    FocusBand (Filter& highPassLeft, Filter& highPassRight, Filter& lowPassLeft, Filter& lowPassRight) noexcept;

    /** Clears the filters' state. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Filters channels 0 and 1 of `buffer` in place with the band [lowHz, highHz]. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, float lowHz, float highHz, double sampleRate) noexcept;

    /** b0, b1, b2, a0, a1, a2 of the Butterworth high-pass, in single precision. */
    static std::array<float, 6> highPassCoefficients (float frequency, float sampleRate) noexcept;

    /** b0, b1, b2, a0, a1, a2 of the Butterworth low-pass, in single precision. */
    static std::array<float, 6> lowPassCoefficients (float frequency, float sampleRate) noexcept;

    /** The highest cut-off the designs accept. The bilinear designs break down at half the
        sample rate, which the upper edge's range reaches below 40 kHz; 0.48 fs keeps every
        rate from 41.7 kHz up untouched (20 kHz fits below it). */
    static float highestCutoff (float sampleRate) noexcept { return 0.48f * sampleRate; }

private:
    Filter& highPassL;
    Filter& highPassR;
    Filter& lowPassL;
    Filter& lowPassR;
};
