#include "FocusBand.h"

namespace
{
constexpr float pi = 3.14159274f;
constexpr float sqrt2 = 1.41421354f;

void assign (FocusBand::Filter& filter, const std::array<float, 6>& values) noexcept
{
    // The coefficient storage is already sized for a biquad, so this does not allocate.
    *filter.coefficients = values;
}
} // namespace

FocusBand::FocusBand (Filter& highPassLeft, Filter& highPassRight, Filter& lowPassLeft, Filter& lowPassRight) noexcept
    : highPassL (highPassLeft), highPassR (highPassRight), lowPassL (lowPassLeft), lowPassR (lowPassRight)
{
}

void FocusBand::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Switching a filter from its default first-order pass-through to a biquad reallocates
    // its state, so do it here rather than on the first audio block.
    const auto sampleRate = (float) spec.sampleRate;
    const auto highPass = highPassCoefficients (20.0f, sampleRate);
    const auto lowPass = lowPassCoefficients (std::min (20000.0f, highestCutoff (sampleRate)), sampleRate);

    for (auto* filter : { &highPassL, &highPassR })
    {
        filter->coefficients = new juce::dsp::IIR::Coefficients<float> (highPass);
        filter->prepare (spec);
        filter->reset();
    }

    for (auto* filter : { &lowPassL, &lowPassR })
    {
        filter->coefficients = new juce::dsp::IIR::Coefficients<float> (lowPass);
        filter->prepare (spec);
        filter->reset();
    }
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

    assign (highPassL, highPassCoefficients (std::min (lowHz, ceiling), fs));
    assign (highPassR, highPassCoefficients (std::min (lowHz, ceiling), fs));
    assign (lowPassL, lowPassCoefficients (std::min (highHz, ceiling), fs));
    assign (lowPassR, lowPassCoefficients (std::min (highHz, ceiling), fs));

    const int numChannels = buffer.getNumChannels();

    if (numChannels > 0)
    {
        float* samples = buffer.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = lowPassL.processSample (highPassL.processSample (samples[i]));
    }

    if (numChannels > 1)
    {
        float* samples = buffer.getWritePointer (1);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = lowPassR.processSample (highPassR.processSample (samples[i]));
    }
}
