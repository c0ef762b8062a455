/*
 * Checks the command-line renderer end to end: how arguments are parsed, how settings and presets
 * become parameter values, and what ends up in the audio files it writes. Most tests put a
 * deterministic noise file into a scratch folder, pass a list of arguments to the parser and then
 * to the run, and compare the output's bytes, samples or length with a second render or a computed
 * figure. Errors come back as text, an empty string standing for success. The fixture clears the
 * preset folders before the scratch folder is made, so that user presets come from the test
 * itself.
 */
#include "render/Renderer.h"
#include "presets/FactoryPresets.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

using namespace test;

namespace
{
// Gives a test its own folder for inputs and outputs beside the preset folders that the base class
// clears. Inside TEST_F bodies a plain call to render means this class's method, which hides the
// block-wise function of that name in namespace test.
class Renderer : public FreshPresetFolders
{
protected:
    void SetUp() override
    {
        // The base step has to be called by hand, as overriding SetUp replaces it. Without it,
        // presets left by an earlier test would turn up in the preset lists and name lookups.
        FreshPresetFolders::SetUp();
        // This picks a name that is not in use but creates nothing, which is why the folder is
        // made on the next line. The last argument leaves out the brackets around a number added
        // to make the name unique.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tovrel-render", {}, false);
        folder.createDirectory();
    }

    void TearDown() override
    {
        folder.deleteRecursively();
        FreshPresetFolders::TearDown();
    }

    // Writes audio in the format its extension stands for, so the name must end in one that the
    // basic formats know, such as .wav or .aiff. The writer is destroyed on return, which
    // completes the header and closes the file before the caller opens it.
    juce::File writeAudio (const juce::String& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 24)
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile(); // an output stream appends to an existing file
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        std::unique_ptr<juce::AudioFormatWriter> writer (formats.findFormatForFileExtension (file.getFileExtension())
                                                             ->createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        // The writer now owns the stream and deletes it. Letting go here keeps the unique_ptr from
        // deleting it a second time.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        return file;
    }

    // The noise has a fixed seed, so two calls with the same channels, length, rate and depth
    // write the same samples. Tests can therefore compare renders byte for byte.
    juce::File writeWav (const juce::String& name, int numChannels, double sampleRate, int numSamples, int bits = 24)
    {
        return writeAudio (name, noise (numChannels, numSamples, 0.5f), sampleRate, bits);
    }

