/*
 * Checks how a processor's presets are written, listed, stepped through, applied, renamed and
 * deleted, against real files on disk. Apart from one plain check of the factory table, the tests
 * run on a fixture that supplies a processor with its factory and user folders. The usual path is
 * to set parameters, call the preset manager, then compare the files, the list, the current name,
 * the plain parameter values and the text on standard error. Files hold normalised values (mix
 * 0.25) where the checks read plain ones (25). Steps within a test build on one another, because
 * name, parameters and folders carry over.
 */
#include "parameters/ParameterText.h"
#include "presets/FactoryPresets.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

#include <functional>

#include <signal.h>
#include <sys/resource.h>

using namespace test;

namespace
{
// In the order the preset list must give, so tests compare it with getPresetList() directly. The
// digit of "70s" sorts ahead of the letters, which makes that preset the first one and "Thick
// Vocals" the last when stepping wraps around.
const juce::StringArray factoryNamesSorted {
    "70s Tape Wobble", "Cassette Lo-Fi", "Default", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
};

// Filled once from the parameter descriptions, in their own order. User files must list their
// parameters this way; the factory files use a sorted copy instead.
const juce::StringArray idsInProcessorOrder = [] {
    juce::StringArray ids;
    for (const auto& description : Parameters::all)
        ids.add (description.id);
    return ids;
}();

// The properties of a parsed object keep the order in which they stood in the text, so the result
// shows the order of members in the file. The argument must hold a JSON object: for any other
// value getDynamicObject() gives null.
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& member : object.getDynamicObject()->getProperties())
        names.add (member.name.toString());
    return names;
}

// Creates the folder first, since the user folder does not exist until something is saved or
// written there. Returns the file so that a caller can create it and keep it in one statement.
juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

using PresetManager = ProcessorWithFreshPresetFolders;
} // namespace

TEST_F (PresetManager, NewProcessorWritesTheSixFactoryFiles)
{
    // The fixture's own processor goes first, and the capture starts before the new one is built,
    // so that whatever the constructor prints is caught.
    processor.reset();
    StandardErrorCapture log;
    processor = std::make_unique<TovrelAudioProcessor>();
    EXPECT_EQ (log.text(), "") << "a host's scan or session prints nothing";

    juce::StringArray files;
    for (const auto& file : factoryFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        files.add (file.getFileName());
    // The folder may be read back in any order, so the names are sorted before they are compared.
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "70s Tape Wobble.json", "Cassette Lo-Fi.json", "Default.json",
                                           "Hybrid Wobble Unison.json", "Supersaw Synth.json", "Thick Vocals.json" }));

    // Another instance leaves intact files alone (the same file, never written again) and
    // restores a damaged or missing one, leaving no temporary file behind.
    const auto identityOf = [] (const juce::String& name) { return factoryFolder().getChildFile (name).getFileIdentifier(); };
    const auto modificationTimeOf = [] (const juce::String& name) { return factoryFolder().getChildFile (name).getLastModificationTime(); };
    // Two signs of being left alone: the identifier would change if another file took this one's
    // place, the modification time if it were written in place.
    const auto untouched = std::pair { identityOf ("Cassette Lo-Fi.json"), modificationTimeOf ("Cassette Lo-Fi.json") };
    writeFile (factoryFolder().getChildFile ("Default.json"), "edited");
    factoryFolder().getChildFile ("Thick Vocals.json").deleteFile();
    // Taken after the damage is done, because overwriting the file with "edited" may itself give
    // it a new identifier. The later comparison must start from the damaged file, not from the
    // intact one before it.
    const auto damaged = identityOf ("Default.json");

    TovrelAudioProcessor another;
    EXPECT_EQ (std::pair (identityOf ("Cassette Lo-Fi.json"), modificationTimeOf ("Cassette Lo-Fi.json")), untouched);
    // A new identifier means that a different file took the place of the damaged one, rather than
    // the text being written into it.
    EXPECT_NE (identityOf ("Default.json"), damaged);
    EXPECT_TRUE (juce::JSON::parse (factoryFolder().getChildFile ("Default.json")).isObject());
    EXPECT_TRUE (factoryFolder().getChildFile ("Thick Vocals.json").existsAsFile());
    // Counted twice, without and with hidden files: six both times means that no hidden file was
    // left beside the presets.
    EXPECT_EQ (factoryFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 6);
    EXPECT_EQ (factoryFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 6);
}

