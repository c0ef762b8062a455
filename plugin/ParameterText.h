#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Values written the way hosts show them: a number in the parameter's own unit, a
    choice's text ("7", "Triangle", "80s"), or on/off for a switch. Used by the renderer's
    command line and by the factory preset table. */
namespace ParameterText
{
/** Reads a plain decimal number (no units, no hex, nothing after it); false if it is not one. */
bool readNumber (const juce::String& text, double& number);

/** The parameter with this string ID, if there is one. */
std::optional<Parameters::Index> find (const juce::String& id);

/** The plain value `text` stands for, or an error message saying what is wrong with it. */
struct Reading
{
    std::optional<float> plainValue;
    juce::String error;
};

Reading read (Parameters::Index parameter, const juce::String& text);
} // namespace ParameterText