    // Returns null when none of the basic formats can open the file. The reader carries its own
    // stream, so it outlives the local format manager.
    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    static juce::AudioBuffer<float> samplesOf (const juce::File& file)
    {
        auto reader = read (file);
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Reads from the start of the file into both channels, with integer samples scaled to
        // floats around -1 to 1. The file must be one that read() can open, since the reader is
        // used without a null check.
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    // Takes in the header as well as the audio, so equal blocks mean identical files. A file that
    // does not exist gives an empty block.
    static juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** The whole run, from the command line on: a command-line mistake, a setup error, or
        the (first) file's error. Empty on success. */
    static juce::String runWith (const juce::StringArray& arguments, const render::Listener& listener = {},
                                 const std::atomic<bool>* stop = nullptr)
    {
        juce::String error;
        // Parsing comes first and touches the error text; its failures are returned with the
        // prefix "usage: ", which tells a mistake on the command line from one found by the run.
        const auto options = render::parseArguments (arguments, error);
        if (! options)
            return "usage: " + error;

        // Before a :: the compiler looks for namespaces and types alone, so this reaches the
        // namespace although the class has a method called render.
        const auto outcome = render::run (*options, listener, stop);
        if (outcome.error.isNotEmpty())
            return outcome.error;

        // The files are searched in the order the run lists them, so with several failures the
        // earliest in that order is returned.
        for (const auto& file : outcome.files)
            if (file.error.isNotEmpty())
                return file.error;

        return {};
    }

    /** Renders `input` into the folder with `settings`, and returns the output's bytes. */
    juce::MemoryBlock render (const juce::File& input, const juce::String& outputName, juce::StringArray settings)
    {
        // The settings are taken by value because the two paths are put in front of them: {
        // "--set", "mix=100" } becomes input, output, --set, mix=100. A failed run is recorded as
        // a test failure here, and the method still returns whatever the output file holds.
        const auto output = folder.getChildFile (outputName);
        settings.insert (0, input.getFullPathName());
        settings.insert (1, output.getFullPathName());
        EXPECT_EQ (runWith (settings), "") << settings.joinIntoString (" ");
        return bytesOf (output);
    }

    // Looks into subfolders too and gives paths relative to the scratch folder; folders themselves
    // are not listed. The names are sorted because a directory search promises no order, and two
    // lists can then be compared to show that a run left no stray file behind.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (file.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

TEST (RendererArguments, RejectsMistakesWithAMessage)
{
    // Each row holds one mistake in an otherwise usable command, so a rejection points at that
    // mistake. Several sit right at a limit, such as 0 for --block, --bpm and -j. A --suffix is
    // refused with a plain input and output, while in a batch it is the slash in "x/y" that is
    // wrong.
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
        { "in.wav", "out.wav", "--bpm", "0" },
        { "in.wav", "out.wav", "--bpm", "fast" },
        { "in.wav", "out.wav", "--channels", "1" },
        { "in.wav", "out.wav", "--suffix", "-wide" },
        { "in.wav", "out.wav", "--loud" },
        { "in.wav", "out.wav", "-x" },
        { "in.wav", "out.wav", "--preset", "Default", "--preset-file", "x.json" },
        { "--out-dir", "rendered" },
        { "--out-dir", "rendered", "a.wav", "-j", "0" },
        { "--out-dir", "rendered", "a.wav", "--suffix", "x/y" },
    };

    for (const auto& arguments : mistakes)
    {
        juce::String error;
        EXPECT_FALSE (render::parseArguments (arguments, error).has_value()) << arguments.joinIntoString (" ");
        EXPECT_TRUE (error.isNotEmpty());
    }

    juce::String error;
    // The seed -7 begins with a dash yet must be read as the value of --seed, unlike the stray -x
    // among the mistakes above. The tempo and the tail take a fraction or a whole number.
    const auto options = render::parseArguments ({ "a.wav", "b.aiff", "--set", "mix=35%", "--block", "64", "--tail", "2", "--seed", "-7",
                                                   "--bpm", "92.5", "--channels", "2" },
                                                 error);
    ASSERT_TRUE (options.has_value()) << error;
    EXPECT_FALSE (options->isBatch());
    EXPECT_EQ (options->blockSize, 64);
    EXPECT_EQ (options->seed, -7);
    // The fallback of -1 makes a missing value show up as an ordinary mismatch instead of reading
    // an empty optional.
    EXPECT_EQ (options->tailSeconds.value_or (-1.0), 2.0);
    EXPECT_EQ (options->bpm.value_or (-1.0), 92.5);
    EXPECT_TRUE (options->stereoFromMono);
    ASSERT_EQ (options->settings.size(), 1u);
    // The parser keeps a setting as an ID and its raw text: "35%" is not yet a number. Units,
    // ranges and unknown IDs are dealt with when the setting is applied to a processor.
    EXPECT_EQ (options->settings[0].first, "mix");
    EXPECT_EQ (options->settings[0].second, "35%");

    // Covers the joined form -j3 beside the separate "-j", "0" above, and a suffix that itself
    // starts with a dash. With --out-dir, both plain names are inputs; without it, the second
    // would be the output.
    const auto batch = render::parseArguments ({ "--out-dir", "rendered", "a.wav", "b.aiff", "-j3", "--suffix", "-wide" }, error);
    ASSERT_TRUE (batch.has_value()) << error;
    EXPECT_TRUE (batch->isBatch());
    EXPECT_EQ (batch->inputs.size(), 2u);
    EXPECT_EQ (batch->jobs, 3);
    EXPECT_EQ (batch->suffix, "-wide");
}

TEST (RendererArguments, SettingsTakeTheirUnitOrTheTextThePageShows)
{
    TovrelAudioProcessor processor;

    struct Case { const char* id; const char* value; const char* error; float plain; };
    // The last column is the plain value the processor stores. For a choice that is its position
    // from 0: "7" voices is the fifth of 2, 3, 4, 5, 7 and so is stored as 4. A percentage is
    // scaled to the parameter's own range, so 50% of blend is 0.5, while a bare 50 lies outside 0
    // to 1.
    const Case cases[] {
        { "unison_voices", "7", nullptr, 4.0f },
        { "wobble_shape", "Triangle", nullptr, 1.0f },
        { "wobble_era", "80s", nullptr, 2.0f },
        { "mono_safe", "off", nullptr, 0.0f },
        { "wobble_sync", "on", nullptr, 1.0f },
        { "mix", "35", nullptr, 35.0f },
        { "mix", "35%", nullptr, 35.0f },
        { "blend", "0.25", nullptr, 0.25f },
        { "blend", "50%", nullptr, 0.5f },
        { "focus_high", "8000", nullptr, 8000.0f },
        { "focus_high", "12kHz", nullptr, 12000.0f },
        { "focus_low", "120 Hz", nullptr, 120.0f },
        { "wobble_rate", "0.1", nullptr, 0.1f },
        { "wobble_depth", "15ct", nullptr, 15.0f },
        { "delay", "12 ms", nullptr, 12.0f },
        { "blend", "50", "blend = 50 is out of range (0 to 1, or 0% to 100%)", 0.0f },
        { "mix", "150", "mix = 150 is out of range", 0.0f },
        { "mix", "loud", "mix expects a number in %, as 50 or 50%, got 'loud'", 0.0f },
        { "unison_voices", "6", "'6' is not a choice of unison_voices (2, 3, 4, 5, 7)", 0.0f },
        { "mono_safe", "maybe", "mono_safe is a switch: use on or off", 0.0f },
        { "no_such_knob", "1", "unknown parameter 'no_such_knob'", 0.0f },
    };

    for (const auto& c : cases)
    {
        // One processor takes the rows in turn, and an empty message means the setting was
        // accepted. The stored value is checked just for accepted rows.
        const auto message = render::applySetting (processor, c.id, c.value);
        if (c.error == nullptr)
        {
            EXPECT_EQ (message, "") << c.id << "=" << c.value;
            EXPECT_FLOAT_EQ (plainValue (processor.parameters, c.id), c.plain) << c.id << "=" << c.value;
        }
        else
        {
            // Compares the beginning of the message, so a row may leave off its end, as the one
            // for mix = 150 does with the permitted range.
            EXPECT_TRUE (message.startsWith (c.error)) << c.id << "=" << c.value << ": " << message;
        }
    }
}

TEST_F (Renderer, RendersMonoAndStereoAtTheFilesOwnRateWithATail)
{
    struct Case { int channels; double rate; const char* output; };
    // The input is a WAV in both rounds, so the second also shows that the output's extension
    // chooses its format. Both rounds reuse the name in.wav, which relies on writeAudio deleting
    // the earlier file.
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
        // The tail depends on the settings, so the expected length is worked out from the same mix
        // and delay as the command line gave. The part of a sample left at the end is rounded up.
        auto settings = ParameterSnapshot::defaults();
        settings.set (Parameters::mix, 100.0f);
        settings.set (Parameters::delay, 20.0f);
        EXPECT_EQ (reader->lengthInSamples, 20000 + (juce::int64) std::ceil (SignalChain::tailSeconds (settings) * c.rate));

        // The wet signal (50 ms + 20 ms late) lands in the output.
        const auto audio = samplesOf (output);
        // Measuring from 80 ms leaves 10 ms beyond the 70 ms delay. At 44.1 kHz the window covers
        // samples 3528 to 13528, at 96 kHz 7680 to 17680; both end before the 20000 samples of
        // input do, so the tail plays no part.
        EXPECT_GT (audio.getRMSLevel (0, (int) (0.08 * c.rate), 10000), 0.05f);
    }
}

TEST_F (Renderer, SoundsAsSetFromTheFirstSample)
{
    // All dry with the image untouched: the output is the input from its first sample, where a
    // render that glided from the defaults would start at the default mix.
    const auto audio = noise (2, 9600, 0.5f);
    // At 32 bits the WAV writer stores floats, so the input file adds no rounding to the samples
    // compared below.
    const auto input = writeAudio ("in.wav", audio, 48000.0, 32);
    const auto dryPreset = folder.getChildFile ("dry.json");
    // Preset files hold values on a 0 to 1 scale, not in the units that --set takes. Here 0.0
    // means no wet signal and the switch off, the same as mix=0 and mono_safe=off.
    dryPreset.replaceWithText (R"({"parameters": {"mix": 0.0, "mono_safe": 0.0}})");

    // Three ways to ask for the same sound. With --block 37 the 9600 input samples do not divide
    // evenly: 259 blocks cover 9583 of them, which leaves 17 over.
    const juce::StringArray commands[] {
        { "--set", "mix=0", "--set", "mono_safe=off" },
        { "--set", "mix=0%", "--set", "mono_safe=Off", "--block", "37" },
        { "--preset-file", dryPreset.getFullPathName() },
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.joinIntoString (" "));
        render (input, "out.wav", command);
        const auto output = samplesOf (folder.getChildFile ("out.wav"));
        // The output may be longer by its tail, so the comparison stops at the input's length.
        // This has to be an ASSERT, because a shorter output would be read past its end in the
        // loop below.
        ASSERT_GE (output.getNumSamples(), audio.getNumSamples());

        float largestDifference = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                largestDifference = std::max (largestDifference, std::abs (output.getSample (channel, i) - audio.getSample (channel, i)));

        EXPECT_LT (largestDifference, 1.0e-6f);
    }
}