// With the folder gone, the names, the list and the values must all come from the program itself.
// Blend at 1 shows that the preset's own values were applied, as the default is 0.5.
TEST_F (PresetManager, FactoryPresetsAreKnownWithoutTheirFiles)
{
    factoryFolder().deleteRecursively();

    EXPECT_TRUE (presetManager().isFactoryPreset ("Supersaw Synth"));
    EXPECT_EQ (presetManager().getPresetList(), factoryNamesSorted);
    ASSERT_TRUE (presetManager().loadPreset ("Supersaw Synth"));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::blend)), 1.0f);
}

TEST_F (PresetManager, FactoryFilesListMembersInCodePointOrderAndEndWithFactory)
{
    const auto text = factoryFolder().getChildFile ("Cassette Lo-Fi.json").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto json = juce::JSON::parse (text);
    // The order matters here as well as the names: "factory" comes last and is what sets these
    // files apart from user files, which end with "plugin".
    EXPECT_EQ (memberNames (json), juce::StringArray ({ "parameters", "version", "plugin", "factory" }));
    EXPECT_EQ (json["version"].toString(), "1.0.0");
    EXPECT_EQ (json["plugin"].toString(), "Tovrel");
    EXPECT_TRUE ((bool) json["factory"]);

    auto sortedIds = idsInProcessorOrder;
    // Sorting with case respected compares by code point. The two checks on positions further down
    // pin the result to known ids, so that the expected order does not rest on this sort alone.
    sortedIds.sort (false);
    EXPECT_EQ (memberNames (json["parameters"]), sortedIds);
    EXPECT_LT (sortedIds.indexOf ("focus_low"), sortedIds.indexOf ("mix"));
    EXPECT_EQ (sortedIds[17], "wobble_sync");

    // Values are single-precision numbers widened to double, written with 15 decimals.
    EXPECT_EQ ((double) json["parameters"]["feedback"], 0.1875);
    // 0.16f has no exact binary or short decimal form, so the text may differ from it in the last
    // decimal written, hence the tolerance. Narrowing to float, as on the next line, absorbs that
    // and must give 0.16f again. Feedback's 0.1875 is 3/16, exact in both forms, and is compared
    // without a tolerance.
    EXPECT_NEAR ((double) json["parameters"]["unison_detune"], (double) 0.16f, 1.0e-15);
    EXPECT_EQ ((float) (double) json["parameters"]["unison_detune"], 0.16f);
}

// Shows the format Save writes: normalised values, in the processor's order and without a
// "factory" member. Shape 2 is the top of its range and is stored as 1.0; voices 1 out of 0..4 is
// stored as 0.25.
TEST_F (PresetManager, UserFileHoldsEveryParameterInProcessorOrder)
{
    setPlain (processor->parameters, Parameters::id (Parameters::wobbleShape), 2.0f);
    setPlain (processor->parameters, Parameters::id (Parameters::unisonVoices), 1.0f);

    StandardErrorCapture log;
    ASSERT_TRUE (presetManager().savePreset ("Bright Room"));
    EXPECT_EQ (log.text(), "");
    // Saving also makes the new preset the current one; several tests below rely on this.
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Bright Room");

    const auto text = userFolder().getChildFile ("Bright Room.json").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n'));
    // Single-precision values widened to double keep their rounding: 0.15f is 0.15000000596...
    EXPECT_TRUE (text.contains ("0.15000000596")) << text;

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (memberNames (json), juce::StringArray ({ "parameters", "version", "plugin" }));
    EXPECT_EQ (memberNames (json["parameters"]), idsInProcessorOrder);
    EXPECT_EQ ((double) json["parameters"]["wobble_shape"], 1.0);
    EXPECT_EQ ((double) json["parameters"]["unison_voices"], 0.25);
    // This parameter was not touched above, so its default is written too: the file holds the
    // whole state, not just the edits.
    EXPECT_NEAR ((double) json["parameters"]["random_amt"], (double) 0.15f, 1.0e-15);
}

