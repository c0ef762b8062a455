/*
 * Looks up each parameter's atomic once, on construction, so that read only loads them and lets
 * the snapshot clamp each value.
 */
#include "ParameterReader.h"

ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& state)
{
    // The atomics belong to the state, which must outlive this reader.
    for (size_t index = 0; index < Parameters::count; ++index)
        values[index] = state.getRawParameterValue (Parameters::all[index].id);
}

ParameterSnapshot ParameterReader::read() const noexcept
{
    ParameterSnapshot snapshot;

    for (size_t index = 0; index < Parameters::count; ++index)
        snapshot.set ((Parameters::Index) index, values[index]->load (std::memory_order_relaxed));

    return snapshot;
}
