#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <optional>

/** Values as text, both ways, from the parameter table: what hosts, the page and the
    renderer show, what users type and write on the command line, and the table itself
    described for the page and for users. */
namespace ParameterText
{
/** Reads a plain decimal number (no units, no hex, nothing after it); false if it is not one. */
bool readNumber (const juce::String& text, double& number);

/** The parameter with this string ID, if there is one. */
std::optional<Parameters::Index> find (const juce::String& id);

/** The plain value `text` stands for, as the command line and the factory table write it:
    a number in the parameter's own unit ("0.5" for Blend, "1200" for a frequency), a
    number as the page shows it ("50%", "1.2 kHz", "1.2kHz", "2 Hz", "15ct", "20 cents"), a
    choice's text ("7", "Triangle", "80s"), or on/off for a switch; any letter case. Anything
    else, or a value out of the parameter's range, gives an error message saying what is
    wrong with it. */
struct Reading
{
    std::optional<float> plainValue;
    juce::String error;
};

Reading read (Parameters::Index parameter, const juce::String& text);

/** A plain value as everyone shows it: "15 ct", "2.0 Hz", "1.2 kHz", "50%", "Triangle", "On". */
juce::String toText (Parameters::Index parameter, float plainValue);

/** The plain value of what a user typed into a host's field: as `read` takes it, except that
    a bare number is in the shown scale ("35" is 35% of a proportion), and a value out of
    range is pulled into it. Anything else reads as the parameter's default. */
float fromText (Parameters::Index parameter, const juce::String& text);

/** The parameter's plain range, as its host-side parameter normalises it. */
juce::NormalisableRange<float> rangeOf (Parameters::Index parameter);

/** One parameter described in full: ID, name, kind, range, step, skew, default (plain and
    normalised), unit, choices and text format. The page builds its controls from it. */
juce::var describe (Parameters::Index parameter);

/** Every parameter described, as a JSON array. */
juce::String describeAllAsJson();

/** The table for people: a line per parameter with its ID, name, range, step, default (with
    its text), unit and choices. */
juce::String describeAllAsTable();
} // namespace ParameterText
