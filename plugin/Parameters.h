#pragma once

#include <array>
#include <cstddef>

/** The eighteen parameters, described once. The parameter layout, the per-block snapshot,
    the editor's relays and attachments, the page's defaults and the factory presets all
    derive from this table.

    The string IDs key the parameter tree, the web relays, the page's element ids, preset
    files and saved sessions, and the table order is the order hosts list the parameters
    in: neither may ever change. */
namespace Parameters
{
enum class Kind
{
    continuous, // juce::AudioParameterFloat, plain value in `unit`
    choice,     // juce::AudioParameterChoice, plain value is the index
    toggle      // juce::AudioParameterBool, plain value 0 or 1
};

/** A parameter's position in the processor's list. */
enum Index : std::size_t
{
    blend, wobbleEra, wobbleRate, wobbleDepth, wobbleShape, wobbleSync, unisonVoices, unisonDetune, unisonDist,
    unisonSpread, width, mix, focusLow, focusHigh, monoSafe, delay, feedback, randomAmount,
    count
};

struct Description
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew; // the plain range; a choice spans its indexes, a toggle 0 to 1
    float defaultValue;           // plain
    const char* unit;
    std::array<const char*, 5> choices; // a choice's texts in index order; unused entries are null

    constexpr int numChoices() const noexcept
    {
        int n = 0;
        while (n < (int) choices.size() && choices[(size_t) n] != nullptr)
            ++n;
        return n;
    }
};

namespace detail
{
constexpr Description continuous (const char* id, const char* name, float start, float end, float step, float skew,
                                  float defaultValue, const char* unit)
{
    return { id, name, Kind::continuous, start, end, step, skew, defaultValue, unit, {} };
}

constexpr Description choice (const char* id, const char* name, std::array<const char*, 5> texts, int defaultIndex)
{
    Description d { id, name, Kind::choice, 0.0f, 0.0f, 1.0f, 1.0f, (float) defaultIndex, "", texts };
    d.end = (float) (d.numChoices() - 1);
    return d;
}

constexpr Description toggle (const char* id, const char* name, bool defaultOn)
{
    return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, "", {} };
}
} // namespace detail

inline constexpr std::array<Description, count> all {
    //                 ID               name                   start    end       step   skew  default    unit
    detail::continuous ("blend",         "Blend",               0.0f,    1.0f,     0.01f, 1.0f, 0.5f,      ""),
    detail::choice     ("wobble_era",    "Wobble Era",          { "60s", "70s", "80s" }, 1),
    detail::continuous ("wobble_rate",   "Wobble Rate",         0.1f,    10.0f,    0.01f, 0.5f, 2.0f,      "Hz"),
    detail::continuous ("wobble_depth",  "Wobble Depth",        0.0f,    100.0f,   0.1f,  1.0f, 25.0f,     "cents"),
    detail::choice     ("wobble_shape",  "Wobble Shape",        { "Sine", "Triangle", "Random" }, 0),
    detail::toggle     ("wobble_sync",   "Wobble Sync",         false),
    detail::choice     ("unison_voices", "Unison Voices",       { "2", "3", "4", "5", "7" }, 1),
    detail::continuous ("unison_detune", "Unison Voveda",       0.0f,    50.0f,    0.1f,  1.0f, 15.0f,     "cents"),
    detail::choice     ("unison_dist",   "Unison Distribution", { "Linear", "Exp", "Random" }, 0),
    detail::continuous ("unison_spread", "Unison Spread",       0.0f,    100.0f,   0.1f,  1.0f, 75.0f,     "%"),
    detail::continuous ("width",         "Width",               0.0f,    200.0f,   0.1f,  1.0f, 100.0f,    "%"),
    detail::continuous ("mix",           "Mix",                 0.0f,    100.0f,   0.1f,  1.0f, 50.0f,     "%"),
    detail::continuous ("focus_low",     "Focus Low",           20.0f,   500.0f,   1.0f,  0.3f, 20.0f,     "Hz"),
    detail::continuous ("focus_high",    "Focus High",          1000.0f, 20000.0f, 1.0f,  0.3f, 20000.0f,  "Hz"),
    detail::toggle     ("mono_safe",     "Mono Safe",           true),
    detail::continuous ("delay",         "Pre-Delay",           0.0f,    50.0f,    0.1f,  1.0f, 0.0f,      "ms"),
    detail::continuous ("feedback",      "Feedback",            0.0f,    80.0f,    0.1f,  1.0f, 0.0f,      "%"),
    detail::continuous ("random_amt",    "Randomization",       0.0f,    100.0f,   0.1f,  1.0f, 15.0f,     "%"),
};

/** The string ID of a parameter. */
constexpr const char* id (Index index) noexcept { return all[index].id; }

/** Every parameter is version 1 of its ID; hosts key automation on the ID string. */
inline constexpr int versionHint = 1;
} // namespace Parameters
