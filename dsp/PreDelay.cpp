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
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float milliseconds = delayMs.getNextValue();
        const float gain = feedback.getNextValue() / 100.0f;
        const float delay = milliseconds / 1000.0f * fs;

        const auto tap = delayLeft.tapFor (delay);

        // Read before write, so what is fed back is the line's own output.
        if (left != nullptr)
        {
            const float delayed = delayLeft.popSample (tap);
            delayLeft.pushSample (left[i] + delayed * gain);
            left[i] = delayed;
        }

        if (right != nullptr)
        {
            const float delayed = delayRight.popSample (tap);
            delayRight.pushSample (right[i] + delayed * gain);
            right[i] = delayed;
        }
    }
}
