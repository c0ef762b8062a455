#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The band the effect works on: a second-order Butterworth high-pass at the low edge
    followed by a second-order Butterworth low-pass at the high edge, per channel.
    Coefficients are designed once per block; filter states carry across blocks. */
class FocusBand
{
public:
    using Filter = juce::dsp::IIR::Filter<float>;

    FocusBand (Filter& highPassLeft, Filter& highPassRight, Filter& lowPassLeft, Filter& lowPassRight) noexcept;

    /** Gives the filters second-order coefficients and clears their state. */
    void prepare (const juce::dsp::ProcessSpec& spec);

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
