// The renderer against the built plug-in hosted as a DAW plays it: what `tovrel-render --bpm`
// writes is what the plug-in plays under a host's transport at that tempo.

#include "support/HostedPlugin.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The renderer built beside this test program, unless TOVREL_RENDER names another. */
juce::File rendererProgram()
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("TOVREL_RENDER", {});
    if (given.isNotEmpty())
        return juce::File (given);

    // The process's own program: once a plug-in is loaded, JUCE's "current executable" can be
    // the plug-in's library.
    return juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory().getSiblingFile ("tools/tovrel-render");
}

// Wobble alone, all wet and deep, its rate (2 Hz) synced: 2 Hz at 120 bpm, 1.5 Hz at 90. Each
// value is an end of its range or on a linear one, so VST3 and LV2 hosts normalise it alike.
struct Setting
{
    Parameters::Index parameter;
    const char* text;
};

constexpr Setting syncedWobble[] {
    { Parameters::wobbleSync, "on" }, { Parameters::wobbleDepth, "100" }, { Parameters::blend, "0" }, { Parameters::mix, "100" }
};

class RendererAgainstThePlugIn : public test::HostedPluginTest
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tovrel-render-host", {}, false);
        folder.createDirectory();

    }

    void TearDown() override { folder.deleteRecursively(); }

    /** The plug-in in the format under test, with the wobble settings. */
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        auto plugin = instantiate (sampleRate, blockSize);
        if (plugin != nullptr)
            for (const auto& setting : syncedWobble)
                set (*plugin, setting.parameter, setting.text);
        return plugin;
    }

    /** What the plug-in plays of `input` from a fresh start, under a transport at `bpm`. */
    static juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input, double bpm)
    {
        SteadyTransport transport (sampleRate, bpm);
        test::onMessageThread ([&] {
            plugin.setPlayHead (&transport);
            plugin.prepareToPlay (sampleRate, blockSize);
        });

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            transport.moveTo (start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, output.getNumSamples() - start));
            plugin.processBlock (block, midi);
        }

        test::onMessageThread ([&] {
            plugin.releaseResources();
            plugin.setPlayHead (nullptr);
        });
        return output;
    }

    /** What `tovrel-render` writes of `input` with the wobble settings and `extra`. */
    juce::AudioBuffer<float> render (const juce::File& input, juce::StringArray extra)
    {
        const auto output = folder.getChildFile ("out.wav");
        juce::StringArray command { rendererProgram().getFullPathName(), input.getFullPathName(), output.getFullPathName(), "--tail", "0" };
        for (const auto& setting : syncedWobble)
            command.addArray ({ "--set", juce::String (Parameters::id (setting.parameter)) + "=" + setting.text });
        command.addArray (extra);

        juce::ChildProcess process;
        EXPECT_TRUE (process.start (command)) << command.joinIntoString (" ");
        const auto said = process.readAllProcessOutput();
        EXPECT_EQ (process.getExitCode(), 0u) << said;

        juce::AudioFormatManager audioFormats;
        audioFormats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (output));
        juce::AudioBuffer<float> audio (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    juce::File folder;
};

/** The largest difference between two renders, after the hosted plug-in's first settings have
    faded in (a render has them from its first sample, a fresh instance glides to them). */
float largestDifferenceOnceSettled (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    EXPECT_EQ (a.getNumSamples(), b.getNumSamples());
    return a.getNumSamples() == b.getNumSamples() ? test::largestDifference (a, b, (int) (0.25 * sampleRate)) : 1.0f;
}
} // namespace

TEST_P (RendererAgainstThePlugIn, BpmIsTheTempoASyncedRenderFollows)
{
    ASSERT_TRUE (rendererProgram().existsAsFile()) << "build tovrel-render first: " << rendererProgram().getFullPathName();

    juce::AudioBuffer<float> signal (2, (int) (1.5 * sampleRate));
    juce::Random random (7);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (channel, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

    const auto input = folder.getChildFile ("in.wav");
    {
        std::unique_ptr<juce::OutputStream> stream (input.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto hostedAt90 = play (*plugin, signal, 90.0);
    const auto hostedAt120 = play (*plugin, signal, 120.0);
    plugin = nullptr;

    EXPECT_LT (largestDifferenceOnceSettled (render (input, { "--bpm", "90" }), hostedAt90), 1.0e-5f);
    EXPECT_LT (largestDifferenceOnceSettled (render (input, {}), hostedAt120), 1.0e-5f);

    // The tempo matters: the two hosted renders are far apart.
    EXPECT_GT (largestDifferenceOnceSettled (hostedAt90, hostedAt120), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (Formats, RendererAgainstThePlugIn, test::everyBuiltPlugin(), test::formatName);
