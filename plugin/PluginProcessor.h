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

    /** Makes the random shape and the random voice rates repeat from run to run. Without
        it every instance draws its own. Takes effect for the next prepare. */
    void setRandomSeed (juce::int64 seed) { chain.setRandomSeed (seed); }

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

    FactoryPrograms programs { presetManager, wrapperType == wrapperType_LV2 };
    ParameterReader parameterReader { parameters };
    SignalChain chain;

    std::atomic<double> lastTempo { 120.0 };
    std::atomic<bool> lastTempoFromHost { false };
    std::atomic<float> editorScale { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessor)
};
