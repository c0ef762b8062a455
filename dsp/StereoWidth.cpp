#include "StereoWidth.h"

StereoWidth::StereoWidth (Smoother& widthPercent) noexcept
    : width (widthPercent)
{
}

void StereoWidth::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (numSamples <= 0 || (std::abs (width.getCurrentValue() - 100.0f) <= 1.0f && ! width.isSmoothing()))
        return;

    if (buffer.getNumChannels() < 2)
    {
        // Step one sample at a time so the glide lands exactly where a stereo block's would.
        for (int i = 0; i < numSamples; ++i)
            width.getNextValue();
        return;
    }

    constexpr float k = midSideScale;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = width.getNextValue();
        const float mid = (left[i] + right[i]) * k;
        const float side = (left[i] - right[i]) * k * (w / 100.0f);
        left[i] = (mid + side) * k;
        right[i] = (mid - side) * k;
    }
}
