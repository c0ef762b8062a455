#pragma once

#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

/** The wobble LFO in cycles: sine, triangle (in phase with the sine) or white noise through
    a slow one-pole smoother. Its phase and random state are the processor's. */
class WobbleLfo
{
public:
    enum Shape { sine = 0, triangle = 1, smoothedRandom = 2 };

    WobbleLfo (float& phase, float& randomState, juce::Random& randomSource) noexcept;

    /** The value at the current phase, in [-1, 1]; then the phase advances by `increment`
        cycles, whatever the shape, so switching shapes never jumps in time. */
    float next (int shape, float increment) noexcept;

    /** 0 rising to +1 at a quarter cycle, -1 at three quarters. */
    static float triangleAt (float phase) noexcept;

private:
    float& phase;
    float& randomValue;
    juce::Random& random;
};

/** Tape-style pitch drift: one modulated delay per channel around a 50 ms centre,
    driven by a single LFO (sine, triangle or smoothed random) shared by both channels.

    The delay lines, LFO phase and random state belong to the processor; this stage
    works on them by reference so the processor stays the single owner of all state.
*/
class WobbleEngine
{
public:
    /** Per-block settings, already resolved from the parameter snapshot. */
    struct Settings
    {
        float rateHz = 2.0f;      // after tempo sync, if any
        float depthCents = 25.0f; // after the era factor
        int shape = WobbleLfo::sine;
    };

    WobbleEngine (ModulatedDelayLine& left, ModulatedDelayLine& right,
                  float& lfoPhase, float& randomState, juce::Random& randomGenerator) noexcept;

    /** Sizes both lines for 60 ms at the prepared sample rate, clears them and restarts the LFO. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines and puts the LFO back to phase 0. */
    void reset() noexcept;

    /** Processes channels 0 and 1 of `buffer` in place over `numSamples`. */
    void process (juce::AudioBuffer<float>& buffer, int numSamples, const Settings& settings, double sampleRate) noexcept;

    /** Depth in cents after applying the era's factor (60s 1.2, 70s 1.0, 80s 0.8). */
    static float eraScaledDepth (float depthCents, int eraIndex) noexcept;

    /** The tempo division (4, 1/0.333, 2, 1, 0.5, 0.25 beats per second multiples) nearest
        to `rateHz`; ties keep the faster division. */
    static float nearestSyncedRate (float rateHz, double bpm) noexcept;

    static constexpr double maxDelaySeconds = 0.06;
    static constexpr float centreDelaySeconds = 0.05f;

private:
    ModulatedDelayLine& delayLeft;
    ModulatedDelayLine& delayRight;
    float& phase;
    float& randomValue;
    WobbleLfo lfo;
};
