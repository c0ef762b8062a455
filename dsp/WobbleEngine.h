#pragma once

#include "EngineConstants.h"
#include "Glide.h"
#include "LfoPhase.h"
#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

/** The wobble LFO in cycles: sine, triangle (in phase with the sine) or white noise through
    a slow one-pole smoother. */
class WobbleLfo
{
public:
    enum Shape { sine = 0, triangle = 1, smoothedRandom = 2, numShapes = 3 };

    /** An LFO that works out its sines with `maths`, which must outlive it. */
    explicit WobbleLfo (const VectorMath& vectorMath = VectorMath::fastest()) noexcept : maths (&vectorMath) {}

    /** Back to phase 0 with the random drift at rest and its noise restarted from the seed. */
    void reset() noexcept;

    /** Seeds the random shape's noise; the next reset restarts it from there. */
    void setRandomSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    /** The phase at each of `numSamples` samples, moving on by `increment` cycles (or by
        increments[i], when given) after each, whatever the shape: switching shapes never
        jumps in time. */
    void advance (float increment, float* phases, int numSamples) noexcept;
    void advance (const float* increments, float* phases, int numSamples) noexcept;

    /** The shape's values, in [-1, 1], at those phases. The random shape ignores them and
        moves on by one step per sample. */
    void valuesOf (int shape, const float* phases, float* values, int numSamples) noexcept;

    /** 0 rising to +1 at a quarter cycle, -1 at three quarters. */
    static float triangleAt (float phase) noexcept;

    float getPhase() const noexcept { return phase.get(); }
    double getPhasePrecisely() const noexcept { return phase.getPrecisely(); }

private:
    const VectorMath* maths;
    LfoPhase phase;
    float randomValue = 0.0f;
    juce::int64 seed = juce::Random().nextInt64(); // each instance its own, unless seeded
    juce::Random random;
};

/** Tape-style pitch drift: one modulated delay per channel around a 50 ms centre,
    driven by a single LFO (sine, triangle or smoothed random) shared by both channels.

    Depth (with the era) and rate glide over 20 ms and a new shape cross-fades in over
    20 ms, so automating any of them never clicks. Settings held still give the delay
    curve exactly, without the glides in the way. */
class WobbleEngine
{
public:
    /** An engine that works with `maths`, which must outlive it. */
    explicit WobbleEngine (const VectorMath& maths = VectorMath::fastest()) noexcept
        : lines { ModulatedDelayLine (maths), ModulatedDelayLine (maths) }, lfo (maths)
    {
    }

    /** Per-block settings, already resolved from the parameter snapshot. */
    struct Settings
    {
        float rateHz = 2.0f;      // after tempo sync, if any
        float depthCents = 25.0f; // after the era factor
        WobbleLfo::Shape shape = WobbleLfo::sine;

        bool operator== (const Settings& other) const noexcept
        {
            return juce::exactlyEqual (rateHz, other.rateHz) && juce::exactlyEqual (depthCents, other.depthCents) && shape == other.shape;
        }
    };

    /** Sizes both lines for 60 ms at the prepared sample rate, clears them and restarts the LFO.
        Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines and puts the LFO back to phase 0; the next settings apply at once. */
    void reset() noexcept;

    /** The settings for the coming block. */
    void setSettings (const Settings& settings) noexcept;

    /** Processes channels 0 and 1 in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Seeds the random shape's noise, for repeatable renders. Takes effect at the next reset
        or prepare, and every one after it starts the noise from there again. */
    void setRandomSeed (juce::int64 seed) noexcept { lfo.setRandomSeed (seed); }

    /** The tape era, in the order of the `wobble_era` choices. */
    enum Era { sixties = 0, seventies = 1, eighties = 2, numEras = 3 };

    /** Depth in cents after applying the era's factor (60s 1.2, 70s 1.0, 80s 0.8). */
    static float eraScaledDepth (float depthCents, Era era) noexcept;

    /** One of the tempo divisions the rate can lock to. */
    struct SyncDivision
    {
        const char* name;
        float rateHz;
    };

    /** The tempo division (4, 1/0.333, 2, 1, 0.5, 0.25 × beats per second) nearest to
        `rateHz`; ties keep the faster division. */
    static SyncDivision nearestSyncDivision (float rateHz, double bpm) noexcept;

private:
    bool isGliding() const noexcept;
    void delayCurve (float* offsets, int numSamples) noexcept;

    std::array<ModulatedDelayLine, 2> lines;
    WobbleLfo lfo;
    Glide<> swing, increment;
    std::array<Glide<>, WobbleLfo::numShapes> shapeWeights;
    int shape = WobbleLfo::sine;
    Settings lastSettings;
    float sampleRate = 48000.0f;
    EngineConstants::DelayCentre centre;
};
