#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace test
{
/** A deterministic noise signal of `numChannels` × `numSamples`, in [-amplitude, amplitude). */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 0.5f, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** A single sample of 1 at `position` in every channel, silence elsewhere. */
inline juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position = 0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, position, 1.0f);

    return buffer;
}

/** `signal` from sample `from` on. */
inline juce::AudioBuffer<float> partFrom (const juce::AudioBuffer<float>& signal, int from)
{
    juce::AudioBuffer<float> part (signal.getNumChannels(), signal.getNumSamples() - from);
    for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        part.copyFrom (ch, 0, signal, ch, from, part.getNumSamples());
    return part;
}

/** The largest difference between two buffers of one shape, from sample `from` on. */
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
} // namespace test