TEST_F (Renderer, APresetIsFoundByItsNameInAnyLetterCaseUnlessThatIsAmbiguous)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 4800, 32);
    const auto vocals = render (input, "vocals.wav", { "--preset", "Thick Vocals" });
    EXPECT_EQ (render (input, "lower.wav", { "--preset", "thick vocals" }), vocals);
    // The preset's name matches in capitals as well, so what makes this file differ is the blend
    // setting that follows it.
    EXPECT_NE (render (input, "set-after.wav", { "--preset", "THICK VOCALS", "--set", "blend=0" }), vocals);

    // User presets named in other scripts; two that differ only in case need the exact name.
    userFolder().createDirectory();
    // The names go through fromUTF8 because a juce::String built straight from a char pointer
    // expects plain ASCII. The value inside does not matter here, as these presets serve to test
    // the lookup by name.
    for (const auto* name : { "Chörus", "Café", "日本語", "Warm", "WARM" })
        userFolder().getChildFile (juce::String::fromUTF8 (name) + ".json").replaceWithText (R"({"parameters": {"mix": 0.2}})");

    const auto output = folder.getChildFile ("o.wav").getFullPathName();
    struct Case { const char* name; const char* error; };
    // An exact match wins, so "Warm" and "WARM" both work although they differ only in case.
    // "warm" equals neither and fits both, hence the error. "日本" is the beginning of a preset's
    // name, which is not enough for a match.
    const Case cases[] {
        { "Chörus", "" }, { "CHÖRUS", "" }, { "café", "" }, { "CAFÉ", "" }, { "日本語", "" }, { "Warm", "" }, { "WARM", "" },
        { "warm", "'warm' could be any of the presets 'WARM', 'Warm', which differ only in letter case: give the name exactly" },
        { "日本", "no preset is called '日本' (tovrel-render --list-presets lists them)" },
        { "Nope", "no preset is called 'Nope' (tovrel-render --list-presets lists them)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runWith ({ input.getFullPathName(), output, "--preset", juce::String::fromUTF8 (c.name) }), juce::String::fromUTF8 (c.error))
            << c.name;

    // The preset file says all dry, the setting after it all wet: the setting wins.
    const auto presetFile = folder.getChildFile ("dry.json");
    presetFile.replaceWithText (R"({"parameters": {"mix": 0.0}})");
    const auto allWet = render (input, "wet.wav", { "--set", "mix=100" });
    EXPECT_EQ (render (input, "wet-after-dry.wav", { "--preset-file", presetFile.getFullPathName(), "--set", "mix=100" }), allWet);
    // Shows that the preset file does take effect by itself. Otherwise the equality above would
    // also hold if the file were ignored.
    EXPECT_NE (render (input, "dry.wav", { "--preset-file", presetFile.getFullPathName() }), allWet);
}

TEST_F (Renderer, ListsFactoryAndUserPresetsWithTheValuesTheirFilesHold)
{
    userFolder().createDirectory();
    // Besides a normal value, the file holds one above the 0 to 1 scale and an ID that no
    // parameter has, to see what the list makes of them.
    userFolder().getChildFile (juce::String::fromUTF8 ("Chörus.json")).replaceWithText (R"({"parameters": {"mix": 0.25, "width": 7, "nope": 1}})");

    const auto list = juce::JSON::parse (render::listPresets (true));
    ASSERT_TRUE (list.isArray());

    std::map<juce::String, juce::var> byName;
    juce::StringArray order;
    for (const auto& preset : *list.getArray())
    {
        byName[preset["name"].toString()] = preset;
        order.add (preset["name"].toString());
    }

    // Sorting a copy without regard to case and comparing it with the list checks the order
    // without writing out the preset names.
    auto sorted = order;
    sorted.sort (true);
    EXPECT_EQ (order, sorted); // the store's list order
    ASSERT_EQ (order.size(), FactoryPresets::count + 1);

    for (const auto& definition : FactoryPresets::definitions())
    {
        const auto& preset = byName[definition.name];
        EXPECT_TRUE ((bool) preset["factory"]) << definition.name;
        for (const auto& [id, value] : definition.parameters)
            EXPECT_FLOAT_EQ ((float) (double) preset["parameters"][juce::Identifier (id)], value) << definition.name << " " << id;
    }

    const auto& user = byName[juce::String::fromUTF8 ("Chörus")];
    EXPECT_FALSE ((bool) user["factory"]);
    // The width of 7 comes out limited to 1.0 and the unknown "nope" is dropped. The order differs
    // from the file's too: width stands before mix here.
    EXPECT_EQ (juce::JSON::toString (user["parameters"], true), R"({"width": 1.0, "mix": 0.25})");

    const auto lines = juce::StringArray::fromLines (render::listPresets (false).trimEnd());
    EXPECT_TRUE (lines.contains ("factory  Thick Vocals"));
    EXPECT_TRUE (lines.contains (juce::String::fromUTF8 ("user     Chörus")));
}

TEST_F (Renderer, TheSameCommandRendersTheSameFile)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 9600, 32);
    // Both random sources are switched on, and a blend of 0.5 lies between the wobble and the
    // unison so that both are in the output. Full depth and an all-wet mix make a change of seed
    // show.
    const juce::StringArray randomSettings { "--set", "wobble_shape=Random", "--set", "unison_dist=Random", "--set", "blend=0.5",
                                             "--set", "wobble_depth=100", "--set", "mix=100" };

    const auto renderWith = [&] (const juce::String& name, juce::StringArray extra) {
        extra.addArray (randomSettings);
        return render (input, name, extra);
    };

    const auto first = renderWith ("a.wav", {});
    EXPECT_EQ (renderWith ("b.wav", {}), first);
    // Giving seed 1 matches the run without --seed, so 1 is the default. Seed 2 then has to change
    // the file, which proves that the random settings are at work in the equal renders.
    EXPECT_EQ (renderWith ("c.wav", { "--seed", "1" }), first);
    EXPECT_NE (renderWith ("d.wav", { "--seed", "2" }), first);
}

