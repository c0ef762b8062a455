#include "PluginProcessor.h"

#include "../dsp/MonoSafeLimiter.h"
#include "../presets/FactoryPresets.h"
#include "ParameterIDs.h"
#include "PluginEditor.h"
#include "Utf8.h"

#include <set>
#include <utility>
#include <vector>

namespace
{
using juce::ParameterID;

// Every parameter is version 1 of its ID; hosts key automation on the ID string.
constexpr int parameterVersion = 1;

std::unique_ptr<juce::AudioParameterFloat> floatParameter (const char* id, const char* name,
                                                           float start, float end, float step, float skew,
                                                           float defaultValue, const char* unit)
{
    return std::make_unique<juce::AudioParameterFloat> (ParameterID { id, parameterVersion }, name,
                                                        juce::NormalisableRange<float> (start, end, step, skew),
                                                        defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (unit));
}

std::unique_ptr<juce::AudioParameterChoice> choiceParameter (const char* id, const char* name,
                                                             const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (ParameterID { id, parameterVersion }, name, choices, defaultIndex);
}

std::unique_ptr<juce::AudioParameterBool> switchParameter (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (ParameterID { id, parameterVersion }, name, defaultValue);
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

        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? juce::jlimit (-ceiling, ceiling, samples[i]) : 0.0f;
    }
}

/*  JUCE's XML parser keeps an attribute that an element repeats, and the tree built from it
    keeps both, while every reader sees only the first. Saving would then write the last one,
    so a parameter could lose its child ("id" given twice) or save a value other than the one
    that plays. Keep only the first of each name, the one that was read. */
void keepFirstOfRepeatedProperties (juce::ValueTree tree)
{
    std::set<juce::String> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> firstOfEach;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);

        if (seen.insert (name.toString()).second)
            firstOfEach.emplace_back (name, tree.getProperty (name));
    }

    if ((int) firstOfEach.size() < tree.getNumProperties())
    {
        tree.removeAllProperties (nullptr);

        for (const auto& [name, value] : firstOfEach)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfRepeatedProperties (child);
}

