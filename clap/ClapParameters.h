#pragma once

#include "parameters/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/params.h>

#include <optional>

/** Tovrel's parameters as a CLAP host sees them: the eighteen in the table's order, then the
    host's bypass. Values are plain (a choice's index, a switch's 0 or 1), their texts and
    ranges those of the parameters themselves, so they read as in the VST3 and the LV2. */
namespace ClapParameters
{
inline constexpr int bypassIndex = (int) Parameters::count;
inline constexpr int count = bypassIndex + 1;

/** The CLAP ID of parameter `index`: the same number the VST3 gives it (a hash of its ID), so
    a host finds one parameter under one ID in either format. */
clap_id idOf (int index) noexcept;

/** The index of the parameter with CLAP ID `id`. */
std::optional<int> indexOf (clap_id id) noexcept;

/** What a host lists for parameter `index`: its name, range, default and kind. Choices and
    switches are stepped; a continuous parameter takes modulation on top of its value. */
clap_param_info_t describe (const juce::AudioProcessorParameter& parameter, int index);

/** Whether the host may modulate parameter `index` (an offset makes sense only on a
    continuous range). */
bool isModulatable (int index) noexcept;
} // namespace ClapParameters