TEST_F (Renderer, SyncFollowsTheTempoGivenAndSaysWhenItAssumesOne)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 24000, 32);
    const juce::StringArray synced { "--set", "wobble_sync=on", "--set", "wobble_rate=5", "--set", "wobble_depth=100", "--set", "mix=100",
                                     "--set", "blend=0" };

    // Runs one command and returns the notes it sent to the listener. The list of notes is local
    // and captured by reference, which is fine because the run has finished before it is returned.
    const auto notesOf = [&] (juce::StringArray extra) {
        extra.insert (0, input.getFullPathName());
        extra.insert (1, folder.getChildFile ("notes.wav").getFullPathName());
        juce::StringArray notes;
        render::Listener listener;
        listener.note = [&notes] (const juce::String& note) { notes.add (note); };
        EXPECT_EQ (runWith (extra, listener), "");
        return notes;
    };

    EXPECT_EQ (notesOf (synced), juce::StringArray ("note: Wobble Sync is on and no --bpm was given: the render assumes 120 bpm"));
    auto syncedAt120 = synced;
    syncedAt120.addArray ({ "--bpm", "120" });
    EXPECT_EQ (notesOf (syncedAt120), juce::StringArray());
    EXPECT_EQ (notesOf ({}), juce::StringArray());

    // 5 Hz locks to 4 Hz at 120 bpm and to 4.5 Hz at 90; without sync the tempo changes nothing.
    auto at = [&] (const char* bpm, bool sync) {
        // The unsynced command leaves out blend=0, so its files are not comparable with the synced
        // ones. The checks below compare like with like. Passing a null tempo leaves --bpm off the
        // command.
        auto command = sync ? synced : juce::StringArray { "--set", "wobble_rate=5", "--set", "wobble_depth=100", "--set", "mix=100" };
        if (bpm != nullptr)
            command.addArray ({ "--bpm", bpm });
        return render (input, "tempo.wav", command);
    };

    EXPECT_EQ (at ("120", true), at (nullptr, true));
    // At 120 bpm there are 2 beats a second, so 4 Hz is two cycles a beat. At 90 bpm there are
    // 1.5, so 4.5 Hz is three a beat. The locked rates differ, and so must the files.
    EXPECT_NE (at ("90", true), at (nullptr, true));
    EXPECT_EQ (at ("90", false), at (nullptr, false));
}

