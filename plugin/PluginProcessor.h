#pragma once

#include "../dsp/FocusBand.h"
#include "../dsp/ModulatedDelayLine.h"
#include "../dsp/PreDelay.h"
#include "../dsp/StereoWidth.h"
#include "../dsp/UnisonEngine.h"
#include "../dsp/WobbleEngine.h"
#include "../presets/HalvornPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in instance the host creates: identity, parameters, state and the per-block
    signal chain (focus band, pre-delay, wobble and unison engines, blend, dry/wet, width,
    mono safety). */
class TovrelAudioProcessor : public juce::AudioProcessor
{
public:
    TovrelAudioProcessor();
    ~TovrelAudioProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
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

    juce::AudioProcessorValueTreeState parameters;
    HalvornPresetManager presetManager { parameters, "Tovrel" };

private:
    /** Every parameter's plain value, read once at the start of a block. */
    struct BlockParameters
    {
        float blend, wobbleRate, wobbleDepth;
        int wobbleEra, wobbleShape;
        bool wobbleSync;
        float unisonDetune;
        int unisonVoices, unisonDist;
        float unisonSpread, randomAmount, width;
        bool monoSafe;
        float delay, feedback, focusLow, focusHigh, mix;
    };

    /** One parameter's atomic plain value, with its range and default to fall back on. */
    struct PlainValue
    {
        PlainValue (juce::AudioProcessorValueTreeState&, const char* id);

        /** The value, kept inside its range; a NaN (which a host can send) reads as the default. */
        float read() const noexcept;

        std::atomic<float>* value;
        float lowest, highest, fallback;
    };

    /** The parameters, looked up by ID once at construction. */
    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState&);
        BlockParameters read() const noexcept;

        PlainValue blend, wobbleRate, wobbleDepth, wobbleEra, wobbleShape, wobbleSync, unisonDetune, unisonVoices,
                   unisonDist, unisonSpread, randomAmount, width, monoSafe, delay, feedback, focusLow, focusHigh, mix;
    };

    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    double currentTempo() const;
    void prepareScratchBuffer (juce::AudioBuffer<float>& scratch, int numChannels, int numSamples);
    void blendEngines (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    // Signal-engine state. Declaration order is construction order.
    juce::dsp::ProcessSpec processSpec {};
    ModulatedDelayLine wobbleDelayLeft, wobbleDelayRight;
    UnisonEngine::DelayLines unisonDelaysLeft, unisonDelaysRight;
    FocusBand::Filter focusHighPassLeft, focusHighPassRight, focusLowPassLeft, focusLowPassRight;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    juce::AudioBuffer<float> wobbleBuffer, unisonBuffer;
    double currentSampleRate = 48000.0;
    float wobblePhase = 0.0f;
    float wobbleRandomState = 0.0f;
    juce::Random random;
    UnisonEngine::VoiceValues voiceRandomOffsets {};
    UnisonEngine::VoiceValues voicePhases {};
    ModulatedDelayLine preDelayLeft, preDelayRight;
    Smoother blendSmoothed, widthSmoothed, preDelaySmoothed, feedbackSmoothed;

    // The stages, working on the state above.
    ParameterValues parameterValues { parameters };
    FocusBand focusBand { focusHighPassLeft, focusHighPassRight, focusLowPassLeft, focusLowPassRight };
    PreDelay preDelay { preDelayLeft, preDelayRight, preDelaySmoothed, feedbackSmoothed };
    WobbleEngine wobbleEngine { wobbleDelayLeft, wobbleDelayRight, wobblePhase, wobbleRandomState, random };
    UnisonEngine unisonEngine { unisonDelaysLeft, unisonDelaysRight, voicePhases, voiceRandomOffsets, random };
    StereoWidth stereoWidth { widthSmoothed };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrelAudioProcessor)
};
