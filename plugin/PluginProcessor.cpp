#include "PluginProcessor.h"

#include "../presets/FactoryPresets.h"
#include "ParameterText.h"
#include "PluginEditor.h"
#include "SessionState.h"

#include <algorithm>

namespace
{
namespace param = Parameters;

// The stages name the choices they act on; the table's texts must list them in that order.
static_assert (param::all[param::wobbleEra].numChoices() == WobbleEngine::numEras);
static_assert (param::all[param::wobbleShape].numChoices() == WobbleLfo::numShapes);
static_assert (param::all[param::unisonDist].numChoices() == UnisonEngine::numDistributions);
static_assert (param::all[param::unisonVoices].numChoices() == (int) UnisonEngine::voiceCounts.size());

std::unique_ptr<juce::RangedAudioParameter> createParameter (Parameters::Index index)
{
    const auto& d = Parameters::all[index];
    const juce::ParameterID id { d.id, Parameters::versionHint };

    switch (d.kind)
    {
        case Parameters::Kind::choice:
        {
            juce::StringArray texts;
            for (int choice = 0; choice < d.numChoices(); ++choice)
                texts.add (d.choices[(size_t) choice]);
            return std::make_unique<juce::AudioParameterChoice> (id, d.name, texts, (int) d.defaultValue);
        }

        case Parameters::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue > 0.5f);

        case Parameters::Kind::continuous:
            break;
    }

    // Hosts show the page's own texts, unit included ("15 ct", "1.2 kHz"), so no separate label.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([index] (float value, int) { return ParameterText::toText (index, value); })
                                .withValueFromStringFunction ([index] (const juce::String& text) { return ParameterText::fromText (index, text); });

    return std::make_unique<juce::AudioParameterFloat> (id, d.name, ParameterText::rangeOf (index), d.defaultValue, attributes);
}

/*  One NaN or infinity from the host would lodge in the filters and delay lines of the wet
    path and, through the feedback and the filter state, keep the effect producing NaN until
    the next prepare. The dry path keeps the host's samples as they are; the wet path gets
    silence in their place, and a ceiling far above any real signal (+96 dBFS) so that nothing
    can overflow to infinity inside the filters either. */
void keepWetInputFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    constexpr float ceiling = 65536.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        float* samples = buffer.getWritePointer (channel);

        // Written as a comparison (false for NaN and infinity) so the loop vectorises.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= std::numeric_limits<float>::max() ? juce::jlimit (-ceiling, ceiling, samples[i]) : 0.0f;
    }
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TovrelAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (size_t index = 0; index < Parameters::count; ++index)
        layout.add (createParameter ((Parameters::Index) index));

    return layout;
}

TovrelAudioProcessor::TovrelAudioProcessor (const VectorMath& maths)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      preDelay (maths),
      wobbleEngine (maths),
      unisonEngine (maths)
{
    // Every new instance rewrites the factory presets, so they are always present and intact.
    presetManager.initializeFactoryPresets (FactoryPresets::definitions (parameters));
}

const juce::String TovrelAudioProcessor::getName() const { return "Tovrel"; }

bool TovrelAudioProcessor::acceptsMidi() const { return false; }
bool TovrelAudioProcessor::producesMidi() const { return false; }
bool TovrelAudioProcessor::isMidiEffect() const { return false; }

// Presets live in the preset store. VST3 hosts see one unnamed program, as the sessions saved
// with them expect. An LV2 bundle carries its programs as the presets of the host's menu (the
// bundle's files are written from them when it is built), so there they are the factory presets,
// and choosing one loads it as the preset bar does.
bool TovrelAudioProcessor::factoryPresetsAreHostPrograms() const noexcept { return wrapperType == wrapperType_LV2; }

int TovrelAudioProcessor::getNumPrograms()
{
    return factoryPresetsAreHostPrograms() ? (int) FactoryPresets::names.size() : 1;
}

