#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

using namespace test;

namespace
{
juce::MemoryBlock saveState (TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A state block around `xml`, declaring `declaredLength` (by default the real length). */
juce::MemoryBlock blockWithXml (const juce::String& xml, std::optional<int> declaredLength = {}, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt (declaredLength.value_or ((int) xml.getNumBytesAsUTF8()));
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void restore (TovrelAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

juce::String xmlText (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

class SessionState : public FreshPresetFolders {};
} // namespace

TEST_F (SessionState, BlockLayoutIsOneLineOfXmlBehindMagicAndLength)
{
    TovrelAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlText (block);
    EXPECT_FALSE (xml.containsChar ('\n'));
    EXPECT_TRUE (xml.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters currentPreset="Default">)")) << xml;

    // A fresh tree lists its parameters in byte order of their IDs.
    const auto parsed = juce::parseXML (xml);
    juce::StringArray ids;
    for (auto* child : parsed->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        ids.add (child->getStringAttribute ("id"));
    }
    EXPECT_EQ (ids, juce::StringArray ({ "blend", "delay", "feedback", "focus_high", "focus_low", "mix", "mono_safe",
                                         "random_amt", "unison_detune", "unison_dist", "unison_spread", "unison_voices",
                                         "width", "wobble_depth", "wobble_era", "wobble_rate", "wobble_shape", "wobble_sync" }));
}

TEST_F (SessionState, RoundTripRestoresEveryParameterAndThePresetName)
{
    TovrelAudioProcessor original;
    setPlain (original.parameters, Parameters::id (Parameters::wobbleRate), 3.3f);
    setPlain (original.parameters, Parameters::id (Parameters::unisonVoices), 4.0f);
    setPlain (original.parameters, Parameters::id (Parameters::monoSafe), 0.0f);
    setPlain (original.parameters, Parameters::id (Parameters::focusHigh), 7000.0f);
    original.presetManager.setCurrentPresetName ("Thick Vocals");

    TovrelAudioProcessor copy;
    restore (copy, saveState (original));

    // What hosts see, exactly; the plain values to the last bit they carry meaning.
    for (int i = 0; i < original.getParameters().size(); ++i)
    {
        EXPECT_EQ (copy.getParameters()[i]->getValue(), original.getParameters()[i]->getValue()) << i;
        EXPECT_EQ (copy.getParameters()[i]->getCurrentValueAsText(), original.getParameters()[i]->getCurrentValueAsText()) << i;
    }
    EXPECT_EQ (copy.presetManager.getCurrentPresetName(), "Thick Vocals");

    TovrelAudioProcessor fresh, fromFresh;
    restore (fromFresh, saveState (fresh));
    EXPECT_EQ (fromFresh.presetManager.getCurrentPresetName(), "Default");
}

TEST_F (SessionState, RestoreMatchesByIdClampsAndKeepsUnknownChildren)
{
    TovrelAudioProcessor processor;
    setPlain (processor.parameters, Parameters::id (Parameters::feedback), 30.0f); // not in the block: back to default

    restore (processor, blockWithXml (R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters extra="kept">)"
                                      R"(<PARAM id="mix" value="250"/><PARAM id="wobble_era" value="9"/>)"
                                      R"(<PARAM id="legacy_knob" value="3"/><Note text="hello"/>)"
                                      R"(<PARAM id="blend" value="0.25"/></Parameters>)"));

    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 100.0f);
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::wobbleEra)), 2.0f);
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::blend)), 0.25f);
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::feedback)), 0.0f);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Default");

    const auto saved = juce::parseXML (xmlText (saveState (processor)));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("extra"), "kept");
    EXPECT_EQ (saved->getAttributeName (1), "currentPreset");
    EXPECT_NE (saved->getChildByAttribute ("id", "legacy_knob"), nullptr);
    EXPECT_NE (saved->getChildByName ("Note"), nullptr);
    EXPECT_EQ (saved->getChildElement (0)->getStringAttribute ("id"), "mix"); // the block's order is kept
    EXPECT_EQ (saved->getNumChildElements(), 18 + 2);
}

TEST_F (SessionState, SavesTheValuesThatPlayNotTheOnesThatWereRestored)
{
    TovrelAudioProcessor processor;
    restore (processor, blockWithXml (R"(<Parameters><PARAM id="unison_voices" value="20000"/><PARAM id="mix" value="-5"/></Parameters>)"));

    const auto saved = juce::parseXML (xmlText (saveState (processor)));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByAttribute ("id", "unison_voices")->getDoubleAttribute ("value"), 4.0);
    EXPECT_EQ (saved->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 0.0);

    // Parameters the block did not name are saved with their (default) values too.
    EXPECT_EQ (saved->getChildByAttribute ("id", "width")->getDoubleAttribute ("value", -1.0), 100.0);

    // And a saved block restores to exactly itself.
    TovrelAudioProcessor copy;
    const auto block = saveState (processor);
    restore (copy, block);
    EXPECT_EQ (saveState (copy), block);
}

TEST_F (SessionState, AFreshInstancesSessionSavesAsItRestores)
{
    // Hosts compare state blocks to see whether a session changed: the first save must
    // already be what a restore gives back, and so must a save after moving every parameter.
    TovrelAudioProcessor fresh;
    const auto first = saveState (fresh);
    TovrelAudioProcessor restored;
    restore (restored, first);
    EXPECT_EQ (xmlText (saveState (restored)), xmlText (first));

    TovrelAudioProcessor moved;
    for (auto* parameter : moved.getParameters())
        parameter->setValueNotifyingHost (0.37f);
    const auto movedBlock = saveState (moved);
    TovrelAudioProcessor movedCopy;
    restore (movedCopy, movedBlock);
    EXPECT_EQ (xmlText (saveState (movedCopy)), xmlText (movedBlock));
}

