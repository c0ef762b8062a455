/*
 * Looks up each parameter's atomic once, by table index, so that taking a snapshot costs one load
 * per parameter. Every table ID must exist in the state.
 */
#include "ParameterSnapshot.h"

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& state)
{
    for (size_t index = 0; index < Parameters::count; ++index)
        values[index] = state.getRawParameterValue (Parameters::all[index].id);
}

ParameterSnapshot ParameterReader::read() const noexcept
{
    ParameterSnapshot snapshot;

    for (size_t index = 0; index < Parameters::count; ++index)
    {
        const auto& description = Parameters::all[index];
        const float plain = values[index]->load (std::memory_order_relaxed);
        // NaN is tested first because it fails every comparison and would pass through jlimit
        // unchanged.
        snapshot.values[index] = std::isnan (plain) ? description.defaultValue
                                                    : juce::jlimit (description.start, description.end, plain);
    }

    return snapshot;
}
