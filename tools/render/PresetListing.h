#pragma once

#include "presets/HalvornPresetManager.h"

#include <optional>

namespace render
{
/** The preset `wanted` stands for among `listed`: the one of that exact name, else the one
    whose name differs from it only in letter case. Letter case matters only when several
    presets differ only in it. Otherwise the error says what was found. */
std::optional<juce::String> findPreset (const juce::StringArray& listed, const juce::String& wanted, juce::String& error);

/** Every factory and user preset in the presetManager's list order: a line each, factory presets
    marked, or as JSON an array of { "name", "factory", "parameters": { ID: normalised value
    as the preset file holds it } }. */
juce::String describePresets (const HalvornPresetManager& presetManager, bool asJson);
} // namespace render
