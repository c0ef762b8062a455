#pragma once

#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

/** The host's bypass, switched without a click: the output fades between what the chain made
    and the untouched input over a few milliseconds instead of jumping from one to the other.
    The chain keeps running while bypassed, so switching back sounds the effect at once, its
    lines holding what was just played. */
class BypassFade
{
public:
    /** Sizes the copy of the input for `spec`. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Ends a fade under way at its end. */
    void reset() noexcept { dryness.settle(); }

    /** Bypassed or not from the coming block on; the first setting since construction is taken
        at once. */
    void setBypassed (bool shouldBeBypassed) noexcept { dryness.setTarget (shouldBeBypassed ? 1.0f : 0.0f); }

    /** False while the effect sounds alone, with nothing to keep or fade. */
    bool isFading() const noexcept { return dryness.isSmoothing() || dryness.getCurrentValue() > 0.0f; }

    /** Keeps the input of the coming run of samples, before the chain works on it; at most
        the prepared block length. */
    void keepInput (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Fades what the chain made of that run towards the input kept. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    static constexpr double fadeSeconds = 0.005;

private:
    juce::AudioBuffer<float> input;
    Glide<> dryness; // 0 sounds the effect, 1 the input
};
