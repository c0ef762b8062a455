/*
 * Keeps the factory presets' values as text in one table and turns them into numbers on request.
 * plainValues fills a snapshot for one preset, asking plainValue for each parameter, which reads
 * the table's text or falls back to the parameter's default. definitions runs that for every name
 * and converts the results to normalised values keyed by parameter ID. The first name has no
 * column, so a preset's column is its index in names minus one.
 */
#include "FactoryPresets.h"

#include "parameters/ParameterText.h"

#include <algorithm>
#include <iterator>

namespace FactoryPresets
{
const std::array<const char*, count> names {
    "Default", "70s Tape Wobble", "Cassette Lo-Fi", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
};

namespace p = Parameters;

// clang-format off
constexpr Row rows[] {
    //  parameter          70s Tape  Cassette  Hybrid      Supersaw  Thick Vocals
    { p::blend,         { "0",      "0.3",    "0.5",      "1",      "1"      } },
    { p::wobbleEra,     { "70s",    "80s",    "70s",      "70s",    "70s"    } },
    { p::wobbleRate,    { "1.5",    "3",      "2.5",      "2",      "2"      } }, // Hz
    { p::wobbleDepth,   { "40",     "50",     "30",       "0",      "0"      } }, // cents
    { p::wobbleShape,   { "Sine",   "Random", "Triangle", "Sine",   "Sine"   } },
    { p::wobbleSync,    { "off",    "off",    "off",      "off",    "off"    } },
    { p::unisonVoices,  { "3",      "2",      "4",        "5",      "3"      } },
    { p::unisonDetune,  { "15",     "8",      "20",       "25",     "10"     } }, // cents
    { p::unisonDist,    { "Linear", "Linear", "Linear",   "Linear", "Linear" } },
    { p::unisonSpread,  { "75",     "50",     "80",       "90",     "60"     } }, // %
    { p::width,         { "100",    "90",     "130",      "150",    "120"    } }, // %
    { p::mix,           { "60",     "55",     "55",       "70",     "45"     } }, // %
    { p::focusLow,      { "20",     "60",     "20",       "20",     "80"     } }, // Hz
    { p::focusHigh,     { "15000",  "10000",  "18000",    "20000",  "12000"  } }, // Hz
    { p::monoSafe,      { "on",     "on",     "off",      "off",    "on"     } },
    { p::delay,         { "0",      "3",      "8",        "5",      "0"      } }, // ms
    { p::feedback,      { "0",      "15",     "20",       "10",     "0"      } }, // %
    { p::randomAmount,  { "15",     "30",     "25",       "20",     "10"     } }, // %
};
// clang-format on

constexpr bool noParameterHasTwoRows()
{
    for (size_t a = 0; a < std::size (rows); ++a)
        for (size_t b = a + 1; b < std::size (rows); ++b)
            if (rows[a].parameter == rows[b].parameter)
                return false;

    return true;
}

// A second row for a parameter would be ignored, as plainValue stops at the first match, so a
// duplicate stops the build instead.
static_assert (noParameterHasTwoRows());

// Filled while static objects are built, so static objects in other source files cannot count on
// it, nor on plainValues or definitions, which read it.
const std::vector<Row> table (std::begin (rows), std::end (rows));

namespace
{
/** The plain value of `parameter` in preset `preset` (an index into `names`). */
float plainValue (Parameters::Index parameter, size_t preset)
{
    const auto& description = Parameters::all[parameter];
    const auto row = std::find_if (table.begin(), table.end(), [parameter] (const Row& r) { return r.parameter == parameter; });

    // Tested before the row is used: preset 0 has no column, and preset - 1 would wrap to a huge
    // index; end() has no row to read.
    if (preset == 0 || row == table.end())
        return description.defaultValue;

    // preset must be below count. For "Cassette Lo-Fi", index 2, wobbleRate reads values[1], the
    // text "3"; text that gives no plain value falls back to the default.
    return ParameterText::read (parameter, row->values[preset - 1]).plainValue.value_or (description.defaultValue);
}
} // namespace

ParameterSnapshot plainValues (size_t preset)
{
    ParameterSnapshot snapshot;

    // The qualifier matters: a bare count here is the number of presets, 6.
    for (size_t index = 0; index < Parameters::count; ++index)
        snapshot.set ((Parameters::Index) index, plainValue ((Parameters::Index) index, preset));

    return snapshot;
}

std::vector<Definition> definitions()
{
    std::vector<Definition> presets;

    for (size_t preset = 0; preset < names.size(); ++preset)
    {
        Definition definition { names[preset], {} };
        const auto plain = plainValues (preset);

        for (size_t index = 0; index < Parameters::count; ++index)
        {
            // The written files must stay the same from version to version, to the last
            // digit: a skewed range maps the value as the parameter does (snapped to its step
            // first), a linear one writes the exact proportion (0.3 stays the float nearest 0.3).
            const auto range = ParameterText::rangeOf ((Parameters::Index) index);
            const auto value = plain.values[index];
            // Keyed by ID, so the map's order is that of the IDs, not of the table.
            definition.parameters[Parameters::all[index].id] = juce::exactlyEqual (range.skew, 1.0f) ? range.convertTo0to1 (value)
                                                                                                    : range.convertTo0to1 (range.snapToLegalValue (value));
        }

        presets.push_back (std::move (definition));
    }

    return presets;
}
} // namespace FactoryPresets