TEST_F (Renderer, AMonoInputComesOutInStereoWhenAsked)
{
    const auto input = writeWav ("mono.wav", 1, 48000.0, 24000, 32);

    struct Case { const char* monoSafe; bool sidesDiffer; };
    for (const auto& c : { Case { "off", true }, Case { "on", false } })
    {
        SCOPED_TRACE (c.monoSafe);
        render (input, "wide.wav", { "--channels", "2", "--set", juce::String ("mono_safe=") + c.monoSafe, "--set", "mix=100" });
        const auto output = samplesOf (folder.getChildFile ("wide.wav"));
        ASSERT_EQ (output.getNumChannels(), 2);

        float difference = 0.0f;
        for (int i = 0; i < output.getNumSamples(); ++i)
            difference = std::max (difference, std::abs (output.getSample (0, i) - output.getSample (1, i)));

        // One check serves both cases: the largest gap between left and right must exceed 0.01
        // with mono_safe off and must not with it on.
        EXPECT_EQ (difference > 0.01f, c.sidesDiffer) << difference;
    }
}

TEST_F (Renderer, AnInterruptedRenderWritesNothingAndKeepsTheFileThatWasThere)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 4800);
    const auto output = folder.getChildFile ("out.wav");
    output.replaceWithText ("the earlier render");

    // Stops at the first report of progress, long before an hour of tail is written.
    std::atomic<bool> stop { false };
    render::Listener listener;
    // The flag is set from inside the run, through the listener, so the stop comes at a known
    // point and needs no timing. It is atomic because the run takes a pointer to an atomic flag.
    listener.progress = [&stop] (const render::Progress&) { stop = true; };

    juce::String error;
    // An hour at 48 kHz is 172.8 million samples a channel, so the render cannot be finished by
    // the time the first progress report sets the flag.
    const auto options = render::parseArguments ({ input.getFullPathName(), output.getFullPathName(), "--tail", "3600" }, error);
    const auto outcome = render::run (*options, listener, &stop);

    EXPECT_TRUE (outcome.interrupted);
    EXPECT_EQ (outcome.numWritten(), 0);
    EXPECT_EQ (outcome.numFailed(), 0);
    EXPECT_EQ (output.loadFileAsString(), "the earlier render");
    // With the two files from before the run and nothing else in the folder, no partly written
    // file has been left behind.
    EXPECT_EQ (filesInFolder(), juce::StringArray ("in.wav", "out.wav"));
}

