#include "StereoWidth.h"

void StereoWidth::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    width.prepare (spec.sampleRate, glideSeconds);
}

void StereoWidth::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();

    if (numSamples <= 0 || (std::abs (width.getCurrentValue() - 100.0f) <= 1.0f && ! width.isSmoothing()))
        return;

    if (block.getNumChannels() < 2)
    {
        // Step one sample at a time so the glide lands exactly where a stereo block's would.
        for (int i = 0; i < numSamples; ++i)
            width.getNextValue();
        return;
    }

    constexpr float k = midSideScale;
    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);

    if (! width.isSmoothing())
    {
        // A settled width: the same arithmetic with one scale, so the loop vectorises.
        const float scale = width.getTargetValue() / 100.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const float mid = (left[i] + right[i]) * k;
            const float side = (left[i] - right[i]) * k * scale;
            left[i] = (mid + side) * k;
            right[i] = (mid - side) * k;
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = width.getNextValue();
        const float mid = (left[i] + right[i]) * k;
        const float side = (left[i] - right[i]) * k * (w / 100.0f);
        left[i] = (mid + side) * k;
        right[i] = (mid - side) * k;
    }
}
