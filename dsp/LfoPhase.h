#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** An LFO's phase in cycles, held as a 64-bit fraction of a cycle. It wraps by itself and
    adds exactly, so the phase of any sample of a run at a steady rate is the run's first
    phase plus a product, exactly what stepping sample by sample gives: a run is worked out
    at once, whatever the block sizes that cut it.

    Any float increment below one cycle fits the 64 bits exactly, so the phase never drifts
    from the increments it was given: after an hour it is still where adding them up with
    unlimited precision would put it. */
class LfoPhase
{
public:
    /** Puts the phase at `cycles`, from 0 to 1. */
    void set (float cycles) noexcept { steps = stepsOf (cycles); }

    /** The phase, from 0 up to (not including) 1. */
    float get() const noexcept { return cyclesOf (steps); }

    /** The phase in double precision, for checking it against a closed form. */
    double getPrecisely() const noexcept { return (double) steps * (1.0 / 18446744073709551616.0); }

    /** The phase at each of `numSamples` samples, moving on by `increment` cycles after each;
        then on past the run. */
    void run (float increment, float* phases, int numSamples) noexcept
    {
        const auto step = stepsOf (increment);

        for (int i = 0; i < numSamples; ++i)
            phases[i] = cyclesOf (steps + (std::uint64_t) i * step);

        steps += (std::uint64_t) numSamples * step;
    }

    /** The same, moving on by increments[i] after sample i. */
    void run (const float* increments, float* phases, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            phases[i] = cyclesOf (steps);
            steps += stepsOf (increments[i]);
        }
    }

private:
    // A float's 24 significant bits scaled by 2^64 stay whole for any value from 2^-40 up;
    // whole cycles wrap away, and a sliver below 0 cannot round up to a full cycle.
    static std::uint64_t stepsOf (float cycles) noexcept
    {
        const double fraction = (double) cycles - std::floor ((double) cycles);
        return (std::uint64_t) std::min (fraction * 18446744073709551616.0, 18446744073709549568.0);
    }

    // The top 24 bits, all a float holds below 1.
    static float cyclesOf (std::uint64_t s) noexcept { return (float) (std::int32_t) (s >> 40) * (1.0f / 16777216.0f); }

    std::uint64_t steps = 0;
};
