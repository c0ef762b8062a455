#pragma once

#include "CompareSlots.h"
#include "EditorSize.h"
#include "chain/SignalChain.h"
#include "parameters/ParameterReader.h"
#include "presets/FactoryPrograms.h"
#include "presets/HalvornPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in instance the host creates: what the plug-in is (name, buses, programs,
    editor), its parameters and session state, and the signal chain run on the host's
    blocks. */
class TovrelAudioProcessor : public juce::AudioProcessor
{
public:
    /** A processor whose chain works with `maths` (the fastest this processor runs, unless a
        test hands over the exact forms). */
    explicit TovrelAudioProcessor (const VectorMath& maths = VectorMath::fastest());
    ~TovrelAudioProcessor() override = default;

    const juce::String getName() const override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    /** Forgets all audio: clears every line, echo and filter, puts the LFOs back to their
        start and ends every glide at its target. Hosts call it when they stop processing. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    /** The host's bypass: the output fades to the input over a few milliseconds, and back. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The eighteen parameters, in the order the processor exposes them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Takes the parameters as they are now at once, without a glide from earlier values, and
        forgets all audio: the next block sounds as set from its first sample, as an offline
        render should. */
    void jumpToSettings();

    /** The seed the random shape and the random voice rates draw from. Every new instance
        draws its own, so two instances on a doubled part move differently; the session
        carries it, so a reopened project sounds as it did. Takes effect from the next block. */
    void setRandomSeed (juce::int64 seed) noexcept;
    juce::int64 getRandomSeed() const noexcept { return randomSeed.load(); }

    /** An offset on top of a parameter's value, in its plain unit, from a host that modulates
        parameters without moving them: the blocks from now on play the sum, kept in range,
        while the parameter, its automation and the session keep what was set. 0 ends it.
        Audio thread only. */
    void setModulation (Parameters::Index parameter, float plainOffset) noexcept { modulation[parameter] = plainOffset; }

    /** The tempo the wobble engine last locked to, in beats per minute (120 until a host
        tells it otherwise). */
    double getLastTempo() const noexcept { return lastTempo.load (std::memory_order_relaxed); }

    /** False while that tempo is the assumed 120, the host giving none. */
    bool isLastTempoFromHost() const noexcept { return lastTempoFromHost.load (std::memory_order_relaxed); }

    /** The editor's size as a proportion of its design, saved with the session. */
    float getEditorScale() const noexcept { return editorScale.load(); }
    void setEditorScale (float scale) noexcept { editorScale = juce::jlimit (EditorSize::minimumScale, EditorSize::maximumScale, scale); }

    juce::AudioProcessorValueTreeState parameters;
    HalvornPresetManager presetManager { parameters, "Tovrel" };
    CompareSlots compareSlots { parameters, presetManager };

private:
    /** What the host's play head says of its timeline; a tempo only if it is a real one. */
    Timeline readTimeline() const;

    /** Runs the chain on a block of the host's, bypassed or not. */
    void play (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;

    FactoryPrograms programs { presetManager, wrapperType == wrapperType_LV2 };
    ParameterReader parameterReader { parameters };
    SignalChain chain;

    std::atomic<double> lastTempo { 120.0 };
    std::atomic<bool> lastTempoFromHost { false };
    std::atomic<float> editorScale { 1.0f };
    std::atomic<juce::int64> randomSeed { juce::Random().nextInt64() };
    std::atomic<bool> seedToApply { false }; // the chain takes a new seed on the audio thread
    std::array<float, Parameters::count> modulation {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessor)
};
