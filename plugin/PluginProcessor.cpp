#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "SessionState.h"
#include "parameters/ParameterLayout.h"
#include "presets/FactoryPresets.h"

juce::AudioProcessorValueTreeState::ParameterLayout TovrelAudioProcessor::createParameterLayout()
{
    return ParameterLayout::create();
}

TovrelAudioProcessor::TovrelAudioProcessor (const VectorMath& maths)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      chain (maths)
{
    // A new parameter holds its default unsnapped (15.00000095 where the step makes it 15) until
    // its first change snaps it. Snap them all now, so that a new instance plays exactly what
    // the same settings restored from a session play.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    chain.setRandomSeed (randomSeed.load());
    presetManager.initializeFactoryPresets (FactoryPresets::definitions());
}

const juce::String TovrelAudioProcessor::getName() const { return "Tovrel"; }

bool TovrelAudioProcessor::acceptsMidi() const { return false; }
bool TovrelAudioProcessor::producesMidi() const { return false; }
bool TovrelAudioProcessor::isMidiEffect() const { return false; }

int TovrelAudioProcessor::getNumPrograms() { return programs.count(); }
int TovrelAudioProcessor::getCurrentProgram() { return programs.current(); }
void TovrelAudioProcessor::setCurrentProgram (int index) { programs.select (index); }
const juce::String TovrelAudioProcessor::getProgramName (int index) { return programs.nameOf (index); }
void TovrelAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TovrelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The chain is stereo, and runs its left side alone for a mono track; a mono input can
    // also come out in stereo, widened, as hosts offer on mono tracks. Anything else
    // (surround, stereo folded to mono) would be a silent change of level or of image.
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    return (input == output && (output == mono || output == stereo)) || (input == mono && output == stereo);
}

double TovrelAudioProcessor::getTailLengthSeconds() const
{
    return SignalChain::tailSeconds (parameterReader.read());
}

void TovrelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Hosts hand over max (inputs, outputs) channels; size everything for that so a
    // layout with more inputs than outputs never reallocates on the audio thread.
    const int numChannels = std::max ({ getTotalNumInputChannels(), getTotalNumOutputChannels(), 1 });
    seedToApply = false;
    chain.setRandomSeed (randomSeed.load());
    chain.prepare ({ sampleRate, (juce::uint32) std::max (samplesPerBlock, 1), (juce::uint32) numChannels });
}

void TovrelAudioProcessor::reset()
{
    chain.reset();
}

void TovrelAudioProcessor::jumpToSettings()
{
    chain.jumpToSettings (parameterReader.read(), readTimeline());
}

void TovrelAudioProcessor::setRandomSeed (juce::int64 seed) noexcept
{
    randomSeed = seed;
    seedToApply = true;
}

void TovrelAudioProcessor::releaseResources()
{
    chain.release();
}

Timeline TovrelAudioProcessor::readTimeline() const
{
    Timeline timeline;

    if (auto* host = getPlayHead())
    {
        if (auto position = host->getPosition())
        {
            if (auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
                timeline.bpm = *bpm;

            timeline.isPlaying = position->getIsPlaying();

            if (auto samples = position->getTimeInSamples())
                timeline.samplePosition = *samples;
            else if (auto seconds = position->getTimeInSeconds(); seconds && std::isfinite (*seconds))
                timeline.samplePosition = juce::roundToInt (*seconds * getSampleRate());

            if (auto quarterNotes = position->getPpqPosition(); quarterNotes && std::isfinite (*quarterNotes))
                timeline.quarterNotes = *quarterNotes;
        }
    }

    return timeline;
}

void TovrelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    play (buffer, false);
}

void TovrelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    play (buffer, true);
}

void TovrelAudioProcessor::play (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    if (buffer.getNumSamples() == 0)
        return;

    if (seedToApply.exchange (false))
        chain.setRandomSeed (randomSeed.load());

    auto p = parameterReader.read();
    for (size_t index = 0; index < Parameters::count; ++index)
        if (! juce::exactlyEqual (modulation[index], 0.0f))
            p.set ((Parameters::Index) index, p[(Parameters::Index) index] + modulation[index]);

    const auto timeline = readTimeline();

    if (p.isOn (Parameters::wobbleSync))
    {
        lastTempo.store (SignalChain::tempoOf (timeline), std::memory_order_relaxed);
        lastTempoFromHost.store (timeline.bpm.has_value(), std::memory_order_relaxed);
    }

    chain.setParameters (p, timeline);
    chain.setBypassed (bypassed);

    // A mono input played in stereo: both sides start from it, and the engines widen it.
    if (getTotalNumInputChannels() == 1 && buffer.getNumChannels() > 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());

    juce::dsp::AudioBlock<float> block (buffer);
    chain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

bool TovrelAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* TovrelAudioProcessor::createEditor()
{
    return new TovrelAudioProcessorEditor (*this);
}

void TovrelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SessionState::Extras extras;
    extras.presetName = presetManager.getCurrentPresetName();
    extras.presetModified = presetManager.isModified();
    extras.editorScale = getEditorScale();
    extras.randomSeed = getRandomSeed();
    // Written only when the two slots differ, so a plain session reads as it always has.
    if (! compareSlots.isPlain())
    {
        const auto& other = compareSlots.getOther();
        extras.activeSlot = CompareSlots::nameOf (compareSlots.getActive());
        extras.otherSlot = SessionState::OtherSlot { other.plainValues, other.preset.name, compareSlots.isModified (other) };
    }
    SessionState::write (parameters, extras, destData);
}

void TovrelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto extras = SessionState::read (parameters, data, sizeInBytes))
    {
        presetManager.setCurrentPresetName (extras->presetName);
        presetManager.takeCurrentValuesAsThePresets (extras->presetModified);
        setEditorScale (extras->editorScale);

        // A session from before seeds were saved keeps this instance's own, saved from now on.
        if (extras->randomSeed.has_value())
            setRandomSeed (*extras->randomSeed);

        std::optional<CompareSlots::Settings> other;
        if (const auto& slot = extras->otherSlot)
            other = compareSlots.fromSession (slot->plainValues, slot->presetName, slot->presetModified);
        compareSlots.restore (CompareSlots::slotNamed (extras->activeSlot).value_or (CompareSlots::Slot::a), std::move (other));
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TovrelAudioProcessor();
}
