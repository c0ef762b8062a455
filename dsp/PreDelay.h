#pragma once

#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

/** Shifts the wet path later by a smoothed delay time and feeds its own output back,
    giving echoes that each come back `feedback` times weaker. The stage sleeps (the
    buffer passes unchanged) while the delay is under 0.1 ms and the feedback at most 1 %.

    Delay and feedback glide linearly over 50 ms. Their glides start from wherever they
    were before the last prepare (0 at first), like the other 50 ms glides of the chain. */
class PreDelay
{
public:
    /** Sizes both lines for 50 ms at the prepared sample rate and clears them. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines. */
    void reset() noexcept;

    /** The delay in milliseconds and the feedback in percent for the coming block. */
    void setTargets (float delayMilliseconds, float feedbackPercent) noexcept;

    /** True when this block needs the stage: a delay, some feedback, or a glide under way. */
    bool isActive() const noexcept;

    /** Processes channels 0 and 1 in place; does nothing while inactive. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double maxDelaySeconds = 0.05;
    static constexpr double glideSeconds = 0.05;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    std::array<ModulatedDelayLine, 2> lines;
    Smoother delayMs, feedbackPercent;
    float sampleRate = 48000.0f;
};