/*  What AudioProcessor::getXmlFromBinary reads (magic number, a positive declared length,
    never more text than the block holds), with one more check: the text must be well-formed
    UTF-8, because JUCE's XML parser reads past the end of a broken multi-byte sequence.
    A block that fails any check is not a session of ours. */
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"

    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto length = std::min (sizeInBytes - 8, declaredLength);

    if (! isWellFormedUtf8 (text, (size_t) length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TovrelAudioProcessor::createParameterLayout()
{
    namespace id = ParameterIDs;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    //                            ID                 name                   start    end      step   skew  default  unit
    layout.add (floatParameter   (id::blend,        "Blend",               0.0f,    1.0f,    0.01f, 1.0f, 0.5f,    ""));
    layout.add (choiceParameter  (id::wobbleEra,    "Wobble Era",          { "60s", "70s", "80s" }, 1));
    layout.add (floatParameter   (id::wobbleRate,   "Wobble Rate",         0.1f,    10.0f,   0.01f, 0.5f, 2.0f,    "Hz"));
    layout.add (floatParameter   (id::wobbleDepth,  "Wobble Depth",        0.0f,    100.0f,  0.1f,  1.0f, 25.0f,   "cents"));
    layout.add (choiceParameter  (id::wobbleShape,  "Wobble Shape",        { "Sine", "Triangle", "Random" }, 0));
    layout.add (switchParameter  (id::wobbleSync,   "Wobble Sync",         false));
    layout.add (choiceParameter  (id::unisonVoices, "Unison Voices",       { "2", "3", "4", "5", "7" }, 1));
    layout.add (floatParameter   (id::unisonDetune, "Unison Voveda",       0.0f,    50.0f,   0.1f,  1.0f, 15.0f,   "cents"));
    layout.add (choiceParameter  (id::unisonDist,   "Unison Distribution", { "Linear", "Exp", "Random" }, 0));
    layout.add (floatParameter   (id::unisonSpread, "Unison Spread",       0.0f,    100.0f,  0.1f,  1.0f, 75.0f,   "%"));
    layout.add (floatParameter   (id::width,        "Width",               0.0f,    200.0f,  0.1f,  1.0f, 100.0f,  "%"));
    layout.add (floatParameter   (id::mix,          "Mix",                 0.0f,    100.0f,  0.1f,  1.0f, 50.0f,   "%"));
    layout.add (floatParameter   (id::focusLow,     "Focus Low",           20.0f,   500.0f,  1.0f,  0.3f, 20.0f,   "Hz"));
    layout.add (floatParameter   (id::focusHigh,    "Focus High",          1000.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, "Hz"));
    layout.add (switchParameter  (id::monoSafe,     "Mono Safe",           true));
    layout.add (floatParameter   (id::delay,        "Pre-Delay",           0.0f,    50.0f,   0.1f,  1.0f, 0.0f,    "ms"));
    layout.add (floatParameter   (id::feedback,     "Feedback",            0.0f,    80.0f,   0.1f,  1.0f, 0.0f,    "%"));
    layout.add (floatParameter   (id::randomAmount, "Randomization",       0.0f,    100.0f,  0.1f,  1.0f, 15.0f,   "%"));

    return layout;
}

TovrelAudioProcessor::PlainValue::PlainValue (juce::AudioProcessorValueTreeState& state, const char* id)
    : value (state.getRawParameterValue (id))
{
    auto* parameter = state.getParameter (id);
    const auto& range = parameter->getNormalisableRange();
    lowest = range.start;
    highest = range.end;
    fallback = range.convertFrom0to1 (parameter->getDefaultValue());
}

float TovrelAudioProcessor::PlainValue::read() const noexcept
{
    const float plain = value->load (std::memory_order_relaxed);
    return std::isnan (plain) ? fallback : juce::jlimit (lowest, highest, plain);
}

TovrelAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : blend        (state, ParameterIDs::blend),
      wobbleRate   (state, ParameterIDs::wobbleRate),
      wobbleDepth  (state, ParameterIDs::wobbleDepth),
      wobbleEra    (state, ParameterIDs::wobbleEra),
      wobbleShape  (state, ParameterIDs::wobbleShape),
      wobbleSync   (state, ParameterIDs::wobbleSync),
      unisonDetune (state, ParameterIDs::unisonDetune),
      unisonVoices (state, ParameterIDs::unisonVoices),
      unisonDist   (state, ParameterIDs::unisonDist),
      unisonSpread (state, ParameterIDs::unisonSpread),
      randomAmount (state, ParameterIDs::randomAmount),
      width        (state, ParameterIDs::width),
      monoSafe     (state, ParameterIDs::monoSafe),
      delay        (state, ParameterIDs::delay),
      feedback     (state, ParameterIDs::feedback),
      focusLow     (state, ParameterIDs::focusLow),
      focusHigh    (state, ParameterIDs::focusHigh),
      mix          (state, ParameterIDs::mix)
{
}

TovrelAudioProcessor::BlockParameters TovrelAudioProcessor::ParameterValues::read() const noexcept
{
    // Choices are indexes, truncated; switches are on above one half.
    BlockParameters p;
    p.blend        = blend.read();
    p.wobbleRate   = wobbleRate.read();
    p.wobbleDepth  = wobbleDepth.read();
    p.wobbleEra    = (int) wobbleEra.read();
    p.wobbleShape  = (int) wobbleShape.read();
    p.wobbleSync   = wobbleSync.read() > 0.5f;
    p.unisonDetune = unisonDetune.read();
    p.unisonVoices = UnisonEngine::voiceCountForIndex ((int) unisonVoices.read());
    p.unisonDist   = (int) unisonDist.read();
    p.unisonSpread = unisonSpread.read();
    p.randomAmount = randomAmount.read();
    p.width        = width.read();
    p.monoSafe     = monoSafe.read() > 0.5f;
    p.delay        = delay.read();
    p.feedback     = feedback.read();
    p.focusLow     = focusLow.read();
    p.focusHigh    = focusHigh.read();
    p.mix          = mix.read();
    return p;
}

TovrelAudioProcessor::TovrelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // Every new instance rewrites the factory presets, so they are always present and intact.
    presetManager.initializeFactoryPresets (FactoryPresets::create (parameters));
}

const juce::String TovrelAudioProcessor::getName() const { return "Tovrel"; }

bool TovrelAudioProcessor::acceptsMidi() const { return false; }
bool TovrelAudioProcessor::producesMidi() const { return false; }
bool TovrelAudioProcessor::isMidiEffect() const { return false; }
double TovrelAudioProcessor::getTailLengthSeconds() const { return 0.0; }

// Presets live in the preset store, never in host programs: one unnamed program.
int TovrelAudioProcessor::getNumPrograms() { return 1; }
int TovrelAudioProcessor::getCurrentProgram() { return 0; }
void TovrelAudioProcessor::setCurrentProgram (int) {}
const juce::String TovrelAudioProcessor::getProgramName (int) { return {}; }
void TovrelAudioProcessor::changeProgramName (int, const juce::String&) {}

void TovrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;

    // Hosts hand over max (inputs, outputs) channels; size everything for that so a
    // layout with more inputs than outputs never reallocates on the audio thread.
    const int numChannels = std::max ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 1 });
    const int maxBlockSize = std::max (samplesPerBlock, 1);
    processSpec = { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };

    wobbleEngine.prepare (processSpec);
    unisonEngine.prepare (processSpec);
    focusBand.prepare (processSpec);

    dryWetMixer.prepare (processSpec);
    dryWetMixer.setWetMixProportion (0.5f);
    dryWetMixer.reset();

    preDelay.prepare (processSpec);

    for (auto* smoother : { &blendSmoothed, &widthSmoothed, &preDelaySmoothed, &feedbackSmoothed })
        smoother->reset (sampleRate, 0.05);

    prepareScratchBuffer (wobbleBuffer, numChannels, maxBlockSize);
    prepareScratchBuffer (unisonBuffer, numChannels, maxBlockSize);
}

