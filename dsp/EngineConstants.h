#pragma once

#include <cmath>
#include <cstdint>

/** What the wobble and unison engines share: both swing their delays around one centre, so
    that blending them never shifts the wet signal in time. */
namespace EngineConstants
{
inline constexpr float centreDelaySeconds = 0.05f;
inline constexpr double lineSeconds = 0.06; // each line holds the centre and the widest swing
inline constexpr double glideSeconds = 0.02;

// After a jump of the host's timeline the modulation moves to where it now is over this time:
// gently enough that the pitch bends rather than chirps, and over before the first audio played
// after the jump leaves the lines (at the centre less the widest swing, 3.6 ms, some 46 ms on).
// So that audio is read along the very curve it has on any other pass, whatever came before.
inline constexpr double timelineJumpSeconds = 0.04;

/** The centre in samples: its whole part, and the fraction the swing offsets carry (which
    keeps their full precision for a delay this long). */
struct DelayCentre
{
    std::int32_t whole = 2400;
    float fraction = 0.0f;

    static DelayCentre at (float sampleRate) noexcept
    {
        const float centre = centreDelaySeconds * sampleRate;
        const auto whole = (std::int32_t) std::floor (centre);
        return { whole, centre - (float) whole };
    }
};
} // namespace EngineConstants