TEST_F (SessionState, RepeatedAttributesReadAsTheFirstAndSaveAsRead)
{
    TovrelAudioProcessor processor;
    restore (processor, blockWithXml (R"(<Parameters currentPreset="Thick Vocals" currentPreset="Other">)"
                                      R"(<PARAM id="delay" id="focus_low" value="20"/>)"
                                      R"(<PARAM id="mix" value="10" value="90"/></Parameters>)"));

    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::delay)), 20.0f);
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::focusLow)), 20.0f);
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 10.0f);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Thick Vocals");

    const auto block = saveState (processor);
    const auto saved = juce::parseXML (xmlText (block));
    ASSERT_NE (saved, nullptr);
    for (const auto& [id, value] : { std::pair { "delay", 20.0 }, { "mix", 10.0 } })
    {
        const auto* child = saved->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        EXPECT_EQ (child->getDoubleAttribute ("value"), value) << id;
    }
    EXPECT_EQ (saved->getNumChildElements(), 18);

    TovrelAudioProcessor copy;
    restore (copy, block);
    EXPECT_EQ (saveState (copy), block);
}

TEST_F (SessionState, PresetNameRules)
{
    struct Case { const char* xml; const char* expectedName; };
    const Case cases[] {
        { R"(<Parameters currentPreset="Night Drive"/>)", "Night Drive" },
        { R"(<Parameters currentPreset=""/>)", "" },
        { R"(<Parameters/>)", "Default" },
        { R"(<OtherPlugin currentPreset="Foreign"/>)", "Foreign" },
        { R"(<OtherPlugin/>)", "Default" },
    };

    for (const auto& c : cases)
    {
        TovrelAudioProcessor processor;
        processor.presetManager.setCurrentPresetName ("Before");
        restore (processor, blockWithXml (c.xml));
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), c.expectedName) << c.xml;
    }

    // A block from another product leaves the parameters alone.
    TovrelAudioProcessor processor;
    setPlain (processor.parameters, Parameters::id (Parameters::mix), 70.0f);
    restore (processor, blockWithXml (R"(<OtherPlugin><PARAM id="mix" value="10"/></OtherPlugin>)"));
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 70.0f);

    // The tag is matched without regard to case.
    restore (processor, blockWithXml (R"(<PARAMETERS><PARAM id="mix" value="10"/></PARAMETERS>)"));
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 10.0f);
}

TEST_F (SessionState, ExistingPresetAttributeIsReplacedInPlace)
{
    TovrelAudioProcessor processor;
    restore (processor, blockWithXml (R"(<Parameters a="1" currentPreset="Old" b="2"/>)"));
    processor.presetManager.setCurrentPresetName ("New");

    const auto saved = juce::parseXML (xmlText (saveState (processor)));
    ASSERT_EQ (saved->getNumAttributes(), 3);
    EXPECT_EQ (saved->getAttributeName (1), "currentPreset");
    EXPECT_EQ (saved->getAttributeValue (1), "New");
}

TEST_F (SessionState, DeclaredLengthIsHonouredWithinTheData)
{
    const juce::String xml = R"(<Parameters currentPreset="Exact"><PARAM id="mix" value="12"/></Parameters>)";

    // Longer than the data: read to the end.
    TovrelAudioProcessor longer;
    auto block = blockWithXml (xml, 100000);
    restore (longer, block);
    EXPECT_EQ (longer.presetManager.getCurrentPresetName(), "Exact");

    // Shorter than the data: trailing bytes are not read.
    TovrelAudioProcessor shorter;
    restore (shorter, blockWithXml (xml + "<garbage", (int) xml.getNumBytesAsUTF8()));
    EXPECT_EQ (shorter.presetManager.getCurrentPresetName(), "Exact");
    EXPECT_FLOAT_EQ (plainValue (shorter.parameters, Parameters::id (Parameters::mix)), 12.0f);
}

TEST_F (SessionState, MalformedBlocksChangeNothing)
{
    const juce::String goodXml = R"(<Parameters currentPreset="Changed"><PARAM id="mix" value="1"/></Parameters>)";
    auto shortBlock = blockWithXml (goodXml);
    shortBlock.setSize (8);

    // Broken multi-byte sequences inside otherwise good XML.
    const char brokenText[] = "<Parameters currentPreset=\"Changed\"><PARAM id=\"mix\" v\xe2\xe2\xe2\xe2" "alue=\"1\"/></Parameters>";
    juce::MemoryOutputStream broken;
    broken.writeInt (0x21324356);
    broken.writeInt ((int) sizeof (brokenText) - 1);
    broken.write (brokenText, sizeof (brokenText) - 1);
    broken.writeByte (0);

    struct Case { const char* what; juce::MemoryBlock block; };
    const Case cases[] {
        { "empty", juce::MemoryBlock() },
        { "shorter than a header", shortBlock },
        { "wrong magic", blockWithXml (goodXml, {}, 0x12345678) },
        { "zero length", blockWithXml (goodXml, 0) },
        { "negative length", blockWithXml (goodXml, -5) },
        { "not XML", blockWithXml ("this is not <xml") },
        { "cut mid-element", blockWithXml (goodXml, 20) },
        { "not UTF-8", broken.getMemoryBlock() },
    };

    for (const auto& c : cases)
    {
        TovrelAudioProcessor processor;
        setPlain (processor.parameters, Parameters::id (Parameters::mix), 42.0f);
        processor.presetManager.setCurrentPresetName ("Unchanged");

        restore (processor, c.block);
        EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 42.0f) << c.what;
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Unchanged") << c.what;
    }
}