// The result of applyPresetJson depends on the root alone: an object is accepted even when it is
// empty or its "parameters" is an array, while an array, a number or unreadable text is refused.
// Numbers out of range are clamped, so mix 1.7 becomes 1.0, which is 100 in plain terms. Ids match
// by exact case, so "Blend" changes nothing.
TEST_F (PresetManager, ReaderAppliesOnlyWhatTheFileNames)
{
    struct Case
    {
        const char* text;
        bool accepted;
        std::map<juce::String, float> changes; // plain values expected to differ from the defaults
    };

    const Case cases[] {
        { "{}", true, {} },
        { R"({"parameters": {"blend": 0.2}})", true, { { "blend", 0.2f } } },
        { R"({"parameters": {"Blend": 0.2, "unknown": 1}})", true, {} },
        { R"({"parameters": {"mix": 1.7}})", true, { { "mix", 100.0f } } },
        { R"({"parameters": {"mix": -0.2}})", true, { { "mix", 0.0f } } },
        { R"({"parameters": {"mono_safe": 5, "wobble_sync": -3}})", true, { { "mono_safe", 1.0f } } },
        { R"({"parameters": {"unison_voices": 1}, "plugin": "Other", "version": "9"})", true, { { "unison_voices", 4.0f } } },
        { R"({"parameters": [1, 2]})", true, {} },
        { R"({"parameters": {"mix": "nan"}})", true, {} },
        { "[1, 2, 3]", false, {} },
        { "42", false, {} },
        { "not json at all", false, {} },
    };

    // A new processor for each case keeps one case's values out of the next. The expected values
    // start as the full set of defaults with the case's changes laid over them, so a parameter
    // that moves without being listed fails as well. For instance, wobble_sync given as -3 has no
    // entry and must end at its default.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        TovrelAudioProcessor fresh;
        auto expected = plainValues (fresh);
        for (const auto& [id, value] : c.changes)
            expected[id] = value;

        EXPECT_EQ (fresh.presetManager.applyPresetJson (juce::JSON::parse (c.text)), c.accepted);
        const auto after = plainValues (fresh);
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (after.at (id), value, 1.0e-5f) << id;

        // Every parameter, switches included, still reports a normalised value in 0..1.
        for (auto* parameter : fresh.getParameters())
            EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (100);
    }
}

// Four entries go into the user folder and one new name comes out: the text file and the directory
// are skipped, and the second "Default" joins the factory one. Sorting by code point would put
// "airy pad" after "Thick Vocals", as small letters follow capitals.
TEST_F (PresetManager, ListIsSortedIgnoringCaseAndNamesEachPresetOnce)
{
    EXPECT_EQ (presetManager().getPresetList(), factoryNamesSorted);

    writeFile (userFolder().getChildFile ("airy pad.json"), "{}");
    writeFile (userFolder().getChildFile ("Default.json"), R"({"parameters": {"blend": 0.9}})");
    writeFile (userFolder().getChildFile ("notes.txt"), "{}");
    userFolder().getChildFile ("folder.json").createDirectory();

    const auto list = presetManager().getPresetList();
    EXPECT_EQ (list, juce::StringArray ({ "70s Tape Wobble", "airy pad", "Cassette Lo-Fi", "Default",
                                          "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" }));

    // The factory file wins over a user file of the same name.
    setPlain (processor->parameters, Parameters::id (Parameters::blend), 0.1f);
    // Blend was moved to 0.1 and the user's file says 0.9, so reading 0.5 proves both that a load
    // took place and which source it used.
    ASSERT_TRUE (presetManager().loadPreset ("Default"));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::blend)), 0.5f);
}

