#pragma once

#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The band the effect works on: a second-order Butterworth high-pass at the low edge
    followed by a second-order Butterworth low-pass at the high edge, per channel.

    A moved edge glides there (in equal ratios over 20 ms), with the filters redesigned
    every few samples on the way, so automating the band never clicks. A settled edge is
    designed once; filter states carry across blocks. */
class FocusBand
{
public:
    /** A biquad in transposed direct form II, computing exactly what
        juce::dsp::IIR::Filter<double>::processSample computes for a second-order design, with
        its coefficients and state held where the loop can keep them in registers.

        It runs in double precision: at a 20 Hz edge the high-pass's poles sit so close to 1
        that a single-precision state never forgets its rounding, and a stretch played twice
        would differ by -76 dB however long after. */
    struct Filter
    {
        /** Takes b0, b1, b2, a0, a1, a2 of a design already normalised to a0 = 1. */
        void setCoefficients (const std::array<float, 6>& c) noexcept
        {
            jassert (juce::exactlyEqual (c[3], 1.0f));
            b0 = c[0]; b1 = c[1]; b2 = c[2];
            a1 = c[4]; a2 = c[5];
        }

        void reset() noexcept { s1 = s2 = 0.0; }

        /** One sample through the filter, with the state `z1`, `z2` held by the caller. */
        double processSample (double x, double& z1, double& z2) const noexcept
        {
            const double y = (b0 * x) + z1;
            z1 = (b1 * x) - (a1 * y) + z2;
            z2 = (b2 * x) - (a2 * y);
            return y;
        }

        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double s1 = 0.0, s2 = 0.0;
    };

    /** Takes the sample rate and clears the filters. */
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Clears the filters; the next edges are taken as they are, without a glide. */
    void reset() noexcept;

    /** The band for the coming block, in hertz. */
    void setEdges (float lowHz, float highHz) noexcept;

    /** Filters channels 0 and 1 in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** b0, b1, b2, a0, a1, a2 of the Butterworth high-pass, in single precision. */
    static std::array<float, 6> highPassCoefficients (float frequency, float sampleRate) noexcept;

    /** b0, b1, b2, a0, a1, a2 of the Butterworth low-pass, in single precision. */
    static std::array<float, 6> lowPassCoefficients (float frequency, float sampleRate) noexcept;

    /** The highest cut-off the designs accept. The bilinear designs break down at half the
        sample rate, which the upper edge's range reaches below 40 kHz; 0.48 fs keeps every
        rate from 41.7 kHz up untouched (20 kHz fits below it). */
    static float highestCutoff (float sampleRate) noexcept { return 0.48f * sampleRate; }

    /** How long the band rings on after its input stops, until it has fallen by 60 dB: the
        high-pass's poles decay as exp (-2 pi f t / sqrt 2), slowest at the lowest edge. */
    static double ringSeconds (float lowHz) noexcept { return std::log (1000.0) * std::sqrt (2.0) / (juce::MathConstants<double>::twoPi * lowHz); }

    static constexpr double glideSeconds = 0.02;
    static constexpr int samplesPerRedesign = 16;

private:
    using Edge = Glide<juce::ValueSmoothingTypes::Multiplicative>;

    void design (float lowHz, float highHz) noexcept;
    void filter (float* left, float* right, int numSamples) noexcept;

    std::array<Filter, 2> highPass, lowPass;
    Edge low, high;
    float sampleRate = 48000.0f;
    float designedLow = 0.0f, designedHigh = 0.0f;
};
