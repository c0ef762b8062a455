#pragma once

#include "parameters/ParameterSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

/** The six factory presets, written the way the command line writes values: a number in the
    parameter's own unit, a choice's text, or on/off. The first, "Default", is every
    parameter's default, and so is any parameter the table has no row for. */
namespace FactoryPresets
{
inline constexpr int count = 6;

/** The presets' names, in the order they are written; "Default" first. */
extern const std::array<const char*, count> names;

/** One parameter's value in each preset after "Default", in the order of `names`. */
struct Row
{
    Parameters::Index parameter;
    std::array<const char*, count - 1> values;
};

/** At most one row per parameter. */
extern const std::vector<Row> table;

/** Every parameter's plain value in preset `preset` (an index into `names`). */
ParameterSnapshot plainValues (size_t preset);

/** One factory preset: its name and, per parameter ID, the normalised value its file holds. */
struct Definition
{
    juce::String name;
    std::map<juce::String, float> parameters;
};

/** Every factory preset, in the order of `names`. */
std::vector<Definition> definitions();
} // namespace FactoryPresets