int TovrelAudioProcessor::getCurrentProgram()
{
    if (factoryPresetsAreHostPrograms())
    {
        const auto& names = FactoryPresets::names;
        const auto current = presetManager.getCurrentPresetName();
        const auto found = std::find_if (names.begin(), names.end(), [&] (const char* name) { return current == name; });
        if (found != names.end())
            return (int) std::distance (names.begin(), found);
    }

    return 0;
}

void TovrelAudioProcessor::setCurrentProgram (int index)
{
    if (factoryPresetsAreHostPrograms() && juce::isPositiveAndBelow (index, (int) FactoryPresets::names.size()))
        presetManager.loadPreset (FactoryPresets::names[(size_t) index]);
}

const juce::String TovrelAudioProcessor::getProgramName (int index)
{
    if (factoryPresetsAreHostPrograms() && juce::isPositiveAndBelow (index, (int) FactoryPresets::names.size()))
        return FactoryPresets::names[(size_t) index];

    return {};
}

void TovrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TovrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The chain is stereo, and runs its left side alone for a mono track. Anything else
    // (mono in, stereo out; surround) would be a silent change of level or of image.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

double TovrelAudioProcessor::getTailLengthSeconds() const
{
    const auto p = parameterReader.read();
    const double preDelaySeconds = p[param::delay] / 1000.0;
    const double feedback = p[param::feedback] / 100.0;

    // The wet path lags by the 50 ms centre delay (plus the widest swing) and the pre-delay;
    // with feedback, let the echoes fall by 60 dB. At 0 ms there is nothing to repeat.
    double seconds = 0.1 + preDelaySeconds;

    if (feedback > 0.01 && preDelaySeconds > 0.0)
        seconds += std::ceil (std::log (0.001) / std::log (feedback)) * std::max (preDelaySeconds, PreDelay::maxDelaySeconds);

    return seconds;
}

void TovrelAudioProcessor::setRandomSeed (juce::int64 seed)
{
    juce::Random seeds (seed);
    wobbleEngine.setRandomSeed (seeds.nextInt64());
    unisonEngine.setRandomSeed (seeds.nextInt64());
}

void TovrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Hosts hand over max (inputs, outputs) channels; size everything for that so a
    // layout with more inputs than outputs never reallocates on the audio thread.
    const int numChannels = std::max ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 1 });
    const int maxBlockSize = std::max (samplesPerBlock, 1);
    processSpec = { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };

    focusBand.prepare (processSpec);
    preDelay.prepare (processSpec);
    wobbleEngine.prepare (processSpec);
    unisonEngine.prepare (processSpec);
    engineBlend.prepare (processSpec);

    dryWetMixer.prepare (processSpec);
    dryWetMixer.setWetMixProportion (0.5f);
    dryWetMixer.reset();

    stereoWidth.prepare (processSpec);
    monoSafeLimiter.prepare (processSpec);

    prepareScratchBuffer (wobbleBuffer, numChannels, maxBlockSize);
    prepareScratchBuffer (unisonBuffer, numChannels, maxBlockSize);
}

void TovrelAudioProcessor::prepareScratchBuffer (juce::AudioBuffer<float>& scratch, int numChannels, int numSamples)
{
    if (scratch.getNumChannels() != numChannels || scratch.getNumSamples() != numSamples)
        scratch.setSize (numChannels, numSamples);

    scratch.clear();
}

void TovrelAudioProcessor::reset()
{
    focusBand.reset();
    preDelay.reset();
    wobbleEngine.reset();
    unisonEngine.reset();
    engineBlend.reset();
    dryWetMixer.reset();
    stereoWidth.reset();
    monoSafeLimiter.reset();
}

void TovrelAudioProcessor::releaseResources()
{
    wobbleBuffer.setSize (0, 0);
    unisonBuffer.setSize (0, 0);
}

