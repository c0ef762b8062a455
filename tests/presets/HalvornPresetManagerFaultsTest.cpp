#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

#include <unistd.h>

using namespace test;

namespace
{
/** Every file under `folder` with its size and modification time, to see that nothing else
    was touched. */
std::map<juce::String, std::pair<juce::int64, juce::int64>> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, std::pair<juce::int64, juce::int64>> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        files[entry.getFile().getFullPathName()] = { entry.getFile().getSize(), entry.getFile().getLastModificationTime().toMilliseconds() };
    return files;
}

class PresetManagerUnderFaults : public ProcessorWithFreshPresetFolders
{
protected:
    void SetUp() override
    {
        ProcessorWithFreshPresetFolders::SetUp();
        setPlain (processor->parameters, Parameters::id (Parameters::mix), 33.0f);
        presetManager().setCurrentPresetName ("Before");
    }

    void expectNothingChanged (const std::map<juce::String, float>& valuesBefore)
    {
        EXPECT_EQ (plainValues (*processor), valuesBefore);
        EXPECT_EQ (presetManager().getCurrentPresetName(), "Before");
    }
};
} // namespace

TEST_F (PresetManagerUnderFaults, UnwritableUserFolderFailsCleanly)
{
    // A plain file where the folder should be: nothing can be written there, even as root.
    userFolder().replaceWithText ("not a folder");
    const auto before = plainValues (*processor);
    const auto files = snapshotOf (presetsRoot());

    const auto result = presetManager().savePreset ("Anything");
    EXPECT_FALSE (result.wasOk());
    EXPECT_EQ (result.getErrorMessage(), "a file is in the way of the folder " + userFolder().getFullPathName());
    expectNothingChanged (before);
    EXPECT_EQ (snapshotOf (presetsRoot()), files);
    EXPECT_EQ (presetManager().getPresetList().size(), 6);
}

TEST_F (PresetManagerUnderFaults, FolderNamedLikeAPresetIsNotAPreset)
{
    userFolder().getChildFile ("Shelf.json").createDirectory();
    const auto before = plainValues (*processor);

    EXPECT_FALSE (presetManager().getPresetList().contains ("Shelf"));
    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPreset ("Shelf"));
        EXPECT_EQ (log.text(), "[PresetManager] Preset not found: Shelf\n");
    }
    EXPECT_FALSE (presetManager().deletePreset ("Shelf"));
    EXPECT_FALSE (presetManager().savePreset ("Shelf"));
    EXPECT_FALSE (presetManager().loadPresetFromFile (userFolder().getChildFile ("Shelf.json")));
    expectNothingChanged (before);
    EXPECT_TRUE (userFolder().getChildFile ("Shelf.json").isDirectory());
}

TEST_F (PresetManagerUnderFaults, HugeBinaryAndBadlyEncodedFilesAreRejectedOrReadSafely)
{
    const auto before = plainValues (*processor);
    const auto elsewhere = presetsRoot().getSiblingFile ("elsewhere");
    elsewhere.createDirectory();

    // Far larger than any preset, though it starts like one.
    const auto huge = elsewhere.getChildFile ("huge.json");
    {
        juce::FileOutputStream out (huge);
        out << R"({"parameters": {"mix": 0.9}, "padding": ")";
        const std::string kilobyte (1024, 'x');
        for (int i = 0; i < 3 * 1024; ++i)
            out << kilobyte.c_str();
        out << "\"}";
    }

    // Random bytes.
    const auto binary = elsewhere.getChildFile ("noise.json");
    {
        juce::MemoryBlock bytes (4096);
        juce::Random random (2);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        binary.replaceWithData (bytes.getData(), bytes.getSize());
    }

    for (const auto& file : { huge, binary })
    {
        StandardErrorCapture log;
        EXPECT_FALSE (presetManager().loadPresetFromFile (file)) << file.getFileName();
        EXPECT_EQ (log.text(), "[PresetManager] Failed to parse preset file: " + file.getFullPathName().toStdString() + "\n");
        expectNothingChanged (before);
    }

    // Invalid UTF-8 inside an otherwise good preset: read as text (the broken bytes replaced),
    // its good values applied and every value kept in range.
    const auto badText = elsewhere.getChildFile ("Bad Text.json");
    const char bytes[] = "{\"parameters\": {\"mix\": 0.25, \"\xff\xfe\": 1, \"blend\": \"\xc3\x28\"}, \"plugin\": \"\xed\xa0\x80\"}";
    badText.replaceWithData (bytes, sizeof (bytes) - 1);
    EXPECT_TRUE (presetManager().loadPresetFromFile (badText));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 25.0f);
    for (auto* parameter : processor->getParameters())
    {
        EXPECT_GE (parameter->getValue(), 0.0f);
        EXPECT_LE (parameter->getValue(), 1.0f);
    }

    elsewhere.deleteRecursively();
}

