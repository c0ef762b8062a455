#pragma once

#include <cstdint>

/** An LFO's phase in cycles, held as a 32-bit fraction of a cycle. It wraps by itself and
    adds exactly, so the phase of any sample of a run at a steady rate is the run's first
    phase plus a product, exactly what stepping sample by sample gives: a run is worked out
    at once, whatever the block sizes that cut it. */
class LfoPhase
{
public:
    /** Puts the phase at `cycles`, from 0 to 1. */
    void set (float cycles) noexcept { steps = stepsOf (cycles); }

    /** The phase, from 0 up to (not including) 1. */
    float get() const noexcept { return cyclesOf (steps); }

    /** The phase at each of `numSamples` samples, moving on by `increment` cycles after each;
        then on past the run. */
    void run (float increment, float* phases, int numSamples) noexcept
    {
        const auto step = stepsOf (increment);

        for (int i = 0; i < numSamples; ++i)
            phases[i] = cyclesOf (steps + (std::uint32_t) i * step);

        steps += (std::uint32_t) numSamples * step;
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
    static std::uint32_t stepsOf (float cycles) noexcept
    {
        return (std::uint32_t) (std::uint64_t) ((double) cycles * 4294967296.0 + 0.5);
    }

    // The top 24 bits, all a float holds below 1.
    static float cyclesOf (std::uint32_t s) noexcept { return (float) (std::int32_t) (s >> 8) * (1.0f / 16777216.0f); }

    std::uint32_t steps = 0;
};