TEST_F (PresetManager, LoadingDefaultRestoresEveryDefault)
{
    TovrelAudioProcessor reference;
    const auto defaults = plainValues (reference);

    // Moves the parameters through the same call a host or an editor would use, so that the values
    // found later come from the load and not from the start-up state.
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (0.93f);

    StandardErrorCapture log;
    ASSERT_TRUE (presetManager().loadPreset ("Default"));
    EXPECT_EQ (log.text(), "");

    // A fresh parameter holds its default after a trip through its normalised range, which can
    // be one float step away from the value a preset snaps to: compare as hosts show them.
    for (const auto& [id, value] : plainValues (*processor))
    {
        // The tolerance is relative above 1 and fixed below it: 0.2 for a value of 20000, 0.0005
        // for 50, and 0.00001 for 1 or less.
        EXPECT_NEAR (value, defaults.at (id), 1.0e-5f * std::max (1.0f, value)) << id;
        EXPECT_EQ (processor->parameters.getParameter (id)->getCurrentValueAsText(),
                   reference.parameters.getParameter (id)->getCurrentValueAsText()) << id;
    }
}

// Being modified is a comparison of values, not a flag set by edits: mix at 80 counts as modified,
// and putting it back to 50 clears that. Loading and saving both set a new reference, so after
// saving "Mine" with mix at 12 that value is no longer an edit.
TEST_F (PresetManager, ModifiedOnceTheSoundLeavesWhatThePresetGave)
{
    const auto mix = Parameters::id (Parameters::mix);
    StandardErrorCapture log;

    // A fresh instance plays the "Default" preset: moving a knob away from its default is an edit.
    const std::vector<std::pair<std::function<void()>, bool>> steps {
        { [] {}, false },
        { [&] { setPlain (processor->parameters, mix, 80.0f); }, true },
        { [&] { setPlain (processor->parameters, mix, 50.0f); }, false },
        { [&] { ASSERT_TRUE (presetManager().loadPreset ("Thick Vocals")); }, false },
        { [&] { setPlain (processor->parameters, mix, 12.0f); }, true },
        { [&] { ASSERT_TRUE (presetManager().savePreset ("Mine")); }, false },
    };

    for (size_t step = 0; step < steps.size(); ++step)
    {
        // The steps share one processor and must run in this order. An ASSERT inside a step leaves
        // just that lambda, so the loop goes on and the check below still runs for the step.
        steps[step].first();
        EXPECT_EQ (presetManager().isModified(), steps[step].second) << "after step " << step;
    }
}

// Plain values are in the parameter's own units, and choices are given by their index. Reading
// through at() throws on an id that is missing, where operator[] would quietly supply 0.
TEST_F (PresetManager, FactoryPresetsLoadTheirPlainValues)
{
    ASSERT_TRUE (presetManager().loadPreset ("Cassette Lo-Fi"));
    const auto values = plainValues (*processor);
    EXPECT_FLOAT_EQ (values.at ("wobble_rate"), 3.0f);
    EXPECT_FLOAT_EQ (values.at ("focus_low"), 60.0f);
    EXPECT_FLOAT_EQ (values.at ("focus_high"), 10000.0f);
    EXPECT_FLOAT_EQ (values.at ("wobble_era"), 2.0f);
    EXPECT_FLOAT_EQ (values.at ("wobble_shape"), 2.0f);
    EXPECT_FLOAT_EQ (values.at ("unison_voices"), 0.0f);
    EXPECT_FLOAT_EQ (values.at ("delay"), 3.0f);
    EXPECT_FLOAT_EQ (values.at ("feedback"), 15.0f);
    EXPECT_FLOAT_EQ (values.at ("width"), 90.0f);

    // Loaded on top of the first preset, which left voices at 0 and focus high at 10000, so both
    // values checked here must have been written by this load.
    ASSERT_TRUE (presetManager().loadPreset ("Supersaw Synth"));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::unisonVoices)), 3.0f); // five voices
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::focusHigh)), 20000.0f);
}

// The factory table holds its values as text. Each must be readable by the parameter it belongs
// to, so a value mistyped in the table fails here and is reported with its parameter's id. No
// processor or folder is needed, hence the plain TEST.
TEST (FactoryPresets, EveryValueIsOneItsParameterTakes)
{
    for (const auto& row : FactoryPresets::table)
        for (const auto* value : row.values)
            EXPECT_TRUE (ParameterText::read (row.parameter, value).plainValue.has_value()) << Parameters::id (row.parameter) << " = " << value;
}