void TovrelAudioProcessor::prepareScratchBuffer (juce::AudioBuffer<float>& scratch, int numChannels, int numSamples)
{
    if (scratch.getNumChannels() != numChannels || scratch.getNumSamples() != numSamples)
        scratch.setSize (numChannels, numSamples);

    scratch.clear();
}

void TovrelAudioProcessor::releaseResources()
{
    wobbleBuffer.setSize (0, 0);
    unisonBuffer.setSize (0, 0);
}

double TovrelAudioProcessor::currentTempo() const
{
    if (auto* host = getPlayHead())
        if (auto position = host->getPosition())
            if (auto bpm = position->getBpm())
                if (std::isfinite (*bpm) && *bpm > 0.0)
                    return *bpm;

    return 120.0;
}

void TovrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();

    if (numSamples == 0)
        return;

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto p = parameterValues.read();

    blendSmoothed.setTargetValue (p.blend);
    widthSmoothed.setTargetValue (p.monoSafe ? 0.0f : p.width);
    preDelaySmoothed.setTargetValue (p.delay);
    feedbackSmoothed.setTargetValue (p.feedback);

    WobbleEngine::Settings wobble;
    wobble.depthCents = WobbleEngine::eraScaledDepth (p.wobbleDepth, p.wobbleEra);
    wobble.rateHz = p.wobbleSync ? WobbleEngine::nearestSyncedRate (p.wobbleRate, currentTempo()) : p.wobbleRate;
    wobble.shape = p.wobbleShape;

    // A host that breaks its promise about the block size still gets correct audio,
    // at the price of one reallocation here.
    if ((juce::uint32) numSamples > processSpec.maximumBlockSize
        || (juce::uint32) buffer.getNumChannels() > processSpec.numChannels)
    {
        processSpec.maximumBlockSize = std::max (processSpec.maximumBlockSize, (juce::uint32) numSamples);
        processSpec.numChannels = std::max (processSpec.numChannels, (juce::uint32) buffer.getNumChannels());
        dryWetMixer.prepare (processSpec);
    }

    juce::dsp::AudioBlock<float> block (buffer);
    dryWetMixer.pushDrySamples (block);
    keepWetInputFinite (buffer, numSamples);

    focusBand.process (buffer, numSamples, p.focusLow, p.focusHigh, currentSampleRate);
    preDelay.process (buffer, numSamples, currentSampleRate);

    wobbleBuffer.makeCopyOf (buffer, true);
    wobbleEngine.process (wobbleBuffer, numSamples, wobble, currentSampleRate);

    unisonBuffer.makeCopyOf (buffer, true);
    unisonBuffer.clear();
    unisonEngine.process (buffer, unisonBuffer, numSamples,
                          { p.unisonVoices, p.unisonDetune, p.unisonDist, p.unisonSpread },
                          currentSampleRate);

    blendEngines (buffer, numSamples);

    dryWetMixer.setWetMixProportion (juce::jlimit (0.0f, 1.0f, p.mix / 100.0f));
    dryWetMixer.mixWetSamples (block);

    stereoWidth.process (buffer, numSamples);

    if (p.monoSafe)
        MonoSafeLimiter::process (buffer, numSamples);
}

