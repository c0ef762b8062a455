#pragma once

#include "../dsp/EngineBlend.h"
#include "../dsp/FocusBand.h"
#include "../dsp/MonoSafeLimiter.h"
#include "../dsp/PreDelay.h"
#include "../dsp/StereoWidth.h"
#include "../dsp/UnisonEngine.h"
#include "../dsp/WobbleEngine.h"
#include "../presets/HalvornPresetManager.h"
#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The plug-in instance the host creates: identity, parameters, state and the per-block
    signal chain (focus band, pre-delay, wobble and unison engines, blend, dry/wet, width,
    mono safety). */
class TovrelAudioProcessor : public juce::AudioProcessor
{
public:
    /** A processor whose stages work with `maths` (the fastest this processor runs, unless a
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

    /** Makes the random shape and the random voice rates repeat from run to run. Without
        it every instance draws its own. Takes effect for the next prepare. */
    void setRandomSeed (juce::int64 seed);

    /** The tempo the wobble engine last locked to, in beats per minute (120 until a host
        tells it otherwise). */
    double getLastTempo() const noexcept { return lastTempo.load (std::memory_order_relaxed); }

    /** False while that tempo is the assumed 120, the host giving none. */
    bool isLastTempoFromHost() const noexcept { return lastTempoFromHost.load (std::memory_order_relaxed); }

    /** The editor's size as a proportion of its 600 × 480 design, saved with the session. */
    float getEditorScale() const noexcept { return editorScale.load(); }
    void setEditorScale (float scale) noexcept { editorScale = juce::jlimit (minimumEditorScale, maximumEditorScale, scale); }

    static constexpr float minimumEditorScale = 0.75f, maximumEditorScale = 2.0f;

    juce::AudioProcessorValueTreeState parameters;
    HalvornPresetManager presetManager { parameters, "Tovrel" };

private:
    bool factoryPresetsAreHostPrograms() const noexcept;

    /** The host's tempo, if it gives one. */
    std::optional<double> hostTempo() const;
    void prepareScratchBuffer (juce::AudioBuffer<float>& scratch, int numChannels, int numSamples);

    ParameterReader parameterReader { parameters };
    juce::dsp::ProcessSpec processSpec {};

    // The chain, in the order it runs.
    FocusBand focusBand;
    PreDelay preDelay;
    WobbleEngine wobbleEngine;
    UnisonEngine unisonEngine;
    EngineBlend engineBlend;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    StereoWidth stereoWidth;
    MonoSafeLimiter monoSafeLimiter;

    juce::AudioBuffer<float> wobbleBuffer, unisonBuffer;
    std::atomic<double> lastTempo { 120.0 };
    std::atomic<bool> lastTempoFromHost { false };
    std::atomic<float> editorScale { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessor)
};
