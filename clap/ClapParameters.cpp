#include "ClapParameters.h"

#include <cstring>

namespace ClapParameters
{
namespace
{
// The bypass's ID in JUCE's VST3 wrapper: 'byps'.
constexpr clap_id bypassId = 0x62797073;
} // namespace

clap_id idOf (int index) noexcept
{
    if (index == bypassIndex)
        return bypassId;

    // As JUCE's VST3 wrapper numbers a parameter: the hash juce::String gives its ID, without
    // the sign bit; worked out here as the audio thread may ask, where a String would allocate.
    clap_id hash = 0;
    for (const auto* character = Parameters::all[(size_t) index].id; *character != 0; ++character)
        hash = 31u * hash + (clap_id) (unsigned char) *character;

    return hash & 0x7fffffffu;
}

std::optional<int> indexOf (clap_id id) noexcept
{
    for (int index = 0; index < count; ++index)
        if (idOf (index) == id)
            return index;

    return std::nullopt;
}

bool isModulatable (int index) noexcept
{
    return index < bypassIndex && Parameters::all[(size_t) index].kind == Parameters::Kind::continuous;
}

clap_param_info_t describe (const juce::AudioProcessorParameter& parameter, int index)
{
    clap_param_info_t info {};
    info.id = idOf (index);
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;

    if (index == bypassIndex)
    {
        info.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = 0.0;
    }
    else
    {
        const auto& description = Parameters::all[(size_t) index];
        if (description.kind != Parameters::Kind::continuous)
            info.flags |= CLAP_PARAM_IS_STEPPED;
        if (isModulatable (index))
            info.flags |= CLAP_PARAM_IS_MODULATABLE;

        info.min_value = description.start;
        info.max_value = description.end;
        info.default_value = description.defaultValue;
    }

    parameter.getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, CLAP_NAME_SIZE);
    return info;
}
} // namespace ClapParameters