void TovrelAudioProcessor::blendEngines (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();
    auto* const* out = buffer.getArrayOfWritePointers();
    auto* const* wobble = wobbleBuffer.getArrayOfReadPointers();
    auto* const* unison = unisonBuffer.getArrayOfReadPointers();

    if (! blendSmoothed.isSmoothing())
    {
        // A settled blend: the same arithmetic, channel by channel, so it vectorises.
        const float b = blendSmoothed.getTargetValue();

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                out[channel][i] = (1.0f - b) * wobble[channel][i] + b * unison[channel][i];

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float b = blendSmoothed.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
            out[channel][i] = (1.0f - b) * wobble[channel][i] + b * unison[channel][i];
    }
}

bool TovrelAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TovrelAudioProcessor::createEditor()
{
    return new TovrelAudioProcessorEditor (*this);
}

void TovrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The parameter state only writes back values that changed since its last flush, and
    // never the clamped value of one restored from out of range. Write every parameter's
    // current value into the copy, so that what is saved is exactly what plays.
    auto state = parameters.copyState();

    for (auto* parameter : getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        auto child = state.getChildWithProperty ("id", id);

        if (! child.isValid())
            continue;

        child.setProperty ("value", parameters.getRawParameterValue (id)->load(), nullptr);
    }

    if (auto xml = state.createXml())
    {
        xml->setAttribute ("currentPreset", presetManager.getCurrentPresetName());
        copyXmlToBinary (*xml, destData);
    }
}

void TovrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
    {
        auto restored = juce::ValueTree::fromXml (*xml);
        keepFirstOfRepeatedProperties (restored);
        parameters.replaceState (restored);

        // A stored value such as "nan" gets past the parameters' own clamping; such a value
        // means nothing, so the parameter goes back to its default.
        for (auto* parameter : getParameters())
            if (! std::isfinite (parameter->getValue()))
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    // The name travels even in a block from another product: an empty attribute is a
    // deliberate empty name, a missing one means the default.
    presetManager.setCurrentPresetName (xml->hasAttribute ("currentPreset") ? xml->getStringAttribute ("currentPreset")
                                                                             : juce::String ("Default"));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
