#pragma once

#include <array>
#include <vector>

/** The six factory presets, written the way a host shows values: a number in the
    parameter's own unit, a choice's text, or on/off. The processor turns them into the
    normalised values the preset files hold. */
namespace FactoryPresets
{
inline constexpr int count = 6;

/** The presets' names, in the order they are written. */
extern const std::array<const char*, count> names;

/** One parameter's value in each preset, in the order of `names`. */
struct Row
{
    const char* parameterID;
    std::array<const char*, count> values;
};

/** A row for every parameter. */
extern const std::vector<Row> table;
} // namespace FactoryPresets
