#include "PluginProcessor.h"

#include "../presets/FactoryPresets.h"
#include "../presets/Utf8.h"
#include "ParameterText.h"
#include "PluginEditor.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace
{
namespace param = Parameters;

std::unique_ptr<juce::RangedAudioParameter> createParameter (const Parameters::Description& d)
{
    const juce::ParameterID id { d.id, Parameters::versionHint };

    switch (d.kind)
    {
        case Parameters::Kind::choice:
        {
            juce::StringArray texts;
            for (int index = 0; index < d.numChoices(); ++index)
                texts.add (d.choices[(size_t) index]);
            return std::make_unique<juce::AudioParameterChoice> (id, d.name, texts, (int) d.defaultValue);
        }

        case Parameters::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue > 0.5f);

        case Parameters::Kind::continuous:
            break;
    }

    return std::make_unique<juce::AudioParameterFloat> (id, d.name, juce::NormalisableRange<float> (d.start, d.end, d.step, d.skew),
                                                        d.defaultValue, juce::AudioParameterFloatAttributes().withLabel (d.unit));
}

/** The factory table in the normalised values preset files hold. */
std::vector<HalvornPresetManager::FactoryPresetDef> factoryPresetDefinitions (juce::AudioProcessorValueTreeState& state)
{
    std::vector<HalvornPresetManager::FactoryPresetDef> presets;

    for (size_t preset = 0; preset < FactoryPresets::names.size(); ++preset)
    {
        HalvornPresetManager::FactoryPresetDef definition { FactoryPresets::names[preset], {} };

        for (const auto& row : FactoryPresets::table)
        {
            const auto index = ParameterText::find (row.parameterID);
            jassert (index.has_value());
            const auto reading = ParameterText::read (*index, row.values[preset]);
            jassert (reading.plainValue.has_value());
            // The written files must stay the same from version to version, to the last
            // digit: a skewed range maps the value as the parameter does (snapped to its step
            // first), a linear one writes the exact proportion (0.3 stays the float nearest 0.3).
            const auto& parameter = *state.getParameter (row.parameterID);
            const auto& range = parameter.getNormalisableRange();
            definition.parameters[row.parameterID] = juce::exactlyEqual (range.skew, 1.0f) ? range.convertTo0to1 (*reading.plainValue)
                                                                                             : parameter.convertTo0to1 (*reading.plainValue);
        }

        presets.push_back (std::move (definition));
    }

    return presets;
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
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& description : Parameters::all)
        layout.add (createParameter (description));

    return layout;
}

TovrelAudioProcessor::TovrelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout())
{
    // Every new instance rewrites the factory presets, so they are always present and intact.
    presetManager.initializeFactoryPresets (factoryPresetDefinitions (parameters));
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
    wobble.depthCents = WobbleEngine::eraScaledDepth (p[param::wobbleDepth], p.choice (param::wobbleEra));
    wobble.rateHz = p[param::wobbleRate];
    wobble.shape = p.choice (param::wobbleShape);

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
    unison.distribution = p.choice (param::unisonDist);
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
    // The parameter state only writes back values that changed since its last flush, and
    // never the clamped value of one restored from out of range. Write every parameter's
    // current value into the copy, as a restore would read it back: a fresh parameter can sit
    // a unit in the last place away from its step (15.00000095 for 15), which a restore snaps,
    // and a session must save the same before and after it is reloaded.
    auto state = parameters.copyState();

    for (auto* parameter : getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        auto child = state.getChildWithProperty ("id", ranged.getParameterID());

        if (! child.isValid())
            continue;

        const float playing = parameters.getRawParameterValue (ranged.getParameterID())->load();
        child.setProperty ("value", ranged.convertFrom0to1 (ranged.convertTo0to1 (playing)), nullptr);
    }

    if (auto xml = state.createXml())
    {
        xml->setAttribute ("currentPreset", presetManager.getCurrentPresetName());

        // Written only when they say something, so a plain session reads as it always has
        // (a restored tree may still carry them from the block it came from).
        xml->removeAttribute ("presetModified");
        xml->removeAttribute ("editorScale");

        if (presetManager.isModified())
            xml->setAttribute ("presetModified", 1);
        if (! juce::exactlyEqual (getEditorScale(), 1.0f))
            xml->setAttribute ("editorScale", (double) getEditorScale());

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

        for (auto* parameter : getParameters())
        {
            auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
            const float restoredPlain = parameters.getRawParameterValue (ranged.getParameterID())->load();

            // A stored value such as "nan" gets past the parameters' own clamping; such a value
            // means nothing, so the parameter goes back to its default.
            if (! std::isfinite (ranged.getValue()) || ! std::isfinite (restoredPlain))
            {
                ranged.setValueNotifyingHost (ranged.getDefaultValue());
                continue;
            }

            // The state only writes a parameter whose plain value changed, so a switch a host
            // left at an in-between normalised value (0.49 still reads as off) would keep it,
            // and a host would keep its own copy of any value that did not move. Hosts compare
            // normalised values after a restore: leave and announce exactly the restored one
            // (without a round trip through the range, which could move a skewed value).
            const float restoredNormalised = ranged.convertTo0to1 (restoredPlain);

            if (juce::exactlyEqual (ranged.getValue(), restoredNormalised))
                ranged.sendValueChangedMessageToListeners (restoredNormalised);
            else
                ranged.setValueNotifyingHost (restoredNormalised);
        }
    }

    // The name travels even in a block from another product: an empty attribute is a
    // deliberate empty name, a missing one means the default.
    presetManager.setCurrentPresetName (xml->hasAttribute ("currentPreset") ? xml->getStringAttribute ("currentPreset")
                                                                             : juce::String ("Default"));
    presetManager.takeCurrentValuesAsThePresets (xml->getBoolAttribute ("presetModified"));

    const auto scale = xml->getDoubleAttribute ("editorScale", 1.0);
    setEditorScale (std::isfinite (scale) ? (float) scale : 1.0f);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
