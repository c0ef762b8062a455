#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

/** An LFO's phase in cycles, held as a 64-bit fraction of a cycle, with a count of the whole
    cycles it has completed. It wraps by itself and adds exactly, so the phase of any sample
    of a run at a steady rate is the run's first phase plus a product, exactly what stepping
    sample by sample gives: a run is worked out at once, whatever the block sizes that cut it,
    and so is where a steady LFO stands at any point of a timeline.

    Any float increment below one cycle fits the 64 bits exactly, so the phase never drifts
    from the increments it was given: after an hour it is still where adding them up with
    unlimited precision would put it. */
class LfoPhase
{
public:
    /** Puts the phase at `cycles`, from 0 to 1, with no whole cycles completed. */
    void set (float cycles) noexcept
    {
        steps = stepsOf (cycles);
        wholeCycles = 0;
    }

    /** The phase, from 0 up to (not including) 1. */
    float get() const noexcept { return cyclesOf (steps); }

    /** The phase in double precision, for checking it against a closed form. */
    double getPrecisely() const noexcept { return (double) steps * (1.0 / 18446744073709551616.0); }

    /** The whole cycles completed since the phase was set. */
    std::int64_t getWholeCycles() const noexcept { return wholeCycles; }

    bool operator== (const LfoPhase& other) const noexcept { return steps == other.steps && wholeCycles == other.wholeCycles; }
    bool operator!= (const LfoPhase& other) const noexcept { return ! operator== (other); }

    /** The phase at each of `numSamples` samples, moving on by `increment` cycles after each;
        then on past the run. `cycles`, when given, receives each sample's whole cycles. */
    void run (float increment, float* phases, int numSamples, std::int64_t* cycles = nullptr) noexcept
    {
        const auto step = stepsOf (increment);

        for (int i = 0; i < numSamples; ++i)
            phases[i] = cyclesOf (steps + (std::uint64_t) i * step);

        if (cycles != nullptr)
            for (int i = 0; i < numSamples; ++i)
                cycles[i] = wholeCycles + (std::int64_t) (((Wide) steps + (Wide) i * step) >> 64);

        const auto total = (Wide) steps + (Wide) numSamples * step;
        steps = (std::uint64_t) total;
        wholeCycles += (std::int64_t) (total >> 64);
    }

    /** The same, moving on by increments[i] after sample i. */
    void run (const float* increments, float* phases, int numSamples, std::int64_t* cycles = nullptr) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            phases[i] = cyclesOf (steps);

            if (cycles != nullptr)
                cycles[i] = wholeCycles;

            const auto before = steps;
            steps += stepsOf (increments[i]);
            wholeCycles += steps < before ? 1 : 0;
        }
    }

    /** Where an LFO set to `startCycles` and moving on by `increment` each sample stands
        `samples` samples later (or earlier, when negative): exactly what running it that far
        gives, whole cycles included. */
    static LfoPhase after (float startCycles, float increment, std::int64_t samples) noexcept
    {
        const auto total = (SignedWide) stepsOf (startCycles) + (SignedWide) samples * (SignedWide) stepsOf (increment);
        LfoPhase phase;
        phase.steps = (std::uint64_t) total;
        phase.wholeCycles = (std::int64_t) (total >> 64);
        return phase;
    }

    /** The phase `cycles` cycles from the start of a timeline: its fraction, and the whole
        cycles below it. */
    static LfoPhase atCycles (double cycles) noexcept
    {
        const double whole = std::floor (cycles);
        LfoPhase phase;
        phase.steps = (std::uint64_t) std::min ((cycles - whole) * 18446744073709551616.0, 18446744073709549568.0);
        phase.wholeCycles = (std::int64_t) whole;
        return phase;
    }

    /** How far `other` lies from this phase, the short way round, in cycles: from -0.5 up to
        0.5. Whole cycles are not counted. */
    double distanceTo (const LfoPhase& other) const noexcept
    {
        return (double) (std::int64_t) (other.steps - steps) * (1.0 / 18446744073709551616.0);
    }

private:
    // 128 bits hold any product of a sample count and a fraction of a cycle.
    __extension__ using Wide = unsigned __int128;
    __extension__ using SignedWide = __int128;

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
    std::int64_t wholeCycles = 0;
};