TEST_F (PresetManager, SaveRefusesUnusableNamesAndSaysWhy)
{
    struct Case { juce::String name; const char* reason; };
    const Case cases[] {
        // In any letter case: the list would show "Default" and "default".
        { "Default", "\"Default\" is a factory preset" },
        { "default", "\"Default\" is a factory preset" },
        { "THICK VOCALS", "\"Thick Vocals\" is a factory preset" },
        { "", "the name is empty" },
        { "   ", "the name is empty" },
        { juce::String::repeatedString ("x", 101), "the name is too long (at most 100 characters)" },
        // 90 characters of three bytes each: 270 bytes, more than a file name holds.
        { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")), 90), "the name is too long for a file name" },
        { "a/b", "a preset name cannot contain" },
        { "a\\b", "a preset name cannot contain" },
        { "../escape", "a preset name cannot contain" },
        { "Verse: Chorus", "a preset name cannot contain" },
        { "Why?", "a preset name cannot contain" },
        { "tab\there", "a preset name cannot contain" },
        { "..", "\"..\" cannot be a preset's name" },
    };

    for (const auto& c : cases)
    {
        const auto result = presetManager().savePreset (c.name);
        EXPECT_FALSE (result.wasOk()) << c.name;
        // The start of the message is compared, which leaves room for a longer text, such as a
        // list of the characters that are refused.
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.reason)) << c.name << ": " << result.getErrorMessage();
    }
    // Names are judged before anything is created on disk. This has to be checked before the first
    // successful save below, which creates the folder.
    EXPECT_FALSE (userFolder().exists());

    // A refusal leaves Save working.
    EXPECT_TRUE (presetManager().savePreset ("After a refusal"));

    // A leading tilde is just a character of the name, not the home folder.
    const juce::File tildeFile (userFolder().getFullPathName() + "/~mine.json");
    // The expected path is joined as text because getChildFile() takes a leading tilde as the
    // start of an absolute path and would look elsewhere.
    ASSERT_TRUE (presetManager().savePreset ("~mine"));
    EXPECT_TRUE (tildeFile.existsAsFile());

    // Saving again under the same name replaces the file without asking.
    setPlain (processor->parameters, Parameters::id (Parameters::mix), 20.0f);
    ASSERT_TRUE (presetManager().savePreset ("~mine"));
    // Mix at 20 is stored as 0.2 in single precision, about 0.200000003 once widened, so it is
    // compared with a small tolerance.
    EXPECT_NEAR ((double) juce::JSON::parse (tildeFile)["parameters"]["mix"], 0.2, 1.0e-7);
}

