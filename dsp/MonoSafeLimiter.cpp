#include "MonoSafeLimiter.h"

#include "StereoWidth.h"

void MonoSafeLimiter::process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (buffer.getNumChannels() < 2)
        return;

    constexpr float k = StereoWidth::midSideScale;
    constexpr float silence = 0.000001f;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];

        if (std::abs (l) < silence && std::abs (r) < silence)
            continue;

        const float mid = (l + r) * k;
        float side = (l - r) * k;
        const float absMid = std::abs (mid);
        const float absSide = std::abs (side);

        if (absMid > silence && absSide > 1.5f * absMid)
            side = side / (1.0f + (absSide / absMid - 1.5f) * 0.3f);

        left[i] = (mid + side) * k;
        right[i] = (mid - side) * k;
    }
}