TEST_F (PresetManagerUnderFaults, APresetNestedDeeplyIsRefusedWithoutExhaustingTheStack)
{
    // Each level of nesting was a level of the parser's recursion: a file of brackets well
    // under the size allowed took the host down. Refused as any malformed file is, in a process
    // of its own in case it is not.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto deep = presetsRoot().getSiblingFile ("deep.json");
    deep.replaceWithText (R"({"parameters": )" + juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000) + "}");

    EXPECT_EXIT ({
        alarm (60);
        std::_Exit (presetManager().loadPresetFromFile (deep) ? 1 : 0);
    }, ::testing::ExitedWithCode (0), "");

    deep.deleteFile();
}

TEST_F (PresetManagerUnderFaults, FileRemovedBetweenListingAndLoading)
{
    ASSERT_TRUE (presetManager().savePreset ("Fleeting"));
    presetManager().setCurrentPresetName ("Before");
    ASSERT_TRUE (presetManager().getPresetList().contains ("Fleeting"));
    const auto before = plainValues (*processor);

    userFolder().getChildFile ("Fleeting.json").deleteFile();

    StandardErrorCapture log;
    EXPECT_FALSE (presetManager().loadPreset ("Fleeting"));
    EXPECT_EQ (log.text(), "[PresetManager] Preset not found: Fleeting\n");
    expectNothingChanged (before);
}

TEST_F (PresetManagerUnderFaults, UnusualButLegalNamesWorkEndToEnd)
{
    for (const auto& name : { juce::String (juce::CharPointer_UTF8 ("\xc3\x89t\xc3\xa9 \xe2\x80\x93 Pad \xe2\x84\x96" "2")),
                                     juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e")),
                                     juce::String ("Quote 'this' & that's"), juce::String ("  spaced  "),
                                     juce::String (".hidden"), juce::String ("a.b.c"), juce::String ("~tilde"),
                                     juce::String ("...") })
    {
        SCOPED_TRACE (name);
        const auto files = snapshotOf (presetsRoot().getParentDirectory().getParentDirectory());

        ASSERT_TRUE (presetManager().savePreset (name));
        EXPECT_TRUE (presetManager().getPresetList().contains (name));
        setPlain (processor->parameters, Parameters::id (Parameters::mix), 90.0f);
        ASSERT_TRUE (presetManager().loadPreset (name));
        EXPECT_NEAR (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 33.0f, 0.05f);
        EXPECT_TRUE (presetManager().deletePreset (name));
        EXPECT_FALSE (presetManager().getPresetList().contains (name));

        // Only the user folder may have changed, and only by this preset, which is gone again.
        auto after = snapshotOf (presetsRoot().getParentDirectory().getParentDirectory());
        after.erase (userFolder().getFullPathName());
        auto expected = files;
        expected.erase (userFolder().getFullPathName());
        EXPECT_EQ (after.size(), expected.size());
        for (const auto& [path, details] : expected)
            EXPECT_TRUE (after.count (path) == 1) << path;
    }
}

TEST_F (PresetManagerUnderFaults, PresetsSavedUnderNamesNowRefusedStillLoad)
{
    // Names that no longer save (a colon, quotes) were legal file names before: such presets
    // keep their place in the list, load, rename and delete.
    const juce::File oldFile (userFolder().getFullPathName() + "/Verse: \"Big\".json");
    userFolder().createDirectory();
    oldFile.replaceWithText (R"({"parameters": {"mix": 0.75}})");

    EXPECT_TRUE (presetManager().getPresetList().contains ("Verse: \"Big\""));
    ASSERT_TRUE (presetManager().loadPreset ("Verse: \"Big\""));
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 75.0f);
    ASSERT_TRUE (presetManager().renamePreset ("Verse: \"Big\"", "Verse (big)"));
    EXPECT_TRUE (presetManager().deletePreset ("Verse (big)"));
}
