#pragma once

#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

/** Mid/side width: scales the side signal by the width in percent (0 mono, 100 unchanged,
    200 side doubled), gliding linearly over 50 ms (from 0 after the first prepare).
    Skipped while the width rests within 1 % of 100. */
class StereoWidth
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Ends the glide at its target. */
    void reset() noexcept { width.settle(); }

    /** The width for the coming block, in percent. */
    void setWidth (float widthPercent) noexcept { width.setTarget (widthPercent); }

    /** Processes channels 0 and 1 in place. With one channel only the glide advances. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** 1 / sqrt (2) in single precision, for both directions of the mid/side transform. */
    static constexpr float midSideScale = 0.70710677f;
    static constexpr double glideSeconds = 0.05;

private:
    Glide<> width { GlideStart::fromZero };
};
