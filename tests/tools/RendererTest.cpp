#include "render/Renderer.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

using namespace test;

namespace
{
class Renderer : public FreshPresetFolders
{
protected:
    void SetUp() override
    {
        FreshPresetFolders::SetUp();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tovrel-render", {}, false);
        folder.createDirectory();
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        FreshPresetFolders::TearDown();
    }

    juce::File writeWav (const juce::String& name, int numChannels, double sampleRate, int numSamples, int bits = 24)
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile(); // an output stream appends to an existing file
        const auto audio = noise (numChannels, numSamples, 0.5f);
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bits, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, numSamples);
        return file;
    }

    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    juce::String runWith (juce::StringArray arguments)
    {
        juce::String error;
        const auto options = render::parseArguments (arguments, error);
        if (! options)
            return "usage: " + error;
        return render::run (*options);
    }

    juce::File folder;
};
} // namespace

TEST (RendererArguments, RejectsMistakesWithAMessage)
{
    const std::vector<juce::StringArray> mistakes {
        { "in.wav" },
        { "in.wav", "out.wav", "extra.wav" },
        { "in.wav", "out.wav", "--set" },
        { "in.wav", "out.wav", "--set", "mix" },
        { "in.wav", "out.wav", "--set", "=3" },
        { "in.wav", "out.wav", "--block", "0" },
        { "in.wav", "out.wav", "--block", "12.5" },
        { "in.wav", "out.wav", "--block", "lots" },
        { "in.wav", "out.wav", "--tail", "-1" },
        { "in.wav", "out.wav", "--seed", "0.5" },
        { "in.wav", "out.wav", "--loud" },
        { "in.wav", "out.wav", "--preset", "Default", "--preset-file", "x.json" },
    };

    for (const auto& arguments : mistakes)
    {
        juce::String error;
        EXPECT_FALSE (render::parseArguments (arguments, error).has_value()) << arguments.joinIntoString (" ");
        EXPECT_TRUE (error.isNotEmpty());
    }

    juce::String error;
    const auto options = render::parseArguments ({ "a.wav", "b.aiff", "--set", "mix=35", "--block", "64", "--tail", "2", "--seed", "-7" }, error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->seed, -7);
    EXPECT_EQ (options->tailSeconds.value_or (-1.0), 2.0);
    ASSERT_EQ (options->settings.size(), 1u);
    EXPECT_EQ (options->settings[0].first, "mix");
    EXPECT_EQ (options->settings[0].second, "35");
}

TEST (RendererArguments, SettingsUseTheTextHostsShow)
{
    TovrelAudioProcessor processor;

    struct Case { const char* id; const char* value; bool accepted; const char* parameter; float plain; };
    const Case cases[] {
        { "unison_voices", "7", true, "unison_voices", 4.0f },
        { "wobble_shape", "Triangle", true, "wobble_shape", 1.0f },
        { "wobble_era", "80s", true, "wobble_era", 2.0f },
        { "mono_safe", "off", true, "mono_safe", 0.0f },
        { "wobble_sync", "on", true, "wobble_sync", 1.0f },
        { "mix", "35", true, "mix", 35.0f },
        { "focus_high", "8000", true, "focus_high", 8000.0f },
        { "mix", "150", false, nullptr, 0.0f },
        { "mix", "-1", false, nullptr, 0.0f },
        { "mix", "loud", false, nullptr, 0.0f },
        { "unison_voices", "6", false, nullptr, 0.0f },
        { "mono_safe", "maybe", false, nullptr, 0.0f },
        { "no_such_knob", "1", false, nullptr, 0.0f },
    };

    for (const auto& c : cases)
    {
        const auto message = render::applySetting (processor, c.id, c.value);
        EXPECT_EQ (message.isEmpty(), c.accepted) << c.id << "=" << c.value << ": " << message;
        if (c.accepted)
        {
            EXPECT_FLOAT_EQ (plainValue (processor.parameters, c.parameter), c.plain) << c.id;
        }
    }
}

TEST_F (Renderer, RendersMonoAndStereoAtTheFilesOwnRateWithATail)
{
    struct Case { int channels; double rate; const char* output; };
    for (const auto& c : { Case { 1, 44100.0, "mono.wav" }, Case { 2, 96000.0, "stereo.aiff" } })
    {
        SCOPED_TRACE (c.output);
        const auto input = writeWav ("in.wav", c.channels, c.rate, 20000);
        const auto output = folder.getChildFile (c.output);

        EXPECT_EQ (runWith ({ input.getFullPathName(), output.getFullPathName(), "--set", "mix=100", "--set", "delay=20" }), "");

        auto reader = read (output);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (reader->lengthInSamples, 20000 + (juce::int64) std::ceil ((0.1 + 0.02) * c.rate));

        // The wet signal (50 ms + 20 ms late) lands in the output.
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        EXPECT_GT (audio.getRMSLevel (0, (int) (0.08 * c.rate), 10000), 0.05f);
    }
}