namespace
{
/** A WAV file as JUCE writes it, rewritten the way files past 4 GB are written: RF64, its
    sizes in a "ds64" chunk. */
juce::MemoryBlock asRf64 (const juce::MemoryBlock& wav, juce::int64 frames)
{
    const auto* bytes = static_cast<const char*> (wav.getData());
    juce::MemoryBlock format, audio;

    // Starts after the 12 bytes of "RIFF", the size and "WAVE", and goes on while a full 8-byte
    // chunk header is left. The format chunk is kept with its header, the audio without, since the
    // audio gets a new header below. Other chunks are dropped.
    for (size_t position = 12; position + 8 <= wav.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (bytes + position + 4);
        if (std::memcmp (bytes + position, "fmt ", 4) == 0)
            format.replaceAll (bytes + position, 8 + size);
        if (std::memcmp (bytes + position, "data", 4) == 0)
            audio.replaceAll (bytes + position + 8, size);
        // Chunks are padded to an even length, and the pad byte is not counted in the size: a
        // chunk of 3 bytes takes 8 + 3 + 1 = 12.
        position += 8 + size + (size & 1);
    }

    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    // All bits set in a 32-bit size field tells a reader to take the real size from the ds64
    // chunk. The data chunk below does the same.
    out.writeInt (-1);
    out.write ("WAVE", 4);
    out.write ("ds64", 4);
    out.writeInt (28);
    // The 64-bit file size counts what follows the first 8 bytes: 4 for "WAVE", 36 for the ds64
    // chunk (8 of header and 28 of content), the format chunk with its header, 8 for the data
    // header, and the audio. The 28 are three 64-bit numbers and the 32-bit table length, which is
    // 0.
    out.writeInt64 ((juce::int64) (4 + 36 + format.getSize() + 8 + audio.getSize()));
    out.writeInt64 ((juce::int64) audio.getSize());
    out.writeInt64 (frames);
    out.writeInt (0);
    out << format;
    out.write ("data", 4);
    out.writeInt (-1);
    out << audio;
    return out.getMemoryBlock();
}
} // namespace

