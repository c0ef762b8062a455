/*
 * Mixes two engines' blocks by one gliding blend, taking a quick path while the blend rests and a
 * per-sample path while it moves. Each output sample needs only the two input samples at its own
 * position.
 */
#include "EngineBlend.h"

void EngineBlend::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    blendSmoothed.prepare (spec.sampleRate, glideSeconds);
}

void EngineBlend::process (const juce::dsp::AudioBlock<const float>& wobble, const juce::dsp::AudioBlock<const float>& unison,
                           const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numChannels = output.getNumChannels();
    const int numSamples = (int) output.getNumSamples();

    if (! blendSmoothed.isSmoothing())
    {
        // A settled blend: the same arithmetic, channel by channel, so it vectorises.
        const float b = blendSmoothed.getTargetValue();

        // With b at 0.25, samples of 0.8 and 0.4 give 0.6 + 0.1 = 0.7.
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            const float* w = wobble.getChannelPointer (channel);
            const float* u = unison.getChannelPointer (channel);
            float* out = output.getChannelPointer (channel);

            for (int i = 0; i < numSamples; ++i)
                out[i] = (1.0f - b) * w[i] + b * u[i];
        }

        return;
    }

    // One step per sample, shared by all channels.
    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn before the channel loop: a step per channel would shorten the glide and give the
        // channels different blends.
        const float b = blendSmoothed.getNextValue();

        for (size_t channel = 0; channel < numChannels; ++channel)
            output.getChannelPointer (channel)[i] = (1.0f - b) * wobble.getChannelPointer (channel)[i]
                                                  + b * unison.getChannelPointer (channel)[i];
    }
}
