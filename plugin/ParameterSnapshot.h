#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Every parameter's plain value, read once at the start of a block. */
struct ParameterSnapshot
{
    std::array<float, Parameters::count> values {};

    float operator[] (Parameters::Index parameter) const noexcept { return values[parameter]; }

    /** A choice's index (the plain value truncated). */
    int choice (Parameters::Index parameter) const noexcept { return (int) values[parameter]; }

    /** A choice as the enum its stage names the choices by, in the same order. */
    template <typename Choices>
    Choices choice (Parameters::Index parameter) const noexcept
    {
        return static_cast<Choices> (choice (parameter));
    }

    /** A switch counts as on above one half. */
    bool isOn (Parameters::Index parameter) const noexcept { return values[parameter] > 0.5f; }
};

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
