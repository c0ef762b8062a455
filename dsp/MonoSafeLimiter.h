#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Keeps the side signal from overpowering the mid: side-to-mid ratios up to 1.5 pass,
    larger ones are bent down as r / (0.55 + 0.3 r). Near-silent samples pass untouched. */
class MonoSafeLimiter
{
public:
    /** Processes channels 0 and 1 in place; needs two channels. */
    static void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
};