TEST_F (Renderer, ACutShortOrPaddedInputSaysSo)
{
    const int frames = 48000;

    for (const juce::String kind : { "wav", "aiff", "rf64" })
    {
        SCOPED_TRACE (kind);
        const auto extension = kind == "aiff" ? ".aiff" : ".wav";
        auto bytes = bytesOf (writeWav (juce::String ("written") + extension, 2, 48000.0, frames));
        if (kind == "rf64")
            bytes = asRf64 (bytes, frames);

        const auto whole = folder.getChildFile ("whole" + juce::String (extension));
        const auto cut = folder.getChildFile ("cut" + juce::String (extension));
        const auto padded = folder.getChildFile ("padded" + juce::String (extension));
        whole.replaceWithData (bytes.getData(), bytes.getSize());
        // A stereo 24-bit frame takes 6 bytes, so this removes 144000 bytes, or 24000 frames, and
        // leaves 0.50 s. It counts on the audio being the last thing in the file.
        cut.replaceWithData (bytes.getData(), bytes.getSize() - 6 * frames / 2); // half the audio gone
        // The padding is added after the whole and the cut file have been written from the same
        // block. 4000 bytes are 3.9 KB of 1024 bytes.
        bytes.append (juce::MemoryBlock (4000, true).getData(), 4000);
        padded.replaceWithData (bytes.getData(), bytes.getSize());

        struct Case { juce::File input; const char* warning; juce::int64 audioFrames; };
        for (const auto& c : { Case { whole, nullptr, frames },
                               Case { cut, "is cut short: its header promises 1.00 s (48000 samples), the file holds 0.50 s (24000)", frames / 2 },
                               Case { padded, "has 3.9 KB past the end its header gives", frames } })
        {
            juce::StringArray notes;
            render::Listener listener;
            listener.note = [&notes] (const juce::String& note) { notes.add (note); };
            const auto output = folder.getChildFile ("out.wav");
            // A tail of 0 makes the output exactly as long as the audio that was read, so its
            // length shows how many frames the input really gave.
            EXPECT_EQ (runWith ({ c.input.getFullPathName(), output.getFullPathName(), "--tail", "0" }, listener), "");

            if (c.warning == nullptr)
                EXPECT_TRUE (notes.isEmpty()) << notes.joinIntoString ("\n");
            else
                EXPECT_TRUE (notes.size() == 1 && notes[0].startsWith ("warning: '" + c.input.getFullPathName() + "' " + c.warning))
                    << notes.joinIntoString ("\n");

            // What is missing is not rendered as silence.
            EXPECT_EQ (read (output)->lengthInSamples, c.audioFrames);
        }
    }
}

TEST_F (Renderer, BadInputOrOutputGivesOneClearErrorAndWritesNothing)
{
    const auto input = writeWav ("in.wav", 2, 48000.0, 4800);
    const auto notAudio = folder.getChildFile ("notes.wav");
    notAudio.replaceWithText ("just some text");
    const auto surround = writeWav ("surround.wav", 6, 48000.0, 480);
    folder.getChildFile ("taken.wav").createDirectory();
    // Taken once the inputs are in place, so the comparison at the end covers just what the
    // failing runs might have written. The folder called taken.wav is not in it, as folders are
    // not listed.
    const auto before = filesInFolder();

    const auto o = folder.getChildFile ("o.wav").getFullPathName();
    struct Case { juce::StringArray arguments; juce::String expected; };
    const Case cases[] {
        { { folder.getChildFile ("missing.wav").getFullPathName(), o }, "input file" },
        { { notAudio.getFullPathName(), o }, "cannot read" },
        { { input.getFullPathName(), input.getFullPathName() }, "refusing to overwrite the input" },
        { { input.getFullPathName(), folder.getChildFile ("o.mp3").getFullPathName() }, "cannot write" },
        { { input.getFullPathName(), folder.getChildFile ("no/such/o.wav").getFullPathName() },
          "cannot write '" + folder.getChildFile ("no/such/o.wav").getFullPathName() + "': the folder '" + folder.getChildFile ("no/such").getFullPathName()
              + "' does not exist" },
        { { input.getFullPathName(), folder.getChildFile ("taken.wav").getFullPathName() }, "cannot write '" + folder.getChildFile ("taken.wav").getFullPathName() + "': it is a folder" },
        { { input.getFullPathName(), o, "--set", "width=300" }, "width = 300 is out of range" },
        { { input.getFullPathName(), o, "--set", "wobble=1" }, "unknown parameter" },
        { { input.getFullPathName(), o, "--preset-file", folder.getChildFile ("none.json").getFullPathName() }, "preset file" },
        { { surround.getFullPathName(), o }, "'surround.wav' has 6 channels" },
    };

    for (const auto& c : cases)
    {
        const auto error = runWith (c.arguments);
        EXPECT_TRUE (error.startsWith (c.expected)) << c.arguments.joinIntoString (" ") << " -> " << error;
        // A line break would mean several messages run together, or one spread over lines.
        EXPECT_FALSE (error.containsChar ('\n'));
    }

    EXPECT_EQ (filesInFolder(), before);
}

