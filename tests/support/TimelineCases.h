#pragma once

#include "parameters/ParameterText.h"

#include <utility>
#include <vector>

/** The modulators whose sound must follow a host's timeline, for the chain's tests and the
    built plug-ins' alike, with what is allowed to linger when a stretch is played again. */
namespace test::timeline
{
inline constexpr double sampleRate = 44100.0;
inline constexpr int blockSize = 512;

// After 100 ms nothing earlier is heard: the lines hold 60 ms, the jump's cross-fade takes 50 ms
// of them, and the focus band, from 500 Hz here, has let go of what came before but for the
// rounding of its single-precision state (-100 dB). From its lowest edge, 20 Hz, the high-pass
// holds the rounding of earlier audio at about -80 dB.
inline constexpr int settled = 4410;
inline constexpr float lingering = 1.0e-5f;

using Settings = std::vector<std::pair<Parameters::Index, const char*>>;

struct Modulation
{
    const char* name;
    Settings settings; // on top of `wetAndDeep`, as the command line writes them
};

/** All wet, deep wobble, the stereo image open, the band from 500 Hz. */
inline const Settings wetAndDeep { { Parameters::mix, "100" }, { Parameters::monoSafe, "off" },
                                   { Parameters::wobbleDepth, "100" }, { Parameters::focusLow, "500" } };

inline const Modulation modulations[] {
    { "free wobble", { { Parameters::blend, "0" }, { Parameters::wobbleRate, "3.3" } } },
    { "synced wobble", { { Parameters::blend, "0" }, { Parameters::wobbleSync, "on" }, { Parameters::wobbleShape, "Triangle" }, { Parameters::wobbleRate, "5" } } },
    { "random shape", { { Parameters::blend, "0" }, { Parameters::wobbleShape, "Random" }, { Parameters::wobbleRate, "7" } } },
    { "unison, random rates", { { Parameters::blend, "1" }, { Parameters::unisonDist, "Random" }, { Parameters::unisonVoices, "7" }, { Parameters::unisonDetune, "50" } } },
};

/** Every setting a modulation makes, `wetAndDeep` first, as plain values. */
inline std::vector<std::pair<Parameters::Index, float>> plainValuesOf (const Modulation& modulation)
{
    std::vector<std::pair<Parameters::Index, float>> values;
    for (const auto* list : { &wetAndDeep, &modulation.settings })
        for (const auto& [parameter, text] : *list)
            values.emplace_back (parameter, *ParameterText::read (parameter, text).plainValue);
    return values;
}
} // namespace test::timeline
