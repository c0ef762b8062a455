#include "plugin/ParameterText.h"
#include "presets/FactoryPresets.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

#include <functional>

using namespace test;

namespace
{
const juce::StringArray factoryNamesSorted {
    "70s Tape Wobble", "Cassette Lo-Fi", "Default", "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals"
};

const juce::StringArray idsInProcessorOrder = [] {
    juce::StringArray ids;
    for (const auto& description : Parameters::all)
        ids.add (description.id);
    return ids;
}();

juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& member : object.getDynamicObject()->getProperties())
        names.add (member.name.toString());
    return names;
}

juce::File writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
    return file;
}

using PresetStore = ProcessorWithFreshPresetFolders;
} // namespace

TEST_F (PresetStore, NewProcessorWritesTheSixFactoryFiles)
{
    processor.reset();
    StandardErrorCapture log;
    processor = std::make_unique<TovrelAudioProcessor>();
    EXPECT_EQ (log.text(), "[PresetManager] Factory presets initialized: 6\n");

    juce::StringArray files;
    for (const auto& file : factoryFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        files.add (file.getFileName());
    files.sort (false);
    EXPECT_EQ (files, juce::StringArray ({ "70s Tape Wobble.json", "Cassette Lo-Fi.json", "Default.json",
                                           "Hybrid Wobble Unison.json", "Supersaw Synth.json", "Thick Vocals.json" }));

    // A damaged factory file is restored by the next instance.
    writeFile (factoryFolder().getChildFile ("Default.json"), "edited");
    factoryFolder().getChildFile ("Thick Vocals.json").deleteFile();
    TovrelAudioProcessor another;
    EXPECT_TRUE (juce::JSON::parse (factoryFolder().getChildFile ("Default.json")).isObject());
    EXPECT_TRUE (factoryFolder().getChildFile ("Thick Vocals.json").existsAsFile());
}

TEST_F (PresetStore, FactoryFilesListMembersInCodePointOrderAndEndWithFactory)
{
    const auto text = factoryFolder().getChildFile ("Cassette Lo-Fi.json").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (memberNames (json), juce::StringArray ({ "parameters", "version", "plugin", "factory" }));
    EXPECT_EQ (json["version"].toString(), "1.0.0");
    EXPECT_EQ (json["plugin"].toString(), "Tovrel");
    EXPECT_TRUE ((bool) json["factory"]);

    auto sortedIds = idsInProcessorOrder;
    sortedIds.sort (false);
    EXPECT_EQ (memberNames (json["parameters"]), sortedIds);
    EXPECT_LT (sortedIds.indexOf ("focus_low"), sortedIds.indexOf ("mix"));
    EXPECT_EQ (sortedIds[17], "wobble_sync");

    // Values are single-precision numbers widened to double, written with 15 decimals.
    EXPECT_EQ ((double) json["parameters"]["feedback"], 0.1875);
    EXPECT_NEAR ((double) json["parameters"]["unison_detune"], (double) 0.16f, 1.0e-15);
    EXPECT_EQ ((float) (double) json["parameters"]["unison_detune"], 0.16f);
}

TEST_F (PresetStore, UserFileHoldsEveryParameterInProcessorOrder)
{
    setPlain (processor->parameters, Parameters::id (Parameters::wobbleShape), 2.0f);
    setPlain (processor->parameters, Parameters::id (Parameters::unisonVoices), 1.0f);

    StandardErrorCapture log;
    ASSERT_TRUE (store().savePreset ("Bright Room"));
    EXPECT_EQ (log.text(), "[PresetManager] Preset saved: Bright Room\n");
    EXPECT_EQ (store().getCurrentPresetName(), "Bright Room");

    const auto text = userFolder().getChildFile ("Bright Room.json").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\n'));
    // Single-precision values widened to double keep their rounding: 0.15f is 0.15000000596...
    EXPECT_TRUE (text.contains ("0.15000000596")) << text;

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (memberNames (json), juce::StringArray ({ "parameters", "version", "plugin" }));
    EXPECT_EQ (memberNames (json["parameters"]), idsInProcessorOrder);
    EXPECT_EQ ((double) json["parameters"]["wobble_shape"], 1.0);
    EXPECT_EQ ((double) json["parameters"]["unison_voices"], 0.25);
    EXPECT_NEAR ((double) json["parameters"]["random_amt"], (double) 0.15f, 1.0e-15);
}

TEST_F (PresetStore, ReaderAppliesOnlyWhatTheFileNames)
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

TEST_F (PresetStore, ListIsSortedIgnoringCaseAndNamesEachPresetOnce)
{
    EXPECT_EQ (store().getPresetList(), factoryNamesSorted);

    writeFile (userFolder().getChildFile ("airy pad.json"), "{}");
    writeFile (userFolder().getChildFile ("Default.json"), R"({"parameters": {"blend": 0.9}})");
    writeFile (userFolder().getChildFile ("notes.txt"), "{}");
    userFolder().getChildFile ("folder.json").createDirectory();

    const auto list = store().getPresetList();
    EXPECT_EQ (list, juce::StringArray ({ "70s Tape Wobble", "airy pad", "Cassette Lo-Fi", "Default",
                                          "Hybrid Wobble Unison", "Supersaw Synth", "Thick Vocals" }));

    // The factory file wins over a user file of the same name.
    setPlain (processor->parameters, Parameters::id (Parameters::blend), 0.1f);
    ASSERT_TRUE (store().loadPreset ("Default"));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::blend)), 0.5f);
}

