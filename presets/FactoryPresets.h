#pragma once

#include "HalvornPresetManager.h"

namespace FactoryPresets
{
/** The six factory presets, with every parameter's normalised value as `state`'s
    parameters normalise it. Written to disk by every new processor. */
std::vector<HalvornPresetManager::FactoryPresetDef> create (juce::AudioProcessorValueTreeState& state);
} // namespace FactoryPresets