// Takes each name through the whole life of a preset. Mix is saved at 12 and moved to 70 before
// loading, so that finding 12 again proves the file was read.
TEST_F (PresetManager, NamesInAnyScriptSaveListStepLoadRenameAndDelete)
{
    const juce::String names[] {
        juce::CharPointer_UTF8 ("Ch\xc3\xb6rus"),                         // Latin with a precomposed umlaut
        juce::CharPointer_UTF8 ("Cafe\xcc\x81 Noir"),                     // e + combining acute (NFD)
        juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"),   // Japanese
        juce::CharPointer_UTF8 ("\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"),       // Hebrew, right to left
        juce::CharPointer_UTF8 ("Wide \xf0\x9f\x8e\xb8 Pad"),              // an emoji
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        setPlain (processor->parameters, Parameters::id (Parameters::mix), 12.0f);
        ASSERT_TRUE (presetManager().savePreset (name));
        EXPECT_TRUE (juce::File (userFolder().getFullPathName() + "/" + name + ".json").existsAsFile());
        EXPECT_TRUE (presetManager().getPresetList().contains (name));

        // Stepping away and back arrives at it by its exact name.
        presetManager().setCurrentPresetName (presetManager().getNextPresetName());
        // Both steps start from the current name, which the save has just set. A name altered in
        // any byte along the way would not be found in the list, and stepping would lead to its
        // first entry.
        presetManager().setCurrentPresetName (presetManager().getPreviousPresetName());
        EXPECT_EQ (presetManager().getCurrentPresetName(), name);

        setPlain (processor->parameters, Parameters::id (Parameters::mix), 70.0f);
        ASSERT_TRUE (presetManager().loadPreset (name));
        EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 12.0f);

        const auto renamed = name + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 2"));
        ASSERT_TRUE (presetManager().renamePreset (name, renamed));
        // The renamed preset was the current one, so the current name moves with it.
        EXPECT_EQ (presetManager().getCurrentPresetName(), renamed);
        EXPECT_FALSE (presetManager().getPresetList().contains (name));
        // Removes the preset before the next name is tried, so each round starts from the factory
        // presets alone.
        ASSERT_TRUE (presetManager().deletePreset (renamed));
        EXPECT_FALSE (presetManager().getPresetList().contains (renamed));
    }

    // The composed and decomposed forms of one name are two files to the preset manager, each listed
    // and loaded by its exact bytes (the page writes names in the composed form).
    const juce::String composed (juce::CharPointer_UTF8 ("Caf\xc3\xa9"));
    // Looks the same on screen as the form above but has other bytes: an e followed by a combining
    // accent, against a single precomposed letter.
    const juce::String decomposed (juce::CharPointer_UTF8 ("Cafe\xcc\x81"));
    ASSERT_TRUE (presetManager().savePreset (composed));
    writeFile (juce::File (userFolder().getFullPathName() + "/" + decomposed + ".json"), R"({"parameters": {"mix": 0.9}})");
    EXPECT_TRUE (presetManager().getPresetList().contains (composed));
    EXPECT_TRUE (presetManager().getPresetList().contains (decomposed));
    ASSERT_TRUE (presetManager().loadPreset (decomposed));
    EXPECT_EQ (presetManager().getCurrentPresetName(), decomposed);
    // The composed preset was saved with mix at 12, so 90 can come just from the decomposed file.
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 90.0f);
}

// Refusals come first and must leave both files where they are. The source and the target are
// checked separately: a factory preset as the source gets its own message, while a target that
// matches a factory name in any letter case is refused as it is for Save.
TEST_F (PresetManager, RenameKeepsFactoryPresetsAndOtherPresetsWhereTheyAre)
{
    ASSERT_TRUE (presetManager().savePreset ("First"));
    ASSERT_TRUE (presetManager().savePreset ("Second"));

    struct Case { const char* from; juce::String to; const char* reason; };
    const Case cases[] {
        { "Default", "Mine", "\"Default\" is a factory preset, which cannot be renamed" },
        { "First", "Default", "\"Default\" is a factory preset" },
        { "First", "supersaw synth", "\"Supersaw Synth\" is a factory preset" },
        { "First", "Second", "a preset named \"Second\" already exists" },
        { "First", "Why?", "a preset name cannot contain" },
        { "Nobody", "Mine", "there is no user preset named \"Nobody\"" },
    };

    for (const auto& c : cases)
    {
        const auto result = presetManager().renamePreset (c.from, c.to);
        EXPECT_FALSE (result.wasOk()) << c.from << " to " << c.to;
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.reason)) << result.getErrorMessage();
    }
    EXPECT_TRUE (userFolder().getChildFile ("First.json").existsAsFile());
    EXPECT_TRUE (userFolder().getChildFile ("Second.json").existsAsFile());

    // Only the letter case changing; the current name follows, another preset's stays.
    presetManager().setCurrentPresetName ("Second");
    // "FIRST" matches the preset being renamed when case is ignored, and that must not count as a
    // name already taken. The list checks that follow compare with case, so they tell the two
    // spellings apart.
    ASSERT_TRUE (presetManager().renamePreset ("First", "FIRST"));
    EXPECT_TRUE (presetManager().getPresetList().contains ("FIRST"));
    EXPECT_FALSE (presetManager().getPresetList().contains ("First"));
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Second");
}

