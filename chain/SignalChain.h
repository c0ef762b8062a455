#pragma once

#include "dsp/BypassFade.h"
#include "dsp/EngineBlend.h"
#include "dsp/FocusBand.h"
#include "dsp/MonoSafeLimiter.h"
#include "dsp/PreDelay.h"
#include "dsp/StereoWidth.h"
#include "dsp/UnisonEngine.h"
#include "dsp/WobbleEngine.h"
#include "parameters/ParameterSnapshot.h"

#include <juce_dsp/juce_dsp.h>

#include <optional>

/** What the host says of its timeline at the start of a block. */
struct Timeline
{
    std::optional<double> bpm;                  // the host's tempo, when it gives a finite, positive one
    bool isPlaying = false;
    std::optional<juce::int64> samplePosition;  // of the block's first sample
    std::optional<double> quarterNotes;         // the same, in quarter notes
};

/** Tovrel's whole signal path, without a host around it: the focus band and pre-delay, the
    wobble and unison engines with their blend, the dry/wet mix, width and mono safety, in
    that order, on one or two channels in place. Settings come in once per block as the
    parameters' plain values.

    Changes of settings glide, as the stages make them; the first settings after a prepare
    fade in from silence of the effect, like a fresh plug-in's, unless `jumpToSettings` takes
    them at once.

    While the host plays and says where, every modulator follows the timeline: the same
    stretch of the timeline sounds the same however often and from wherever it is played (once
    the lines hold only what was played there). Stopped, or told no position, the modulators
    run on by themselves. */
class SignalChain
{
public:
    /** A chain whose stages work with `maths` (the fastest this processor runs, unless a
        test hands over the exact forms), which must outlive it. */
    explicit SignalChain (const VectorMath& maths = VectorMath::fastest());

    /** Sizes every stage and scratch buffer for `spec` and clears them. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Frees the scratch buffers until the next prepare; blocks pass unchanged meanwhile. */
    void release();

    /** Forgets all audio: clears every line, echo and filter, puts the LFOs back to their
        start and ends every glide at its target. */
    void reset() noexcept;

    /** Makes the random shape and the random voice rates repeat from run to run. Without
        it every chain draws its own. Takes effect from the next block: the random shape's
        levels and the voices' random rates follow the new seed (and glide to their new
        rates, once audio has run). */
    void setRandomSeed (juce::int64 seed) noexcept;

    /** The host's bypass: the output fades to the untouched input and back, while the chain
        runs on underneath. */
    void setBypassed (bool shouldBeBypassed) noexcept { bypassFade.setBypassed (shouldBeBypassed); }

    /** The settings for the coming block. */
    void setParameters (const ParameterSnapshot& parameters, const Timeline& timeline = {}) noexcept;

    /** Forgets all audio and takes `parameters` at once, without a glide from what was set
        before: the next block sounds as set from its first sample. */
    void jumpToSettings (const ParameterSnapshot& parameters, const Timeline& timeline = {}) noexcept;

    /** Processes the block's first one or two channels in place. A block longer than the
        prepared one is worked through in prepared lengths, never by allocating. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    /** The tempo the rate locks to while synced: the host's, else an assumed 120 bpm. */
    static double tempoOf (const Timeline& timeline) noexcept;

    /** How long the output goes on after the input stops, for these settings: the focus
        band's ring, the pre-delay and its echoes until they have fallen by 60 dB, and the
        engines' lines. */
    static double tailSeconds (const ParameterSnapshot& parameters) noexcept;

private:
    void processPart (juce::dsp::AudioBlock<float> block) noexcept;

    juce::dsp::ProcessSpec spec {};

    // The chain, in the order it runs.
    FocusBand focusBand;
    PreDelay preDelay;
    WobbleEngine wobbleEngine;
    UnisonEngine unisonEngine;
    EngineBlend engineBlend;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    StereoWidth stereoWidth;
    MonoSafeLimiter monoSafeLimiter;
    BypassFade bypassFade;

    juce::AudioBuffer<float> wobbleBuffer, unisonBuffer;

    // Where the timeline should stand at the next block, if it plays on without a jump.
    std::optional<juce::int64> nextPosition;
};
