#include "FuzzSupport.h"

#include <iostream>
#include <streambuf>
#include <unistd.h>

namespace fuzz
{
namespace
{
/** A stream buffer that drops everything written to it, keeping none of it. */
struct Discarding final : std::streambuf
{
    int_type overflow (int_type c) override { return traits_type::not_eof (c); }
    std::streamsize xsputn (const char*, std::streamsize count) override { return count; }
};
} // namespace

void prepareQuietScratchHome()
{
    static Discarding discarded;
    std::cerr.rdbuf (&discarded);

    const auto scratch = scratchFolder();
    scratch.createDirectory();
    std::atexit ([] { scratchFolder().deleteRecursively(); });
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", scratch.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
}

juce::File scratchFolder()
{
    // Per process: fuzzers and their corpus runs may run side by side.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("tovrel-fuzz-" + juce::String (juce::SystemStats::getEnvironmentVariable ("USER", "user")) + "-"
                       + juce::String ((int) getpid()));
}

TovrelAudioProcessor& processorInItsStartingState()
{
    // Made once and never destroyed: a fuzzer ends by exiting, and tearing JUCE down from
    // exit handlers races its own static objects.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new TovrelAudioProcessor();
    juce::ignoreUnused (juceInitialiser);

    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    processor->presetManager.setCurrentPresetName ("Default");

    // A block of silence takes the defaults in as the glides' targets; preparing then lands
    // every glide on them and clears every line, filter and phase.
    juce::AudioBuffer<float> silence (2, 256);
    juce::MidiBuffer midi;
    silence.clear();
    processor->prepareToPlay (48000.0, 256);
    processor->processBlock (silence, midi);
    processor->setRandomSeed (1);
    processor->prepareToPlay (48000.0, 256);
    return *processor;
}

void processAndCheck (TovrelAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        require (value >= 0.0f && value <= 1.0f, "a parameter's normalised value left 0..1");

        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto plain = processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        require (plain >= range.start && plain <= range.end, "a parameter's plain value left its range");
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (1);

    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                require (std::isfinite (buffer.getSample (ch, i)), "an output sample is not finite");
    }
}
} // namespace fuzz
