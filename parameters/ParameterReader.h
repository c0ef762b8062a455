#pragma once

#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Reads the parameters' atomic plain values for the audio thread: no look-up by ID, no
    lock, and never a value outside the parameter's range. */
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& state);

    /** Every value, kept inside its range; a NaN (which a host can send) reads as the default. */
    ParameterSnapshot read() const noexcept;

private:
    std::array<std::atomic<float>*, Parameters::count> values;
};
