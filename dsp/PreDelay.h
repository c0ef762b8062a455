#pragma once

#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

/** Shifts the wet path later by a smoothed delay time and feeds its own output back,
    giving echoes that each come back `feedback` times weaker. The stage sleeps (the
    buffer passes unchanged) while the delay is under 0.1 ms and the feedback at most 1 %. */
class PreDelay
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    PreDelay (ModulatedDelayLine& left, ModulatedDelayLine& right,
              Smoother& delayMilliseconds, Smoother& feedbackPercent) noexcept;

    /** Sizes both lines for 50 ms at the prepared sample rate and clears them. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** True when this block needs the stage: a delay, some feedback, or a glide under way. */
    bool isActive() const noexcept;

    /** Processes channels 0 and 1 of `buffer` in place; does nothing while inactive. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, double sampleRate) noexcept;

    static constexpr double maxDelaySeconds = 0.05;

private:
    ModulatedDelayLine& delayLeft;
    ModulatedDelayLine& delayRight;
    Smoother& delayMs;
    Smoother& feedback;
};
