#include "FocusBand.h"

namespace
{
constexpr float pi = 3.14159274f;
constexpr float sqrt2 = 1.41421354f;
} // namespace

FocusBand::FocusBand (Filter& highPassLeft, Filter& highPassRight, Filter& lowPassLeft, Filter& lowPassRight) noexcept
    : highPassL (highPassLeft), highPassR (highPassRight), lowPassL (lowPassLeft), lowPassR (lowPassRight)
{
}

void FocusBand::prepare (const juce::dsp::ProcessSpec&) noexcept
{
    for (auto* filter : { &highPassL, &highPassR, &lowPassL, &lowPassR })
        filter->reset();
}

std::array<float, 6> FocusBand::highPassCoefficients (float frequency, float sampleRate) noexcept
{
    const float n = std::tan (pi * frequency / sampleRate);
    const float c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (n * n - 1.0f), c * (1.0f - sqrt2 * n + n * n) };
}

std::array<float, 6> FocusBand::lowPassCoefficients (float frequency, float sampleRate) noexcept
{
    const float n = 1.0f / std::tan (pi * frequency / sampleRate);
    const float c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - n * n), c * (1.0f - sqrt2 * n + n * n) };
}

void FocusBand::process (juce::AudioBuffer<float>& buffer, int numSamples, float lowHz, float highHz, double sampleRate) noexcept
{
    const float fs = (float) sampleRate;
    const float ceiling = highestCutoff (fs);

    const auto highPass = highPassCoefficients (std::min (lowHz, ceiling), fs);
    const auto lowPass = lowPassCoefficients (std::min (highHz, ceiling), fs);

    for (auto* filter : { &highPassL, &highPassR })
        filter->setCoefficients (highPass);

    for (auto* filter : { &lowPassL, &lowPassR })
        filter->setCoefficients (lowPass);

    const int numChannels = buffer.getNumChannels();

    if (numChannels == 1)
    {
        highPassL.process (buffer.getWritePointer (0), numSamples);
        lowPassL.process (buffer.getWritePointer (0), numSamples);
    }
    else if (numChannels > 1)
    {
        // All four filters in one pass: their recursions are independent, so the processor
        // can overlap them, and each still sees exactly the samples it would on its own.
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        float hl1 = highPassL.s1, hl2 = highPassL.s2, ll1 = lowPassL.s1, ll2 = lowPassL.s2;
        float hr1 = highPassR.s1, hr2 = highPassR.s2, lr1 = lowPassR.s1, lr2 = lowPassR.s2;

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = lowPassL.processSample (highPassL.processSample (left[i], hl1, hl2), ll1, ll2);
            right[i] = lowPassR.processSample (highPassR.processSample (right[i], hr1, hr2), lr1, lr2);
        }

        highPassL.s1 = hl1; highPassL.s2 = hl2; lowPassL.s1 = ll1; lowPassL.s2 = ll2;
        highPassR.s1 = hr1; highPassR.s2 = hr2; lowPassR.s1 = lr1; lowPassR.s2 = lr2;
    }
}