TEST_F (PresetManager, AFailedWriteSaysWhyAndKeepsThePresetThatWasThere)
{
    ASSERT_TRUE (presetManager().savePreset ("Kept"));
    const auto file = userFolder().getChildFile ("Kept.json");
    const auto before = file.loadFileAsString();

    // Standard error goes to a file meanwhile, as a host's redirected log does, so the report
    // of the failure cannot be written either.
    StandardErrorCapture redirectedLog;

    // Files may grow no larger than a few bytes: every write fails part-way, as on a full disk.
    struct sigaction ignore {}, previous {};
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write returns an error instead, and that error is what Save has to
    // report.
    ignore.sa_handler = SIG_IGN;
    sigaction (SIGXFSZ, &ignore, &previous);
    rlimit limit {}, unlimited {};
    getrlimit (RLIMIT_FSIZE, &unlimited);
    limit = unlimited;
    // Lowers the soft limit alone. The hard limit stays as it was, so the process is allowed to
    // raise the soft one again afterwards.
    limit.rlim_cur = 16;
    setrlimit (RLIMIT_FSIZE, &limit);

    // Makes the sound differ from the saved one, so that the last check can tell that the final
    // save replaced the contents.
    setPlain (processor->parameters, Parameters::id (Parameters::mix), 80.0f);
    const auto result = presetManager().savePreset ("Kept");

    // The limit and the signal handler are put back before anything is checked. The limit holds
    // for the whole process, so it would also cut short a test log that goes to a file.
    setrlimit (RLIMIT_FSIZE, &unlimited);
    sigaction (SIGXFSZ, &previous, nullptr);
    redirectedLog.text();

    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPreset ("Missing"));
        EXPECT_EQ (log.text(), "[PresetManager] Preset not found: Missing\n") << "later failures are still reported";
    }

    EXPECT_FALSE (result.wasOk());
    // The system's own text for this error, "File too large", must reach the caller.
    EXPECT_TRUE (result.getErrorMessage().containsIgnoreCase ("too large")) << result.getErrorMessage();
    // The old contents survive in full, so a failed save must not have begun by emptying or
    // overwriting the preset.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file left behind";

    // And Save works again.
    EXPECT_TRUE (presetManager().savePreset ("Kept"));
    EXPECT_NE (file.loadFileAsString(), before);
}

// Next and previous go through the sorted list as a ring: after "Thick Vocals" comes "70s Tape
// Wobble", and the reverse. A current name that is not in the list has no place to step from, so
// both directions give the first entry.
TEST_F (PresetManager, NeighboursWrapAroundTheList)
{
    struct Case { const char* current; const char* next; const char* previous; };
    const Case cases[] {
        { "Default", "Hybrid Wobble Unison", "Cassette Lo-Fi" },
        { "Thick Vocals", "70s Tape Wobble", "Supersaw Synth" },
        { "70s Tape Wobble", "Cassette Lo-Fi", "Thick Vocals" },
        { "Somewhere Else", "70s Tape Wobble", "70s Tape Wobble" },
        { "default", "70s Tape Wobble", "70s Tape Wobble" }, // names match exactly
    };

    for (const auto& c : cases)
    {
        presetManager().setCurrentPresetName (c.current);
        EXPECT_EQ (presetManager().getNextPresetName(), c.next) << c.current;
        EXPECT_EQ (presetManager().getPreviousPresetName(), c.previous) << c.current;
        // Asking for a neighbour does not move to it; the caller sets the name or loads the
        // preset.
        EXPECT_EQ (presetManager().getCurrentPresetName(), c.current);
    }

    // With every preset folder gone, the factory presets are still there to step through.
    presetsRoot().deleteRecursively();
    presetManager().setCurrentPresetName ("Lonely");
    EXPECT_EQ (presetManager().getNextPresetName(), "70s Tape Wobble");
    EXPECT_EQ (presetManager().getPreviousPresetName(), "70s Tape Wobble");
}

