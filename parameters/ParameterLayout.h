#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host-side parameter objects, made from the parameter table. */
namespace ParameterLayout
{
/** The eighteen parameters, in the order the processor exposes them: floats that show and
    read the page's own texts, choices and switches. */
juce::AudioProcessorValueTreeState::ParameterLayout create();
} // namespace ParameterLayout
