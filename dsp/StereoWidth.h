#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Mid/side width: scales the side signal by the smoothed width in percent (0 mono,
    100 unchanged, 200 side doubled). Skipped while the width rests within 1 % of 100. */
class StereoWidth
{
public:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    explicit StereoWidth (Smoother& widthPercent) noexcept;

    /** Processes channels 0 and 1 in place. With one channel only the smoother advances. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** 1 / sqrt (2) in single precision, for both directions of the mid/side transform. */
    static constexpr float midSideScale = 0.70710677f;

private:
    Smoother& width;
};
