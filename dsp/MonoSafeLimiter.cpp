#include "MonoSafeLimiter.h"

#include "StereoWidth.h"

namespace
{
constexpr float k = StereoWidth::midSideScale;
constexpr float silence = 0.000001f;

/** The gain the side should get at this sample: 1 up to a side-to-mid ratio r of 1.5 and
    1 / (1 + (r - 1.5) × 0.3) above it, which bends r to r / (0.55 + 0.3 r). Silent samples
    and a silent mid ask for nothing. */
float bendGain (float left, float right) noexcept
{
    const float absMid = std::abs ((left + right) * k);
    const float absSide = std::abs ((left - right) * k);
    const bool bends = absMid > silence && absSide > 1.5f * absMid;
    return bends ? 1.0f / (1.0f + (absSide / absMid - 1.5f) * 0.3f) : 1.0f;
}

/** True when some sample of the run asks for a bend. Written without branches, so it vectorises. */
bool anySampleBends (const float* left, const float* right, int numSamples) noexcept
{
    bool bends = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const float absMid = std::abs ((left[i] + right[i]) * k);
        const float absSide = std::abs ((left[i] - right[i]) * k);
        bends |= (absMid > silence) & (absSide > 1.5f * absMid);
    }

    return bends;
}
} // namespace

void MonoSafeLimiter::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    amount.prepare (spec.sampleRate, crossFadeSeconds);
    gainFollow = 1.0f - (float) std::exp (-1.0 / (gainFollowSeconds * spec.sampleRate));
    reset();
}

void MonoSafeLimiter::setEnabled (bool shouldBeEnabled) noexcept
{
    amount.setTarget (shouldBeEnabled ? 1.0f : 0.0f);
}

void MonoSafeLimiter::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();

    if (block.getNumChannels() < 2 || (! amount.isSmoothing() && amount.getTargetValue() <= 0.0f))
    {
        sideGain = 1.0f;
        return;
    }

    float* left = block.getChannelPointer (0);
    float* right = block.getChannelPointer (1);

    // Held on with nothing to bend (the usual case: Mono-Safe has already folded the side
    // away), the gain stays at 1 and every sample is the plain mid/side round trip below.
    if (! amount.isSmoothing() && juce::exactlyEqual (sideGain, 1.0f) && ! anySampleBends (left, right, numSamples))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i], r = right[i];
            const bool quiet = std::abs (l) < silence && std::abs (r) < silence;
            const float mid = (l + r) * k, side = (l - r) * k;
            left[i] = quiet ? l : (mid + side) * k;
            right[i] = quiet ? r : (mid - side) * k;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float a = amount.getNextValue();
        const float l = left[i], r = right[i];

        // The ratio runs away wherever the mid crosses zero under a strong side; followed at
        // once, the gain would dip there and put a corner in the waveform. Following it over
        // a few milliseconds bounds the side just the same without the corners.
        sideGain += (bendGain (l, r) - sideGain) * gainFollow;

        if (std::abs (l) < silence && std::abs (r) < silence)
            continue; // near-silent samples pass untouched

        const float mid = (l + r) * k;
        const float side = (l - r) * k * sideGain;
        const float limitedLeft = (mid + side) * k, limitedRight = (mid - side) * k;
        left[i] = a >= 1.0f ? limitedLeft : l + (limitedLeft - l) * a;
        right[i] = a >= 1.0f ? limitedRight : r + (limitedRight - r) * a;
    }
}
