#pragma once

#include "EngineConstants.h"
#include "Glide.h"
#include "LfoPhase.h"
#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

/** The wobble LFO in cycles: sine, triangle (in phase with the sine) or a smoothed random
    value that moves from one random level to the next over each cycle. Each cycle's level
    comes from the seed and the cycle's number alone, so a cycle sounds the same whenever it
    plays. */
class WobbleLfo
{
public:
    enum Shape { sine = 0, triangle = 1, smoothedRandom = 2, numShapes = 3 };

    /** An LFO that works out its sines with `maths`, which must outlive it. */
    explicit WobbleLfo (const VectorMath& vectorMath = VectorMath::fastest()) noexcept : maths (&vectorMath) {}

    /** Back to phase 0 at the start of its first cycle. */
    void reset() noexcept { phase.set (0.0f); }

    /** Seeds the random shape's levels. */
    void setRandomSeed (juce::int64 newSeed) noexcept { seed = newSeed; }

    /** The phase and the whole cycles at each of `numSamples` samples, moving on by
        `increment` cycles (or by increments[i], when given) after each, whatever the shape:
        switching shapes never jumps in time. */
    void advance (float increment, float* phases, std::int64_t* cycles, int numSamples) noexcept;
    void advance (const float* increments, float* phases, std::int64_t* cycles, int numSamples) noexcept;

    /** The shape's values, in [-1, 1], at those phases and cycles. */
    void valuesOf (int shape, const float* phases, const std::int64_t* cycles, float* values, int numSamples) const noexcept;

    /** 0 rising to +1 at a quarter cycle, -1 at three quarters. */
    static float triangleAt (float phase) noexcept;

    /** The random shape's level at the start of cycle `cycle`, in [-1, 1). */
    float randomLevelOf (std::int64_t cycle) const noexcept;

    float getPhase() const noexcept { return phase.get(); }
    double getPhasePrecisely() const noexcept { return phase.getPrecisely(); }

    /** Where the LFO stands, and a jump to somewhere else. */
    const LfoPhase& getPosition() const noexcept { return phase; }
    void jumpTo (const LfoPhase& position) noexcept { phase = position; }

private:
    const VectorMath* maths;
    LfoPhase phase;
    juce::int64 seed = juce::Random().nextInt64(); // each instance its own, unless seeded
};

/** Tape-style pitch drift: one modulated delay per channel around a 50 ms centre,
    driven by a single LFO (sine, triangle or smoothed random) shared by both channels.

    Depth (with the era) and rate glide over 20 ms and a new shape cross-fades in over
    20 ms, so automating any of them never clicks. Settings held still give the delay
    curve exactly, without the glides in the way.

    While a host plays, the LFO follows its timeline: its phase is where a steady LFO started
    at the timeline's zero stands (locked to the beats instead while synced). A jump of the
    timeline moves it there with a 50 ms cross-fade; between jumps it runs on by itself. */
class WobbleEngine
{
public:
    /** An engine that works with `maths`, which must outlive it. */
    explicit WobbleEngine (const VectorMath& maths = VectorMath::fastest()) noexcept
        : lines { ModulatedDelayLine (maths), ModulatedDelayLine (maths) }, lfo (maths), lfoBeforeJump (maths)
    {
    }

    /** Per-block settings, already resolved from the parameter snapshot. */
    struct Settings
    {
        float rateHz = 2.0f;      // after tempo sync, if any
        float depthCents = 25.0f; // after the era factor
        WobbleLfo::Shape shape = WobbleLfo::sine;
        double cyclesPerBeat = 0.0; // while synced, the division's; 0 for a free rate

        bool operator== (const Settings& other) const noexcept
        {
            return juce::exactlyEqual (rateHz, other.rateHz) && juce::exactlyEqual (depthCents, other.depthCents) && shape == other.shape
                && juce::exactlyEqual (cyclesPerBeat, other.cyclesPerBeat);
        }
    };

    /** Sizes both lines for 60 ms at the prepared sample rate, clears them and restarts the LFO.
        Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines and puts the LFO back to phase 0; the next settings apply at once. */
    void reset() noexcept;

    /** The settings for the coming block. */
    void setSettings (const Settings& settings) noexcept;

    /** Where the host's timeline stands at the start of the coming block: its sample and, in
        quarter notes, its beat; `jumped` when it is not where the last block ended. Called
        after the block's settings, only while the host plays. */
    void followTimeline (juce::int64 samplePosition, std::optional<double> quarterNotes, bool jumped) noexcept;

    /** Processes channels 0 and 1 in place. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** Seeds the random shape's levels, for repeatable renders. */
    void setRandomSeed (juce::int64 seed) noexcept
    {
        lfo.setRandomSeed (seed);
        lfoBeforeJump.setRandomSeed (seed);
    }

    /** The tape era, in the order of the `wobble_era` choices. */
    enum Era { sixties = 0, seventies = 1, eighties = 2, numEras = 3 };

    /** Depth in cents after applying the era's factor (60s 1.2, 70s 1.0, 80s 0.8). */
    static float eraScaledDepth (float depthCents, Era era) noexcept;

    /** One of the tempo divisions the rate can lock to. */
    struct SyncDivision
    {
        const char* name;
        float rateHz;
        double cyclesPerBeat;
    };

    /** The tempo division (4, 1/0.333, 2, 1, 0.5, 0.25 × beats per second) nearest to
        `rateHz`; ties keep the faster division. */
    static SyncDivision nearestSyncDivision (float rateHz, double bpm) noexcept;

private:
    bool isGliding() const noexcept;
    void delayCurve (float* offsets, int numSamples) noexcept;

    /** The LFO's values over a run, its shapes weighed as they cross-fade. */
    void valuesOf (WobbleLfo& source, const float* steps, const bool* weighed, const float (*weights)[DelayTaps::capacity], float* values,
                   int numSamples) noexcept;

    std::array<ModulatedDelayLine, 2> lines;
    WobbleLfo lfo, lfoBeforeJump; // the one the LFO fades from after a jump of the timeline
    Glide<> swing, increment;
    Glide<> jump { GlideStart::fromZero }; // 0 to 1 over the cross-fade after a jump
    std::array<Glide<>, WobbleLfo::numShapes> shapeWeights;
    int shape = WobbleLfo::sine;
    Settings lastSettings;
    float sampleRate = 48000.0f;
    EngineConstants::DelayCentre centre;
};