// Deleting removes the file but leaves the sound. Blend is set to 0.8 after the save, so it would
// show if the deletion loaded "Default" as well as falling back to its name.
TEST_F (PresetManager, DeleteRemovesUserPresetsOnly)
{
    ASSERT_TRUE (presetManager().savePreset ("Mine"));
    setPlain (processor->parameters, Parameters::id (Parameters::blend), 0.8f);

    EXPECT_TRUE (presetManager().deletePreset ("Mine"));
    EXPECT_FALSE (userFolder().getChildFile ("Mine.json").exists());
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Default");
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::blend)), 0.8f);

    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().deletePreset ("Supersaw Synth"));
        EXPECT_EQ (log.text(), "[PresetManager] Cannot delete factory preset: Supersaw Synth\n");
        EXPECT_TRUE (factoryFolder().getChildFile ("Supersaw Synth.json").existsAsFile());
    }

    StandardErrorCapture log;
    // An unknown or empty name fails without a message, unlike a factory preset, whose refusal is
    // logged.
    EXPECT_FALSE (presetManager().deletePreset ("Never Saved"));
    EXPECT_FALSE (presetManager().deletePreset (""));
    EXPECT_EQ (log.text(), "");

    // Deleting another preset leaves the current name alone.
    ASSERT_TRUE (presetManager().savePreset ("Keep"));
    ASSERT_TRUE (presetManager().savePreset ("Other"));
    presetManager().setCurrentPresetName ("Keep");
    EXPECT_TRUE (presetManager().deletePreset ("Other"));
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Keep");
}

TEST_F (PresetManager, LoadFailuresLeaveNameAndParametersAlone)
{
    // Valid JSON, but with an array at its root where a preset needs an object.
    const auto arrayFile = writeFile (userFolder().getChildFile ("Broken.json"), "[0.5, 0.5]");
    presetManager().setCurrentPresetName ("Before");
    const auto before = plainValues (*processor);

    {
        StandardErrorCapture log;
        // These three print nothing: a listed file with unusable contents, an empty name, and a
        // name with a slash, which must not lead to the factory preset at its end. A plain name
        // that does not exist is logged, as is the same broken file when it is loaded by path.
        EXPECT_FALSE (presetManager().loadPreset ("Broken"));
        EXPECT_FALSE (presetManager().loadPreset (""));
        EXPECT_FALSE (presetManager().loadPreset ("x/Default"));
        EXPECT_EQ (log.text(), "");
    }
    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPreset ("Missing"));
        EXPECT_EQ (log.text(), "[PresetManager] Preset not found: Missing\n");
    }
    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPresetFromFile (arrayFile));
        EXPECT_EQ (log.text(), "[PresetManager] Failed to parse preset file: " + arrayFile.getFullPathName().toStdString() + "\n");
    }
    {
        const auto missing = userFolder().getChildFile ("nope.json");
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPresetFromFile (missing));
        EXPECT_EQ (log.text(), "[PresetManager] File not found: " + missing.getFullPathName().toStdString() + "\n");
    }

    // Checked once after all the attempts, so a change made by any one of them shows here.
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Before");
    EXPECT_EQ (plainValues (*processor), before);
}

TEST_F (PresetManager, FileFromAnywhereBecomesTheCurrentPresetUnderItsBaseName)
{
    // Lies beside the presets root, outside both preset folders, so its name can come just from
    // the file name without its extension.
    const auto outside = writeFile (presetsRoot().getSiblingFile ("outside").getChildFile ("Night Drive.json"),
                                    R"({"parameters": {"mix": 0.25}})");

    StandardErrorCapture log;
    ASSERT_TRUE (presetManager().loadPresetFromFile (outside));
    EXPECT_EQ (log.text(), "");
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Night Drive");
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 25.0f);
    // The current name need not be in the list. Loading does not copy the file into the user
    // folder, and stepping on from it starts at the first entry.
    EXPECT_FALSE (presetManager().getPresetList().contains ("Night Drive"));
    EXPECT_EQ (presetManager().getNextPresetName(), "70s Tape Wobble");

    // The folder was made outside the presets root, so the test removes it itself.
    outside.getParentDirectory().deleteRecursively();
}