std::optional<double> TovrelAudioProcessor::hostTempo() const
{
    if (auto* host = getPlayHead())
        if (auto position = host->getPosition())
            if (auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    return *bpm;

    return std::nullopt;
}

void TovrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples == 0)
        return;

    const auto p = parameterReader.read();

    WobbleEngine::Settings wobble;
    wobble.depthCents = WobbleEngine::eraScaledDepth (p[param::wobbleDepth], p.choice<WobbleEngine::Era> (param::wobbleEra));
    wobble.rateHz = p[param::wobbleRate];
    wobble.shape = p.choice<WobbleLfo::Shape> (param::wobbleShape);

    if (p.isOn (param::wobbleSync))
    {
        const auto fromHost = hostTempo();
        const double bpm = fromHost.value_or (120.0);
        lastTempo.store (bpm, std::memory_order_relaxed);
        lastTempoFromHost.store (fromHost.has_value(), std::memory_order_relaxed);
        wobble.rateHz = WobbleEngine::nearestSyncDivision (wobble.rateHz, bpm).rateHz;
    }

    UnisonEngine::Settings unison;
    unison.numVoices = UnisonEngine::voiceCountForIndex (p.choice (param::unisonVoices));
    unison.detuneCents = p[param::unisonDetune];
    unison.distribution = p.choice<UnisonEngine::Distribution> (param::unisonDist);
    unison.spreadPercent = p[param::unisonSpread];
    unison.randomPercent = p[param::randomAmount];

    focusBand.setEdges (p[param::focusLow], p[param::focusHigh]);
    preDelay.setTargets (p[param::delay], p[param::feedback]);
    wobbleEngine.setSettings (wobble);
    unisonEngine.setSettings (unison);
    engineBlend.setBlend (p[param::blend]);
    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, p[param::mix] / 100.0f));
    stereoWidth.setWidth (p.isOn (param::monoSafe) ? 0.0f : p[param::width]);
    monoSafeLimiter.setEnabled (p.isOn (param::monoSafe));

    // A host that breaks its promise about the block size still gets correct audio,
    // at the price of one reallocation here.
    if ((juce::uint32) numSamples > processSpec.maximumBlockSize || (juce::uint32) numChannels > processSpec.numChannels)
    {
        processSpec.maximumBlockSize = std::max (processSpec.maximumBlockSize, (juce::uint32) numSamples);
        processSpec.numChannels = std::max (processSpec.numChannels, (juce::uint32) numChannels);
        dryWetMixer.prepare (processSpec);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    const juce::dsp::ProcessContextReplacing<float> inPlace (block);

    dryWetMixer.pushDrySamples (block);
    keepWetInputFinite (buffer, numSamples);

    focusBand.process (inPlace);
    preDelay.process (inPlace);

    wobbleBuffer.makeCopyOf (buffer, true);
    juce::dsp::AudioBlock<float> wobbleBlock (wobbleBuffer);
    wobbleEngine.process (juce::dsp::ProcessContextReplacing<float> (wobbleBlock));

    unisonBuffer.setSize (numChannels, numSamples, false, false, true);
    juce::dsp::AudioBlock<float> unisonBlock (unisonBuffer);
    unisonEngine.process (juce::dsp::ProcessContextNonReplacing<float> (block, unisonBlock));

    engineBlend.process (wobbleBlock, unisonBlock, block);
    dryWetMixer.mixWetSamples (block);

    stereoWidth.process (inPlace);
    monoSafeLimiter.process (inPlace);
}

bool TovrelAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TovrelAudioProcessor::createEditor()
{
    return new TovrelAudioProcessorEditor (*this);
}

void TovrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionState::write (parameters, { presetManager.getCurrentPresetName(), presetManager.isModified(), getEditorScale() }, destData);
}

void TovrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto extras = SessionState::read (parameters, data, sizeInBytes))
    {
        presetManager.setCurrentPresetName (extras->presetName);
        presetManager.takeCurrentValuesAsThePresets (extras->presetModified);
        setEditorScale (extras->editorScale);
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
