#pragma once

#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

/** Keeps the side signal from overpowering the mid: side-to-mid ratios up to 1.5 pass,
    larger ones are bent down as r / (0.55 + 0.3 r), the gain on the side following the
    bend over 5 ms. Near-silent samples pass untouched. Switching it on or off cross-fades
    over 20 ms, so automating the switch never clicks. */
class MonoSafeLimiter
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** The next setting applies at once, without a cross-fade; the side gain starts at 1. */
    void reset() noexcept
    {
        amount.restart();
        sideGain = 1.0f;
    }

    /** Whether the limiter works on the coming block. */
    void setEnabled (bool shouldBeEnabled) noexcept;

    /** Processes channels 0 and 1 in place; needs two channels. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double crossFadeSeconds = 0.02;
    static constexpr double gainFollowSeconds = 0.005;

private:
    Glide<> amount;
    float sideGain = 1.0f, gainFollow = 1.0f;
};
