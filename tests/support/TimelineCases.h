#pragma once

#include "chain/SignalChain.h"
#include "parameters/ParameterText.h"
#include "presets/FactoryPresets.h"

#include <string>
#include <utility>
#include <vector>

/** The settings whose sound must follow a host's timeline, for the chain's tests and the built
    plug-ins' alike, and when a stretch played again must sound exactly as before. */
namespace test::timeline
{
inline constexpr double sampleRate = 44100.0;
inline constexpr int blockSize = 512;

// A stretch played again sounds as before once nothing played earlier is heard: the lines hold
// 60 ms, and the focus band's ring and the pre-delay's echoes have died away (to the rounding of
// the filters' double-precision state).
inline constexpr float lingering = 1.0e-6f;

using Settings = std::vector<std::pair<Parameters::Index, const char*>>;

struct Modulation
{
    std::string name;
    Settings settings; // on top of the defaults, as the command line writes them
};

/** All wet, deep wobble and the stereo image open, with `more` on top. */
inline Settings wetAndDeepWith (const Settings& more)
{
    Settings settings { { Parameters::mix, "100" }, { Parameters::monoSafe, "off" }, { Parameters::wobbleDepth, "100" } };
    settings.insert (settings.end(), more.begin(), more.end());
    return settings;
}

/** Each modulator alone, deep. */
inline const std::vector<Modulation> modulations {
    { "free wobble", wetAndDeepWith ({ { Parameters::blend, "0" }, { Parameters::wobbleRate, "3.3" } }) },
    { "synced wobble", wetAndDeepWith ({ { Parameters::blend, "0" }, { Parameters::wobbleSync, "on" }, { Parameters::wobbleShape, "Triangle" }, { Parameters::wobbleRate, "5" } }) },
    { "random shape", wetAndDeepWith ({ { Parameters::blend, "0" }, { Parameters::wobbleShape, "Random" }, { Parameters::wobbleRate, "7" } }) },
    { "unison, random rates", wetAndDeepWith ({ { Parameters::blend, "1" }, { Parameters::unisonDist, "Random" }, { Parameters::unisonVoices, "7" }, { Parameters::unisonDetune, "50" } }) },
};

/** Every kind of setting: each factory preset, each modulator alone, no modulation at all, and
    long echoes. */
inline std::vector<Modulation> everySetting()
{
    std::vector<Modulation> every;

    for (size_t preset = 0; preset < FactoryPresets::count; ++preset)
    {
        Modulation factory { FactoryPresets::names[preset], {} };
        if (preset > 0)
            for (const auto& row : FactoryPresets::table)
                factory.settings.emplace_back (row.parameter, row.values[preset - 1]);
        every.push_back (factory);
    }

    every.insert (every.end(), modulations.begin(), modulations.end());
    every.push_back ({ "no modulation", wetAndDeepWith ({ { Parameters::wobbleDepth, "0" }, { Parameters::blend, "0" } }) });
    every.push_back ({ "long echoes", wetAndDeepWith ({ { Parameters::delay, "50" }, { Parameters::feedback, "80" } }) });
    return every;
}

/** Every setting a case makes, as plain values. */
inline ParameterSnapshot plainValuesOf (const Modulation& modulation)
{
    auto snapshot = ParameterSnapshot::defaults();
    for (const auto& [parameter, text] : modulation.settings)
        snapshot.set (parameter, *ParameterText::read (parameter, text).plainValue);
    return snapshot;
}

/** How long after a start or a locate nothing played before it is heard: half a second, or as
    long as the echoes take to fall by 120 dB (twice the tail the plug-in reports). */
inline int flushedAfter (const Modulation& modulation)
{
    return (int) std::ceil (std::max (0.5, 2.0 * SignalChain::tailSeconds (plainValuesOf (modulation))) * sampleRate);
}
} // namespace test::timeline
