#pragma once

#include "Glide.h"

#include <juce_dsp/juce_dsp.h>

/** Cross-fades the two pitch engines: (1 - b) × wobble + b × unison, with the blend b
    gliding linearly over 50 ms (from 0 after the first prepare, so a fresh instance fades
    the unison engine in). */
class EngineBlend
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) noexcept;

    /** Ends the glide at its target. */
    void reset() noexcept { blendSmoothed.settle(); }

    /** The blend for the coming block: 0 is the wobble engine alone, 1 the unison engine. */
    void setBlend (float blend) noexcept { blendSmoothed.setTarget (blend); }

    /** Writes the blend of `wobble` and `unison` over `output`; all three have one shape. */
    void process (const juce::dsp::AudioBlock<const float>& wobble, const juce::dsp::AudioBlock<const float>& unison,
                  const juce::dsp::AudioBlock<float>& output) noexcept;

    static constexpr double glideSeconds = 0.05;

private:
    Glide<> blendSmoothed { GlideStart::fromZero };
};