TEST_F (Renderer, ABatchRendersEveryGoodFileOnEveryJobAndListsTheBadOne)
{
    const auto inputs = folder.getChildFile ("samples");
    inputs.createDirectory();
    const juce::StringArray names { "kick.wav", "snare.aiff", "broken.wav", "pad.wav", "notes.txt" };
    // The broken file has an audio extension and text inside, so it is picked up and fails on
    // reading. The .txt file should be passed over by its extension. The pad is mono, the others
    // stereo.
    for (const auto& name : names)
        if (name.endsWith (".txt") || name.startsWith ("broken"))
            inputs.getChildFile (name).replaceWithText ("not audio");
        else
            writeWav ("samples/" + name, name == "pad.wav" ? 1 : 2, 44100.0, 6000);

    const auto rendered = folder.getChildFile ("rendered"); // made by the run
    juce::String error;

    // One job, fewer jobs than files, and more jobs than the four files there are. The outcome has
    // to be the same each time.
    for (const juce::String jobs : { "1", "2", "8" })
    {
        SCOPED_TRACE ("-j " + jobs);
        // Without this, files from the round before would satisfy the checks below. It also makes
        // the run create the output folder in each round.
        rendered.deleteRecursively();
        const auto options = render::parseArguments ({ "--out-dir", rendered.getFullPathName(), "--suffix", "-wet", "-j", jobs,
                                                       inputs.getFullPathName(), "--set", "mix=100" },
                                                     error);
        ASSERT_TRUE (options.has_value()) << error;

        std::vector<render::Progress> reports;
        render::Listener listener;
        // The reports are appended to a plain vector with no lock, so this needs the progress
        // calls to come one at a time, with several jobs too.
        listener.progress = [&reports] (const render::Progress& progress) { reports.push_back (progress); };
        const auto outcome = render::run (*options, listener);

        ASSERT_EQ (outcome.error, "");
        ASSERT_EQ (outcome.files.size(), 4u); // the folder's audio files, in name order
        EXPECT_EQ (outcome.numWritten(), 3);
        EXPECT_EQ (outcome.numFailed(), 1);
        // In name order the list is broken, kick, pad, snare, so the bad file comes first
        // whichever job finishes first.
        EXPECT_TRUE (outcome.files[0].error.startsWith ("cannot read '" + inputs.getChildFile ("broken.wav").getFullPathName() + "'"));
        EXPECT_FALSE (outcome.interrupted);
        EXPECT_EQ (rendered.getNumberOfChildFiles (juce::File::findFiles), 3);

        ASSERT_FALSE (reports.empty());
        // The count of files done includes the one that failed: it reaches 4 although 3 were
        // written.
        EXPECT_EQ (reports.back().filesDone, 4);
        EXPECT_EQ (reports.back().files, 4);
        EXPECT_DOUBLE_EQ (reports.back().fraction, 1.0);

        // Each output is what a render of that file alone writes.
        for (const auto* name : { "kick", "pad" })
            EXPECT_EQ (bytesOf (rendered.getChildFile (juce::String (name) + "-wet.wav")),
                       render (inputs.getChildFile (juce::String (name) + ".wav"), "alone.wav", { "--set", "mix=100" }))
                << name;
        // The suffix goes in front of the extension, and an AIFF input stays AIFF.
        EXPECT_TRUE (rendered.getChildFile ("snare-wet.aiff").existsAsFile());
    }

    // Mistakes in the list itself stop the batch before it starts.
    const auto other = folder.getChildFile ("other");
    other.createDirectory();
    writeWav ("other/kick.wav", 2, 44100.0, 100);
    folder.getChildFile ("empty").createDirectory();

    struct Case { juce::StringArray arguments; juce::String error; };
    // The first case has no suffix and writes into the input's own folder. In the second, two
    // inputs from different folders share the name kick.wav and so the same output path. These
    // messages are compared in full, paths included.
    const Case cases[] {
        { { "--out-dir", inputs.getFullPathName(), inputs.getChildFile ("kick.wav").getFullPathName() },
          "'" + inputs.getChildFile ("kick.wav").getFullPathName() + "' would be written over itself: give a --suffix or another --out-dir" },
        { { "--out-dir", rendered.getFullPathName(), inputs.getChildFile ("kick.wav").getFullPathName(), other.getChildFile ("kick.wav").getFullPathName() },
          "'" + inputs.getChildFile ("kick.wav").getFullPathName() + "' and '" + other.getChildFile ("kick.wav").getFullPathName()
              + "' would both be written to '" + rendered.getChildFile ("kick.wav").getFullPathName() + "'" },
        { { "--out-dir", rendered.getFullPathName(), folder.getChildFile ("empty").getFullPathName() },
          "the folder '" + folder.getChildFile ("empty").getFullPathName() + "' holds no WAV or AIFF files" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runWith (c.arguments), c.error);
}
