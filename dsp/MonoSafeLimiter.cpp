#include "MonoSafeLimiter.h"

#include "StereoWidth.h"

namespace
{
/** One stereo sample through the limiter, written without branches so a run vectorises. */
void limit (float& left, float& right) noexcept
{
    constexpr float k = StereoWidth::midSideScale;
    constexpr float silence = 0.000001f;
    const float l = left;
    const float r = right;

    const float mid = (l + r) * k;
    const float side = (l - r) * k;
    const float absMid = std::abs (mid);
    const float absSide = std::abs (side);

    // Worked out for every sample, used only where the side is too strong (and the mid
    // not silent, so the division means something).
    const float bent = side / (1.0f + (absSide / absMid - 1.5f) * 0.3f);
    const float limitedSide = absMid > silence && absSide > 1.5f * absMid ? bent : side;

    // Near-silent samples pass untouched.
    const bool quiet = std::abs (l) < silence && std::abs (r) < silence;
    left = quiet ? l : (mid + limitedSide) * k;
    right = quiet ? r : (mid - limitedSide) * k;
}
} // namespace

void MonoSafeLimiter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    amount.reset (spec.sampleRate, crossFadeSeconds);
    reset();
}

void MonoSafeLimiter::setEnabled (bool shouldBeEnabled) noexcept
{
    if (takeNextSettingAsItIs)
        amount.setCurrentAndTargetValue (shouldBeEnabled ? 1.0f : 0.0f);
    else
        amount.setTargetValue (shouldBeEnabled ? 1.0f : 0.0f);

    takeNextSettingAsItIs = false;
}

void MonoSafeLimiter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() < 2 || (! amount.isSmoothing() && amount.getTargetValue() <= 0.0f))
        return;

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);

    if (! amount.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            limit (left[i], right[i]);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = amount.getNextValue();
        float l = left[i], r = right[i];
        limit (l, r);
        left[i] += (l - left[i]) * a;
        right[i] += (r - right[i]) * a;
    }
}