TEST_F (Renderer, PresetsApplyBeforeSettings)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 4800, 32);
    const auto output = folder.getChildFile ("out.wav");

    StandardErrorCapture log;
    EXPECT_EQ (runWith ({ input.getFullPathName(), output.getFullPathName(), "--preset", "Nope" }),
               "could not load preset 'Nope'");
    EXPECT_NE (log.text().find ("[PresetManager] Preset not found: Nope"), std::string::npos);

    const auto renderWith = [&] (juce::StringArray arguments) {
        arguments.insert (0, input.getFullPathName());
        arguments.insert (1, output.getFullPathName());
        EXPECT_EQ (runWith (arguments), "");
        juce::MemoryBlock bytes;
        output.loadFileAsData (bytes);
        return bytes;
    };

    // The preset says all dry, the setting after it all wet: the setting wins.
    const auto presetFile = folder.getChildFile ("dry.json");
    presetFile.replaceWithText (R"({"parameters": {"mix": 0.0}})");
    const auto allWet = renderWith ({ "--set", "mix=100" });
    EXPECT_EQ (renderWith ({ "--preset-file", presetFile.getFullPathName(), "--set", "mix=100" }), allWet);
    EXPECT_NE (renderWith ({ "--preset-file", presetFile.getFullPathName() }), allWet);

    const auto vocals = renderWith ({ "--preset", "Thick Vocals" });
    EXPECT_NE (renderWith ({ "--preset", "Thick Vocals", "--set", "blend=0" }), vocals);
}

TEST_F (Renderer, TheSameCommandRendersTheSameFile)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 9600, 32);
    const juce::StringArray randomSettings { "--set", "wobble_shape=Random", "--set", "unison_dist=Random", "--set", "blend=0.5",
                                             "--set", "wobble_depth=100", "--set", "mix=100" };

    const auto renderWith = [&] (const juce::String& name, juce::StringArray extra) {
        const auto output = folder.getChildFile (name);
        auto arguments = randomSettings;
        arguments.insert (0, input.getFullPathName());
        arguments.insert (1, output.getFullPathName());
        arguments.addArray (extra);
        EXPECT_EQ (runWith (arguments), "");
        juce::MemoryBlock bytes;
        output.loadFileAsData (bytes);
        return bytes;
    };

    const auto first = renderWith ("a.wav", {});
    EXPECT_EQ (renderWith ("b.wav", {}), first);
    EXPECT_EQ (renderWith ("c.wav", { "--seed", "1" }), first);
    EXPECT_NE (renderWith ("d.wav", { "--seed", "2" }), first);
}

TEST_F (Renderer, BadInputGivesOneClearError)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 4800);
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("just some text");
    const auto surround = writeWav ("surround.wav", 6, 48000.0, 480);

    struct Case { juce::StringArray arguments; const char* expectedStart; };
    const Case cases[] {
        { { folder.getChildFile ("missing.wav").getFullPathName(), folder.getChildFile ("o.wav").getFullPathName() }, "input file" },
        { { notAudio.getFullPathName(), folder.getChildFile ("o.wav").getFullPathName() }, "cannot read" },
        { { input.getFullPathName(), input.getFullPathName() }, "refusing to overwrite the input" },
        { { input.getFullPathName(), folder.getChildFile ("o.mp3").getFullPathName() }, "cannot write" },
        { { input.getFullPathName(), folder.getChildFile ("no/such/folder/o.wav").getFullPathName() }, "cannot write" },
        { { input.getFullPathName(), folder.getChildFile ("o.wav").getFullPathName(), "--set", "width=300" }, "width = 300 is out of range" },
        { { input.getFullPathName(), folder.getChildFile ("o.wav").getFullPathName(), "--set", "wobble=1" }, "unknown parameter" },
        { { surround.getFullPathName(), folder.getChildFile ("o.wav").getFullPathName() }, "'surround.wav' has 6 channels" },
    };

    for (const auto& c : cases)
    {
        const auto error = runWith (c.arguments);
        EXPECT_TRUE (error.startsWith (c.expectedStart)) << c.arguments.joinIntoString (" ") << " -> " << error;
        EXPECT_FALSE (error.containsChar ('\n'));
    }

    EXPECT_TRUE (input.existsAsFile());
    EXPECT_GT (input.getSize(), 4800 * 2 * 3);
}
