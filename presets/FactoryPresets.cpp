#include "FactoryPresets.h"

#include "plugin/ParameterIDs.h"

#include <array>

namespace FactoryPresets
{
namespace
{
constexpr int numPresets = 6;

const std::array<const char*, numPresets> presetNames {
    "Default", "70s Tape Wobble", "Cassette Lo-Fi", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
};

struct Row
{
    const char* parameterID;
    bool isPlain; // plain values, normalised through the parameter's own (skewed) range
    std::array<float, numPresets> values;
};

// One row per parameter, one column per preset in the order above. Most rows are stored
// as normalised values; the three skewed ranges are clearer as the plain values they mean.
const Row table[] {
    { ParameterIDs::blend,        false, { 0.5f,     0.0f,     0.3f,     0.5f,     1.0f,     1.0f } },
    { ParameterIDs::wobbleEra,    false, { 0.5f,     0.5f,     1.0f,     0.5f,     0.5f,     0.5f } },
    { ParameterIDs::wobbleRate,   true,  { 2.0f,     1.5f,     3.0f,     2.5f,     2.0f,     2.0f } },
    { ParameterIDs::wobbleDepth,  false, { 0.25f,    0.4f,     0.5f,     0.3f,     0.0f,     0.0f } },
    { ParameterIDs::wobbleShape,  false, { 0.0f,     0.0f,     1.0f,     0.5f,     0.0f,     0.0f } },
    { ParameterIDs::wobbleSync,   false, { 0.0f,     0.0f,     0.0f,     0.0f,     0.0f,     0.0f } },
    { ParameterIDs::unisonVoices, false, { 0.25f,    0.25f,    0.0f,     0.5f,     0.75f,    0.25f } },
    { ParameterIDs::unisonDetune, false, { 0.3f,     0.3f,     0.16f,    0.4f,     0.5f,     0.2f } },
    { ParameterIDs::unisonDist,   false, { 0.0f,     0.0f,     0.0f,     0.0f,     0.0f,     0.0f } },
    { ParameterIDs::unisonSpread, false, { 0.75f,    0.75f,    0.5f,     0.8f,     0.9f,     0.6f } },
    { ParameterIDs::width,        false, { 0.5f,     0.5f,     0.45f,    0.65f,    0.75f,    0.6f } },
    { ParameterIDs::mix,          false, { 0.5f,     0.6f,     0.55f,    0.55f,    0.7f,     0.45f } },
    { ParameterIDs::focusLow,     true,  { 20.0f,    20.0f,    60.0f,    20.0f,    20.0f,    80.0f } },
    { ParameterIDs::focusHigh,    true,  { 20000.0f, 15000.0f, 10000.0f, 18000.0f, 20000.0f, 12000.0f } },
    { ParameterIDs::monoSafe,     false, { 1.0f,     1.0f,     1.0f,     0.0f,     0.0f,     1.0f } },
    { ParameterIDs::delay,        false, { 0.0f,     0.0f,     0.06f,    0.16f,    0.1f,     0.0f } },
    { ParameterIDs::feedback,     false, { 0.0f,     0.0f,     0.1875f,  0.25f,    0.125f,   0.0f } },
    { ParameterIDs::randomAmount, false, { 0.15f,    0.15f,    0.3f,     0.25f,    0.2f,     0.1f } },
};
} // namespace

std::vector<HalvornPresetManager::FactoryPresetDef> create (juce::AudioProcessorValueTreeState& state)
{
    std::vector<HalvornPresetManager::FactoryPresetDef> presets;

    for (size_t preset = 0; preset < numPresets; ++preset)
    {
        HalvornPresetManager::FactoryPresetDef definition { presetNames[preset], {} };

        for (const auto& row : table)
        {
            const float value = row.values[preset];
            definition.parameters[row.parameterID] = row.isPlain ? state.getParameter (row.parameterID)->convertTo0to1 (value)
                                                                 : value;
        }

        presets.push_back (std::move (definition));
    }

    return presets;
}
} // namespace FactoryPresets
