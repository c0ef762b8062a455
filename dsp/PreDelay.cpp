#include "PreDelay.h"

void PreDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;

    for (auto& line : lines)
        line.prepare (spec.sampleRate, longestDelaySeconds);

    for (auto* glide : { &delayMs, &feedbackPercent, &feedbackOpen })
        glide->prepare (spec.sampleRate, glideSeconds);
}

void PreDelay::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    for (auto* glide : { &delayMs, &feedbackPercent, &feedbackOpen })
        glide->settle();
}

void PreDelay::setTargets (float delayMilliseconds, float feedback) noexcept
{
    delayMs.setTarget (delayMilliseconds);
    feedbackPercent.setTarget (feedback);
    feedbackOpen.setTarget (delayMilliseconds > 0.0f ? 1.0f : 0.0f);
}

bool PreDelay::isActive() const noexcept
{
    return delayMs.getCurrentValue() > 0.0f
        || feedbackPercent.getCurrentValue() > 0.0f
        || delayMs.isSmoothing()
        || feedbackPercent.isSmoothing()
        || feedbackOpen.isSmoothing();
}

void PreDelay::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();
    const int numChannels = (int) std::min<size_t> (2, block.getNumChannels());

    if (numSamples <= 0)
        return;

    if (! isActive())
    {
        for (int channel = 0; channel < numChannels; ++channel)
            lines[(size_t) channel].pushRun (block.getChannelPointer ((size_t) channel), numSamples);
        return;
    }

    alignas (64) float delays[DelayTaps::capacity];
    alignas (64) float gains[DelayTaps::capacity];
    alignas (64) float delayed[DelayTaps::capacity];
    DelayTaps taps;

    for (int start = 0; start < numSamples; start += DelayTaps::capacity)
    {
        const int length = std::min (DelayTaps::capacity, numSamples - start);

        // Both smoothers step once per sample, shared by the two channels; settled ones
        // would return their target every time.
        if (delayMs.isSmoothing() || feedbackPercent.isSmoothing() || feedbackOpen.isSmoothing())
        {
            for (int i = 0; i < length; ++i)
            {
                const float milliseconds = delayMs.getNextValue();
                gains[i] = feedbackPercent.getNextValue() / 100.0f * feedbackOpen.getNextValue();
                delays[i] = milliseconds / 1000.0f * sampleRate;
            }
        }
        else
        {
            std::fill (gains, gains + length, feedbackPercent.getTargetValue() / 100.0f * feedbackOpen.getTargetValue());
            std::fill (delays, delays + length, delayMs.getTargetValue() / 1000.0f * sampleRate);
        }

        if (numChannels == 0)
            continue;

        lines[0].resolve (delays, length, taps);

        // Read before write, so what is fed back is the line's own output. A delay longer
        // than the run reads only what came before it, so the run is read whole first.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& line = lines[(size_t) channel];
            float* samples = block.getChannelPointer ((size_t) channel) + start;

            if (ModulatedDelayLine::canReadRunBeforeWriting (taps, length))
            {
                line.readRun (line.nextOrigin(), taps, delayed, length);

                for (int i = 0; i < length; ++i)
                {
                    const float fedBack = samples[i] + delayed[i] * gains[i];
                    samples[i] = delayed[i];
                    delayed[i] = fedBack;
                }

                line.pushRun (delayed, length);
                continue;
            }

            // Delays under two samples reach the sample being written: read it as the input,
            // so that a delay gliding to 0 arrives at the input itself.
            for (int i = 0; i < length; ++i)
            {
                const float sample = line.readWithIncoming (samples[i], taps, i);
                line.push (samples[i] + sample * gains[i]);
                samples[i] = sample;
            }
        }
    }
}
