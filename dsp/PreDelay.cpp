#include "PreDelay.h"

PreDelay::PreDelay (ModulatedDelayLine& left, ModulatedDelayLine& right,
                    Smoother& delayMilliseconds, Smoother& feedbackPercent) noexcept
    : delayLeft (left), delayRight (right), delayMs (delayMilliseconds), feedback (feedbackPercent)
{
}

void PreDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    delayLeft.prepare (spec.sampleRate, maxDelaySeconds);
    delayRight.prepare (spec.sampleRate, maxDelaySeconds);
}

bool PreDelay::isActive() const noexcept
{
    return delayMs.getCurrentValue() > 0.1f
        || feedback.getCurrentValue() / 100.0f > 0.01f
        || delayMs.isSmoothing()
        || feedback.isSmoothing();
}

void PreDelay::process (juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0 || ! isActive())
        return;

    const int numChannels = buffer.getNumChannels();
    const float fs = (float) sampleRate;

    const ModulatedDelayLine::Channels lines { delayLeft, numChannels > 1 ? &delayRight : nullptr };
    float* channels[2] { numChannels > 0 ? buffer.getWritePointer (0) : nullptr,
                         numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    float delays[ModulatedDelayLine::Taps::capacity];
    float gains[ModulatedDelayLine::Taps::capacity];
    ModulatedDelayLine::Taps taps;

    for (int start = 0; start < numSamples; start += ModulatedDelayLine::Taps::capacity)
    {
        const int length = std::min (ModulatedDelayLine::Taps::capacity, numSamples - start);

        // Both smoothers step once per sample, shared by the two channels; settled ones
        // would return their target every time.
        if (delayMs.isSmoothing() || feedback.isSmoothing())
        {
            for (int i = 0; i < length; ++i)
            {
                const float milliseconds = delayMs.getNextValue();
                gains[i] = feedback.getNextValue() / 100.0f;
                delays[i] = milliseconds / 1000.0f * fs;
            }
        }
        else
        {
            std::fill (gains, gains + length, feedback.getTargetValue() / 100.0f);
            std::fill (delays, delays + length, delayMs.getTargetValue() / 1000.0f * fs);
        }

        if (channels[0] == nullptr)
            continue;

        delayLeft.computeTaps (delays, length, taps);

        // Read before write, so what is fed back is the line's own output.
        float* const run[2] { channels[0] + start, channels[1] != nullptr ? channels[1] + start : nullptr };
        ModulatedDelayLine::popThenPushWithFeedback (lines, run, taps, gains, length);
    }
}