TEST_F (PresetStore, LoadingDefaultRestoresEveryDefault)
{
    TovrelAudioProcessor reference;
    const auto defaults = plainValues (reference);

    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (0.93f);

    StandardErrorCapture log;
    ASSERT_TRUE (store().loadPreset ("Default"));
    EXPECT_EQ (log.text(), "[PresetManager] Preset loaded: Default\n");

    // A fresh parameter holds its default after a trip through its normalised range, which can
    // be one float step away from the value a preset snaps to: compare as hosts show them.
    for (const auto& [id, value] : plainValues (*processor))
    {
        EXPECT_NEAR (value, defaults.at (id), 1.0e-5f * std::max (1.0f, value)) << id;
        EXPECT_EQ (processor->parameters.getParameter (id)->getCurrentValueAsText(),
                   reference.parameters.getParameter (id)->getCurrentValueAsText()) << id;
    }
}

TEST_F (PresetStore, ModifiedOnceTheSoundLeavesWhatThePresetGave)
{
    const auto mix = Parameters::id (Parameters::mix);
    StandardErrorCapture log;

    // A fresh instance plays the "Default" preset: moving a knob away from its default is an edit.
    const std::vector<std::pair<std::function<void()>, bool>> steps {
        { [] {}, false },
        { [&] { setPlain (processor->parameters, mix, 80.0f); }, true },
        { [&] { setPlain (processor->parameters, mix, 50.0f); }, false },
        { [&] { ASSERT_TRUE (store().loadPreset ("Thick Vocals")); }, false },
        { [&] { setPlain (processor->parameters, mix, 12.0f); }, true },
        { [&] { ASSERT_TRUE (store().savePreset ("Mine")); }, false },
    };

    for (size_t step = 0; step < steps.size(); ++step)
    {
        steps[step].first();
        EXPECT_EQ (store().isModified(), steps[step].second) << "after step " << step;
    }
}

TEST_F (PresetStore, FactoryPresetsLoadTheirPlainValues)
{
    ASSERT_TRUE (store().loadPreset ("Cassette Lo-Fi"));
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

    ASSERT_TRUE (store().loadPreset ("Supersaw Synth"));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::unisonVoices)), 3.0f); // five voices
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::focusHigh)), 20000.0f);
}

TEST (FactoryPresets, EveryValueIsOneItsParameterTakes)
{
    for (const auto& row : FactoryPresets::table)
        for (const auto* value : row.values)
            EXPECT_TRUE (ParameterText::read (row.parameter, value).plainValue.has_value()) << Parameters::id (row.parameter) << " = " << value;
}

TEST_F (PresetStore, SaveRefusesFactoryNamesAndUnusableNames)
{
    // In any letter case: the list would show "Default" and "default".
    for (const auto* name : { "Default", "default", "THICK VOCALS" })
    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().savePreset (name)) << name;
        EXPECT_EQ (log.text(), "[PresetManager] Cannot overwrite factory preset: " + std::string (name) + "\n");
    }

    for (const auto* name : { "", "a/b", "a\\b", "../escape" })
    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().savePreset (name)) << name;
        EXPECT_EQ (log.text(), "") << name;
    }
    EXPECT_FALSE (userFolder().exists());

    // A leading tilde is just a character of the name, not the home folder.
    const juce::File tildeFile (userFolder().getFullPathName() + "/~mine.json");
    ASSERT_TRUE (store().savePreset ("~mine"));
    EXPECT_TRUE (tildeFile.existsAsFile());

    // Saving again under the same name replaces the file without asking.
    setPlain (processor->parameters, Parameters::id (Parameters::mix), 20.0f);
    ASSERT_TRUE (store().savePreset ("~mine"));
    EXPECT_NEAR ((double) juce::JSON::parse (tildeFile)["parameters"]["mix"], 0.2, 1.0e-7);
}

