#pragma once

#include "EngineConstants.h"
#include "Glide.h"
#include "LfoPhase.h"
#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>

/** Two to seven voices, each reading the input through a delay swinging around the 50 ms
    centre under its own slow sine LFO, panned with a constant-power law, summed, scaled
    by 1 / voices and soft-saturated with tanh.

    The voices read one delay line per channel, so a voice that comes in hears the input
    as it is now. A voice that is not sounding keeps its LFO phase and resumes from it.
    Detune, spread, rates and the voice count glide over 20 ms: a new voice fades in, a
    dropped one fades out and the others move to their new places, so automating any of
    them never clicks. Settings held still give the voices exactly, without the glides in
    the way.

    While a host plays, the voices' LFOs follow its timeline: each stands where a steady LFO
    started at the timeline's zero (at the voice's own starting phase) stands. A jump of the
    timeline moves them there with a 50 ms cross-fade; between jumps they run by themselves. */
class UnisonEngine
{
public:
    static constexpr int maxVoices = 7;

    /** An engine that works with `maths`, which must outlive it. */
    explicit UnisonEngine (const VectorMath& vectorMath = VectorMath::fastest()) noexcept
        : maths (&vectorMath), lines { ModulatedDelayLine (vectorMath), ModulatedDelayLine (vectorMath) }
    {
    }

    /** How the voices' rates spread, in the order of the `unison_dist` choices. */
    enum Distribution { linear = 0, exponential = 1, randomised = 2, numDistributions = 3 };

    struct Settings
    {
        int numVoices = 3;
        float detuneCents = 15.0f;
        Distribution distribution = linear;
        float spreadPercent = 75.0f;
        float randomPercent = 50.0f; // how far the random distribution spreads the rates

        bool operator== (const Settings& other) const noexcept
        {
            return numVoices == other.numVoices && juce::exactlyEqual (detuneCents, other.detuneCents) && distribution == other.distribution
                && juce::exactlyEqual (spreadPercent, other.spreadPercent) && juce::exactlyEqual (randomPercent, other.randomPercent);
        }
    };

    /** Sizes the lines, then resets. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Clears the lines, restarts the phases at v / 7 and draws the per-voice random offsets
        from the seed, the same at every reset; the next settings apply at once. */
    void reset() noexcept;

    /** The settings for the coming block. */
    void setSettings (const Settings& settings) noexcept;

    /** Where the host's timeline stands at the start of the coming block, in samples;
        `jumped` when it is not where the last block ended. Called after the block's settings,
        only while the host plays. */
    void followTimeline (juce::int64 samplePosition, bool jumped) noexcept;

    /** Reads channels 0 and 1 of the input block and writes the normalised, saturated voice
        sum over the output block, which has the input's shape. */
    void process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept;

    /** Seeds the per-voice random offsets, for repeatable renders: they are drawn again at
        once (the voices glide to their new rates with the next settings) and at every reset. */
    void setRandomSeed (juce::int64 newSeed) noexcept;

    /** Where voice `voice`'s LFO stands, in cycles, and the random offset it drew at reset. */
    float getVoicePhase (int voice) const noexcept { return voices[(size_t) voice].phase.get(); }
    float getVoiceRandomOffset (int voice) const noexcept { return voices[(size_t) voice].randomOffset; }

    /** The voice counts, in the order of the `unison_voices` choices. */
    static constexpr std::array<int, 5> voiceCounts { 2, 3, 4, 5, 7 };

    /** Voice count for a `unison_voices` choice index. */
    static int voiceCountForIndex (int index) noexcept;

    /** Position of voice `voice` of `numVoices`, from -1 (first) to +1 (last). */
    static float voicePosition (int voice, int numVoices) noexcept;

    /** LFO rate in hertz of a voice at `position` for the distribution; the random one
        spreads the rates by 0.8 × `randomPercent` / 100 of the voice's random offset. */
    static float voiceRate (Distribution distribution, float position, float randomOffset, float randomPercent) noexcept;

    /** Delay swing in samples of a voice at `position`: 3 ms at 50 cents for the centre voice. */
    static float voiceSwing (float position, float detuneCents, float sampleRate) noexcept;

    /** Constant-power left and right gains of a voice at `position` for a spread of 0 to 1:
        the cosine and sine of its pan angle. */
    static std::pair<float, float> panGains (float position, float spread) noexcept;
    static float panAngle (float position, float spread) noexcept;

private:
    static constexpr int runLength = DelayTaps::capacity;

    /** Where voice `voice`'s LFO starts, in cycles: the voices spread over one cycle. */
    static float startingPhase (int voice) noexcept { return (float) voice / (float) maxVoices; }

    struct Voice
    {
        LfoPhase phase, phaseBeforeJump;
        float randomOffset = 0.0f;
        float heldSwing = 0.0f, heldGains[2] {}; // at the voice's place, for held settings
        float positionFrom = 0.0f, positionTo = 0.0f; // a change of voice count moves every voice
        Glide<> increment;
        Glide<> presence; // 1 while the voice sounds, 0 while it rests

        bool isSounding() const noexcept { return presence.isSmoothing() || presence.getCurrentValue() > 0.0f; }
    };

    /** Voices move to new places and fade in and out along an S-shaped curve, which leaves
        and lands without a kink. */
    static float sCurve (float x) noexcept { return x * x * (3.0f - 2.0f * x); }

    bool isGliding() const noexcept;
    float positionOf (const Voice& voice) const noexcept;
    void drawRandomOffsets() noexcept;

    const VectorMath* maths;
    std::array<ModulatedDelayLine, 2> lines;
    std::array<Voice, maxVoices> voices;
    Glide<> detuneCents, spread, move; // move runs from 0 to 1 whenever the voices change places
    Glide<> jump { GlideStart::fromZero }; // 0 to 1 over the cross-fade after a jump of the timeline
    juce::int64 seed = juce::Random().nextInt64(); // each instance its own, unless seeded
    int numVoices = 3;
    Settings lastSettings;
    bool ratesStale = false; // the random offsets changed since the rates were last set
    float sampleRate = 48000.0f;
    EngineConstants::DelayCentre centre;

    /** Per sounding voice and sample of a run: LFO phase, swing, gain per channel and the
        delays resolved. Too large for the audio thread's stack. */
    struct VoiceRuns
    {
        alignas (64) float phases[maxVoices][runLength];
        alignas (64) float phasesBeforeJump[maxVoices][runLength];
        alignas (64) float swings[maxVoices][runLength];
        alignas (64) float gains[maxVoices][2][runLength];
        DelayTaps taps[maxVoices];
    };

    VoiceRuns voiceRuns;
};
