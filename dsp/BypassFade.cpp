/*
 * Keeps a copy of the input and mixes it back over the chain's output by a gliding share. For each
 * run of samples, keepInput() has to come before the chain overwrites the block, and process()
 * after it.
 */
#include "BypassFade.h"

void BypassFade::prepare (const juce::dsp::ProcessSpec& spec)
{
    input.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    dryness.prepare (spec.sampleRate, fadeSeconds);
}

void BypassFade::keepInput (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    // The run may be shorter or narrower than the prepared size; it is stored from sample 0, where
    // process() reads it.
    juce::dsp::AudioBlock<float> (input)
        .getSubsetChannelBlock (0, block.getNumChannels())
        .getSubBlock (0, block.getNumSamples())
        .copyFrom (block);
}

void BypassFade::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();

    if (! dryness.isSmoothing())
    {
        if (dryness.getCurrentValue() <= 0.0f)
            return;

        // Settled at the input: it alone is heard.
        for (size_t channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (block.getChannelPointer (channel), input.getReadPointer ((int) channel), numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Stepped once per sample, outside the channel loop, so the channels fade together.
        const float towardsInput = dryness.getNextValue();

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            // Exactly the input at the fade's end, and exactly the effect at its start.
            float* out = block.getChannelPointer (channel) + i;
            *out = input.getSample ((int) channel, i) * towardsInput + *out * (1.0f - towardsInput);
        }
    }
}
