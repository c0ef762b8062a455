#pragma once

#include <array>
#include <cstddef>

/** The parameters, described once. The parameter layout, the per-block snapshot, the
    value texts hosts and the page show, the editor's relays and the descriptions the page
    builds its controls from, the factory presets' defaults, the renderer's --set and
    --list-parameters, and the tests all derive from this table.

    The string IDs key the parameter tree, the web relays, the page's element ids, preset
    files and saved sessions, and the table order is the order hosts list the parameters
    in: neither may ever change. A new parameter goes at the end. */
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

/** How a continuous value reads as text, for hosts, the page and the renderer alike: the
    plain value times `scale`, with `decimals` digits (one more below `finerBelow`, when
    that is above 0), then `suffix`. With a `kiloSuffix`, values from 1000 read in
    thousands, with one decimal below 10. */
struct Format
{
    float scale = 1.0f;
    int decimals = 0;
    float finerBelow = 0.0f;
    const char* suffix = "";
    const char* kiloSuffix = "";
};

namespace formats
{
inline constexpr Format percent { 1.0f, 0, 0.0f, "%", "" };
inline constexpr Format proportionAsPercent { 100.0f, 0, 0.0f, "%", "" };
inline constexpr Format cents { 1.0f, 0, 0.0f, " ct", "" };
inline constexpr Format milliseconds { 1.0f, 0, 0.0f, " ms", "" };
inline constexpr Format lfoRate { 1.0f, 1, 1.0f, " Hz", "" };
inline constexpr Format frequency { 1.0f, 0, 0.0f, " Hz", " kHz" };
} // namespace formats

struct Description
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, step, skew; // the plain range; a choice spans its indexes, a toggle 0 to 1
    float defaultValue;           // plain
    const char* unit;                   // the unit plain values are given in
    Format format;                      // a continuous value's text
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
                                  float defaultValue, const char* unit, Format format)
{
    return { id, name, Kind::continuous, start, end, step, skew, defaultValue, unit, format, {} };
}

constexpr Description choice (const char* id, const char* name, std::array<const char*, 5> texts, int defaultIndex)
{
    Description d { id, name, Kind::choice, 0.0f, 0.0f, 1.0f, 1.0f, (float) defaultIndex, "", {}, texts };
    d.end = (float) (d.numChoices() - 1);
    return d;
}

constexpr Description toggle (const char* id, const char* name, bool defaultOn)
{
    return { id, name, Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, defaultOn ? 1.0f : 0.0f, "", {}, {} };
}
} // namespace detail

inline constexpr std::array<Description, count> all {
    //                 ID               name                   start    end       step   skew  default    unit     text
    detail::continuous ("blend",         "Blend",               0.0f,    1.0f,     0.01f, 1.0f, 0.5f,      "",      formats::proportionAsPercent),
    detail::choice     ("wobble_era",    "Wobble Era",          { "60s", "70s", "80s" }, 1),
    detail::continuous ("wobble_rate",   "Wobble Rate",         0.1f,    10.0f,    0.01f, 0.5f, 2.0f,      "Hz",    formats::lfoRate),
    detail::continuous ("wobble_depth",  "Wobble Depth",        0.0f,    100.0f,   0.1f,  1.0f, 25.0f,     "cents", formats::cents),
    detail::choice     ("wobble_shape",  "Wobble Shape",        { "Sine", "Triangle", "Random" }, 0),
    detail::toggle     ("wobble_sync",   "Wobble Sync",         false),
    detail::choice     ("unison_voices", "Unison Voices",       { "2", "3", "4", "5", "7" }, 1),
    detail::continuous ("unison_detune", "Unison Voveda",       0.0f,    50.0f,    0.1f,  1.0f, 15.0f,     "cents", formats::cents),
    detail::choice     ("unison_dist",   "Unison Distribution", { "Linear", "Exp", "Random" }, 0),
    detail::continuous ("unison_spread", "Unison Spread",       0.0f,    100.0f,   0.1f,  1.0f, 75.0f,     "%",     formats::percent),
    detail::continuous ("width",         "Width",               0.0f,    200.0f,   0.1f,  1.0f, 100.0f,    "%",     formats::percent),
    detail::continuous ("mix",           "Mix",                 0.0f,    100.0f,   0.1f,  1.0f, 50.0f,     "%",     formats::percent),
    detail::continuous ("focus_low",     "Focus Low",           20.0f,   500.0f,   1.0f,  0.3f, 20.0f,     "Hz",    formats::frequency),
    detail::continuous ("focus_high",    "Focus High",          1000.0f, 20000.0f, 1.0f,  0.3f, 20000.0f,  "Hz",    formats::frequency),
    detail::toggle     ("mono_safe",     "Mono Safe",           true),
    detail::continuous ("delay",         "Pre-Delay",           0.0f,    50.0f,    0.1f,  1.0f, 0.0f,      "ms",    formats::milliseconds),
    detail::continuous ("feedback",      "Feedback",            0.0f,    80.0f,    0.1f,  1.0f, 0.0f,      "%",     formats::percent),
    detail::continuous ("random_amt",    "Randomization",       0.0f,    100.0f,   0.1f,  1.0f, 15.0f,     "%",     formats::percent),
};

/** The string ID of a parameter. */
constexpr const char* id (Index index) noexcept { return all[index].id; }

/** Every parameter is version 1 of its ID; hosts key automation on the ID string. */
inline constexpr int versionHint = 1;
} // namespace Parameters
