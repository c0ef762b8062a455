#pragma once

#include "Glide.h"
#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

/** Shifts the wet path later by a smoothed delay time and feeds its own output back,
    giving echoes that each come back `feedback` times weaker. At a delay of 0 the input
    passes as it is, feedback or not: there is nothing to repeat. The stage sleeps there (the
    buffer passes unchanged) while the feedback is 0 too, and keeps its lines filled with the
    input meanwhile, so that a delay rising from 0 starts from the audio just heard.

    The echoes build up to 1 / (1 - feedback) of the level as soon as there is any delay, and
    at 0 there are none: a delay gliding to or from 0 would jump between the two in a few
    samples. So the feedback fades out over the same 50 ms as a delay heading for 0 and fades
    back in as it leaves, and the echoes come and go with the glide.

    Delay and feedback glide linearly over 50 ms. Their glides start from wherever they
    were before the last prepare (0 at first), like the other 50 ms glides of the chain. */
class PreDelay
{
public:
    /** A pre-delay whose lines work with `maths`, which must outlive it. */
    explicit PreDelay (const VectorMath& maths = VectorMath::fastest()) noexcept : lines { ModulatedDelayLine (maths), ModulatedDelayLine (maths) } {}

    /** Sizes both lines for 50 ms at the prepared sample rate and clears them. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines and ends the glides at their targets. */
    void reset() noexcept;

    /** The delay in milliseconds and the feedback in percent for the coming block. */
    void setTargets (float delayMilliseconds, float feedbackPercent) noexcept;

    /** True when this block needs the stage: a delay, some feedback, or a glide under way. */
    bool isActive() const noexcept;

    /** Processes channels 0 and 1 in place; while inactive it only records the input. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double longestDelaySeconds = 0.05;
    static constexpr double glideSeconds = 0.05;

private:

    std::array<ModulatedDelayLine, 2> lines;
    Glide<> delayMs { GlideStart::fromZero }, feedbackPercent { GlideStart::fromZero };
    Glide<> feedbackOpen { GlideStart::fromZero }; // 1 while the delay is headed anywhere but 0
    float sampleRate = 48000.0f;
};
