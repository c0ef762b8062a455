/*
 * Band-limits up to two channels in place, running each sample through a high-pass and then a
 * low-pass. Two gliding edges steer it: processing cuts a block into stretches, brings the
 * coefficients up to date for each, then filters it with state carried over from the last. The
 * sample rate has to be prepared first, since both designs and glides depend on it, and edges must
 * be above zero because they glide by ratio.
 */
#include "FocusBand.h"

namespace
{
constexpr float pi = 3.14159274f;
constexpr float sqrt2 = 1.41421354f;
} // namespace

void FocusBand::prepare (const juce::dsp::ProcessSpec& spec) noexcept
{
    sampleRate = (float) spec.sampleRate;
    designedLow = designedHigh = -1.0f; // designs made for another rate are stale
    low.prepare (spec.sampleRate, glideSeconds);
    high.prepare (spec.sampleRate, glideSeconds);
    reset();
}

void FocusBand::reset() noexcept
{
    // Only the signal memory goes; coefficients and the edges they were designed for stay valid,
    // so unchanged edges need no new design.
    for (auto* filters : { &highPass, &lowPass })
        for (auto& f : *filters)
            f.reset();

    low.restart();
    high.restart();
}

void FocusBand::setEdges (float lowHz, float highHz) noexcept
{
    low.setTarget (lowHz);
    high.setTarget (highHz);
}

std::array<float, 6> FocusBand::highPassCoefficients (float frequency, float fs) noexcept
{
    // At a quarter of the sample rate n is 1 and c about 0.293, giving b = 0.293, -0.586, 0.293,
    // a1 = 0 and a2 = 0.172.
    const float n = std::tan (pi * frequency / fs);
    const float c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, -2.0f * c, c, 1.0f, 2.0f * c * (n * n - 1.0f), c * (1.0f - sqrt2 * n + n * n) };
}

std::array<float, 6> FocusBand::lowPassCoefficients (float frequency, float fs) noexcept
{
    // The reciprocal of the high-pass's n, which is why a1 has its terms swapped: at equal
    // frequencies both designs share the same poles.
    const float n = 1.0f / std::tan (pi * frequency / fs);
    const float c = 1.0f / (1.0f + sqrt2 * n + n * n);
    return { c, 2.0f * c, c, 1.0f, 2.0f * c * (1.0f - n * n), c * (1.0f - sqrt2 * n + n * n) };
}

void FocusBand::design (float lowHz, float highHz) noexcept
{
    // A settled band is designed once, not every block.
    if (juce::exactlyEqual (lowHz, designedLow) && juce::exactlyEqual (highHz, designedHigh))
        return;

    // At 32 kHz this is 15360 Hz, so a 20 kHz edge is designed there.
    const float ceiling = highestCutoff (sampleRate);
    const auto highPassDesign = highPassCoefficients (std::min (lowHz, ceiling), sampleRate);
    const auto lowPassDesign = lowPassCoefficients (std::min (highHz, ceiling), sampleRate);

    for (auto& f : highPass)
        f.setCoefficients (highPassDesign);

    for (auto& f : lowPass)
        f.setCoefficients (lowPassDesign);

    // Remembers the edges as requested, not as capped; otherwise a capped edge would never match
    // and would be redesigned on every call.
    designedLow = lowHz;
    designedHigh = highHz;
}

void FocusBand::filter (float* left, float* right, int numSamples) noexcept
{
    auto& [highPassL, highPassR] = highPass;
    auto& [lowPassL, lowPassR] = lowPass;

    if (right == nullptr)
    {
        double h1 = highPassL.s1, h2 = highPassL.s2, l1 = lowPassL.s1, l2 = lowPassL.s2;

        for (int i = 0; i < numSamples; ++i)
            left[i] = (float) lowPassL.processSample (highPassL.processSample (left[i], h1, h2), l1, l2);

        // The loop worked on copies, so the next stretch continues smoothly only if they are
        // stored back.
        highPassL.s1 = h1; highPassL.s2 = h2; lowPassL.s1 = l1; lowPassL.s2 = l2;
        return;
    }

    // All four filters in one pass: their recursions are independent, so the processor
    // can overlap them, and each still sees exactly the samples it would on its own.
    double hl1 = highPassL.s1, hl2 = highPassL.s2, ll1 = lowPassL.s1, ll2 = lowPassL.s2;
    double hr1 = highPassR.s1, hr2 = highPassR.s2, lr1 = lowPassR.s1, lr2 = lowPassR.s2;

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = (float) lowPassL.processSample (highPassL.processSample (left[i], hl1, hl2), ll1, ll2);
        right[i] = (float) lowPassR.processSample (highPassR.processSample (right[i], hr1, hr2), lr1, lr2);
    }

    highPassL.s1 = hl1; highPassL.s2 = hl2; lowPassL.s1 = ll1; lowPassL.s2 = ll2;
    highPassR.s1 = hr1; highPassR.s2 = hr2; lowPassR.s1 = lr1; lowPassR.s2 = lr2;
}

void FocusBand::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();
    const auto numChannels = block.getNumChannels();

    if (numChannels == 0)
        return;

    float* left = block.getChannelPointer (0);
    float* right = numChannels > 1 ? block.getChannelPointer (1) : nullptr;

    for (int start = 0; start < numSamples;)
    {
        // Asked anew for each stretch: with 40 samples of glide left in a block of 100, the
        // stretches are 16, 16, 16 and 52.
        const bool gliding = low.isSmoothing() || high.isSmoothing();
        const int length = gliding ? std::min (samplesPerRedesign, numSamples - start) : numSamples - start;

        // Skipping returns the edge at the stretch's end, and exactly the target once the glide
        // runs out.
        if (gliding)
            design (low.skip (length), high.skip (length));
        else
            design (low.getTargetValue(), high.getTargetValue());

        filter (left + start, right != nullptr ? right + start : nullptr, length);
        start += length;
    }
}