TEST_F (PresetStore, NeighboursWrapAroundTheList)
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
        store().setCurrentPresetName (c.current);
        EXPECT_EQ (store().getNextPresetName(), c.next) << c.current;
        EXPECT_EQ (store().getPreviousPresetName(), c.previous) << c.current;
        EXPECT_EQ (store().getCurrentPresetName(), c.current);
    }

    presetsRoot().deleteRecursively();
    store().setCurrentPresetName ("Lonely");
    EXPECT_EQ (store().getNextPresetName(), "Lonely");
    EXPECT_EQ (store().getPreviousPresetName(), "Lonely");
}

TEST_F (PresetStore, DeleteRemovesUserPresetsOnly)
{
    ASSERT_TRUE (store().savePreset ("Mine"));
    setPlain (processor->parameters, Parameters::id (Parameters::blend), 0.8f);

    EXPECT_TRUE (store().deletePreset ("Mine"));
    EXPECT_FALSE (userFolder().getChildFile ("Mine.json").exists());
    EXPECT_EQ (store().getCurrentPresetName(), "Default");
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::blend)), 0.8f);

    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().deletePreset ("Supersaw Synth"));
        EXPECT_EQ (log.text(), "[PresetManager] Cannot delete factory preset: Supersaw Synth\n");
        EXPECT_TRUE (factoryFolder().getChildFile ("Supersaw Synth.json").existsAsFile());
    }

    StandardErrorCapture log;
    EXPECT_FALSE (store().deletePreset ("Never Saved"));
    EXPECT_FALSE (store().deletePreset (""));
    EXPECT_EQ (log.text(), "");

    // Deleting another preset leaves the current name alone.
    ASSERT_TRUE (store().savePreset ("Keep"));
    ASSERT_TRUE (store().savePreset ("Other"));
    store().setCurrentPresetName ("Keep");
    EXPECT_TRUE (store().deletePreset ("Other"));
    EXPECT_EQ (store().getCurrentPresetName(), "Keep");
}

TEST_F (PresetStore, LoadFailuresLeaveNameAndParametersAlone)
{
    const auto arrayFile = writeFile (userFolder().getChildFile ("Broken.json"), "[0.5, 0.5]");
    store().setCurrentPresetName ("Before");
    const auto before = plainValues (*processor);

    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().loadPreset ("Broken"));
        EXPECT_FALSE (store().loadPreset (""));
        EXPECT_FALSE (store().loadPreset ("x/Default"));
        EXPECT_EQ (log.text(), "");
    }
    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().loadPreset ("Missing"));
        EXPECT_EQ (log.text(), "[PresetManager] Preset not found: Missing\n");
    }
    {
        StandardErrorCapture log;
        EXPECT_FALSE (store().loadPresetFromFile (arrayFile));
        EXPECT_EQ (log.text(), "[PresetManager] Failed to parse preset file: " + arrayFile.getFullPathName().toStdString() + "\n");
    }
    {
        const auto missing = userFolder().getChildFile ("nope.json");
        StandardErrorCapture log;
        EXPECT_FALSE (store().loadPresetFromFile (missing));
        EXPECT_EQ (log.text(), "[PresetManager] File not found: " + missing.getFullPathName().toStdString() + "\n");
    }

    EXPECT_EQ (store().getCurrentPresetName(), "Before");
    EXPECT_EQ (plainValues (*processor), before);
}

TEST_F (PresetStore, FileFromAnywhereBecomesTheCurrentPresetUnderItsBaseName)
{
    const auto outside = writeFile (presetsRoot().getSiblingFile ("outside").getChildFile ("Night Drive.json"),
                                    R"({"parameters": {"mix": 0.25}})");

    StandardErrorCapture log;
    ASSERT_TRUE (store().loadPresetFromFile (outside));
    EXPECT_EQ (log.text(), "[PresetManager] Preset loaded from file: " + outside.getFullPathName().toStdString() + "\n");
    EXPECT_EQ (store().getCurrentPresetName(), "Night Drive");
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 25.0f);
    EXPECT_FALSE (store().getPresetList().contains ("Night Drive"));
    EXPECT_EQ (store().getNextPresetName(), "70s Tape Wobble");

    outside.getParentDirectory().deleteRecursively();
}
