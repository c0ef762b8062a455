/*
 * Maps a host's program numbers onto FactoryPresets::names when areFactoryPresets is set, loading
 * through the preset manager; otherwise it answers as one unnamed program, number 0.
 */
#include "FactoryPrograms.h"

#include "FactoryPresets.h"

#include <algorithm>

int FactoryPrograms::count() const noexcept
{
    return areFactoryPresets ? FactoryPresets::count : 1;
}

int FactoryPrograms::current() const
{
    if (! areFactoryPresets)
        return 0;

    const auto& names = FactoryPresets::names;
    const auto name = presetManager.getCurrentPresetName();
    const auto found = std::find_if (names.begin(), names.end(), [&] (const char* factoryName) { return name == factoryName; });
    // A user preset's name gives 0, the same answer as "Default".
    return found != names.end() ? (int) std::distance (names.begin(), found) : 0;
}

void FactoryPrograms::select (int index)
{
    // The range check comes before the cast, which would turn -1 into a huge index.
    if (areFactoryPresets && juce::isPositiveAndBelow (index, FactoryPresets::count))
        presetManager.loadPreset (FactoryPresets::names[(size_t) index]);
}

juce::String FactoryPrograms::nameOf (int index) const
{
    if (areFactoryPresets && juce::isPositiveAndBelow (index, FactoryPresets::count))
        return FactoryPresets::names[(size_t) index];

    return {};
}
