/*
 * Pins down the session block that hosts store: what the processor writes into it, and what it
 * accepts, corrects or refuses when one comes back. The tests either carry a block from one
 * processor to another or wrap hand-written XML with blockWithXml, pass it to restore, and then
 * look at the parameters, the preset name, the random seed or the next save. xmlText undoes the
 * wrapping so that a save can be parsed and inspected. Much rests on one property: saving,
 * restoring and saving again gives the same block, with the seed and preset name travelling in it
 * along with the parameters.
 */
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

#include <unistd.h>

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
    // writeInt stores the low byte first, so 0x21324356 goes out as 56 43 32 21, which reads
    // "VC2!".
    out.writeInt ((int) magic);
    // The length counts the UTF-8 bytes of the XML only, without the closing zero byte.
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
    // The text starts after the 8 header bytes, and 9 come off the size because the closing zero
    // byte goes too. The block must therefore hold at least 9 bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

class SessionState : public FreshPresetFolders {};
} // namespace

TEST_F (SessionState, BlockLayoutIsOneLineOfXmlBehindMagicAndLength)
{
    TovrelAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Asserted, because the reads below need the header and a size of 9 or less would leave no
    // XML.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlText (block);
    EXPECT_FALSE (xml.containsChar ('\n'));
    // The comparison stops at the opening quote of the seed, since that value differs from one
    // instance to the next.
    EXPECT_TRUE (xml.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters currentPreset="Default" randomSeed=")")) << xml;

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

    // 250 is above the range of mix and becomes 100, and 9 is above that of wobble_era and becomes
    // 2; 0.25 fits and is kept. feedback was 30, is missing from the block and falls back to 0.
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
    // The block names 3 of the 18 parameters and the other 15 are added; legacy_knob and Note are
    // the 2 on top.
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
    // Compares whole blocks byte for byte, so the order of children, the number format and the
    // seed all have to match.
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

    // And it plays what the restored one plays, to the last bit (a default such as 15 must not
    // sit at 15.00000095 until something snaps it).
    EXPECT_EQ (plainValues (restored), plainValues (fresh));

    TovrelAudioProcessor moved;
    // A normalised 0.37 is neither end of a switch such as mono_safe and can fall between the
    // steps of a stepped parameter. The save has to hold the values that a restore gives back, or
    // the second block would differ.
    for (auto* parameter : moved.getParameters())
        parameter->setValueNotifyingHost (0.37f);
    const auto movedBlock = saveState (moved);
    TovrelAudioProcessor movedCopy;
    restore (movedCopy, movedBlock);
    EXPECT_EQ (xmlText (saveState (movedCopy)), xmlText (movedBlock));
}

TEST_F (SessionState, TheRandomSeedTravelsWithTheSessionAndNotWithPresets)
{
    // The random wobble shape and the random voice rates, which draw from the seed.
    const auto makeRandom = [] (TovrelAudioProcessor& processor) {
        setPlain (processor.parameters, Parameters::id (Parameters::wobbleShape), 2.0f);
        setPlain (processor.parameters, Parameters::id (Parameters::unisonDist), 2.0f);
        setPlain (processor.parameters, Parameters::id (Parameters::blend), 0.5f);
        setPlain (processor.parameters, Parameters::id (Parameters::mix), 100.0f);
    };
    const auto input = noise (2, 24000);

    TovrelAudioProcessor original;
    makeRandom (original);
    // No processor here has rendered anything before its compared run, so the settings and the
    // seed in this block are what must make the random parts agree.
    const auto block = saveState (original);
    original.prepareToPlay (48000.0, 512);
    const auto heard = render (original, input, 512);

    // Restored into a new instance, before it is prepared or after (as hosts do either), the
    // session sounds the same to the sample.
    for (const bool preparedFirst : { false, true })
    {
        SCOPED_TRACE (preparedFirst ? "prepared, then restored" : "restored, then prepared");
        TovrelAudioProcessor reopened;
        EXPECT_NE (reopened.getRandomSeed(), original.getRandomSeed()); // each instance draws its own
        if (preparedFirst)
            reopened.prepareToPlay (48000.0, 512);
        // In the prepared-first round the seed and settings arrive after prepareToPlay, so they
        // must still reach a chain that is ready to run, with no glide from the old values left in
        // the first samples.
        restore (reopened, block);
        if (! preparedFirst)
            reopened.prepareToPlay (48000.0, 512);
        EXPECT_EQ (reopened.getRandomSeed(), original.getRandomSeed());
        EXPECT_EQ (largestDifference (render (reopened, input, 512), heard), 0.0f);
    }

    // A session saved before seeds were kept opens with the instance's own, which it then saves.
    auto withoutSeed = juce::parseXML (xmlText (block));
    withoutSeed->removeAttribute ("randomSeed");
    TovrelAudioProcessor older;
    const auto ownSeed = older.getRandomSeed();
    restore (older, blockWithXml (withoutSeed->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())));
    EXPECT_EQ (older.getRandomSeed(), ownSeed);
    // Shows that the block was really applied, so the seed was kept because none was given and not
    // because the restore was refused.
    EXPECT_FLOAT_EQ (plainValue (older.parameters, Parameters::id (Parameters::wobbleShape)), 2.0f);
    EXPECT_EQ (juce::parseXML (xmlText (saveState (older)))->getStringAttribute ("randomSeed"), juce::String (ownSeed));

    // Anything but a whole number that fits is no seed, and changes nothing.
    for (const auto* nonsense : { "", "abc", "12e3", "99999999999999999999", "-" })
    {
        // A new instance for each text, compared with the seed it drew itself. "12e3" must not
        // pass as 12, and the 20 digits of 99999999999999999999 exceed even an unsigned 64-bit
        // integer, which ends at 18446744073709551615.
        TovrelAudioProcessor processor;
        const auto seed = processor.getRandomSeed();
        restore (processor, blockWithXml (juce::String (R"(<Parameters randomSeed=")") + nonsense + R"("/>)"));
        EXPECT_EQ (processor.getRandomSeed(), seed) << nonsense;
    }

    // A preset holds the sound's settings, not an instance's seed.
    ASSERT_TRUE (original.presetManager.savePreset ("Seedless").wasOk());
    // The search ignores case and would also find the preset's own name, so "Seedless" must not be
    // written into the file either.
    EXPECT_FALSE (userFolder().getChildFile ("Seedless.json").loadFileAsString().containsIgnoreCase ("seed"));
}

TEST_F (SessionState, RepeatedAttributesReadAsTheFirstAndSaveAsRead)
{
    TovrelAudioProcessor processor;
    // The XML reader takes repeated attributes, so each pair here has a first one that must win:
    // "Thick Vocals" over "Other", delay over focus_low, 10 over 90.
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
    // Still 18: delay and mix each reuse the child from the block, and no second one is added.
    EXPECT_EQ (saved->getNumChildElements(), 18);

    TovrelAudioProcessor copy;
    restore (copy, block);
    EXPECT_EQ (saveState (copy), block);
}

TEST_F (SessionState, PresetNameRules)
{
    struct Case { const char* xml; const char* expectedName; };
    // An attribute that is present but empty is kept as an empty name; only a missing one gives
    // "Default". The name is taken even from a foreign root element, whose parameters are ignored.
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
    // mix was still 70 from the step before, so 10 shows that the upper-case tag was accepted.
    EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 10.0f);
}

TEST_F (SessionState, ExistingPresetAttributeIsReplacedInPlace)
{
    TovrelAudioProcessor processor;
    restore (processor, blockWithXml (R"(<Parameters a="1" currentPreset="Old" b="2"/>)"));
    processor.presetManager.setCurrentPresetName ("New");

    const auto saved = juce::parseXML (xmlText (saveState (processor)));
    // The three attributes of the block plus randomSeed, which the block lacked and which
    // therefore goes last. currentPreset keeps index 1 between a and b.
    ASSERT_EQ (saved->getNumAttributes(), 4);
    EXPECT_EQ (saved->getAttributeName (1), "currentPreset");
    EXPECT_EQ (saved->getAttributeValue (1), "New");
    EXPECT_EQ (saved->getAttributeName (3), "randomSeed");
}

TEST_F (SessionState, DeclaredLengthIsHonouredWithinTheData)
{
    const juce::String xml = R"(<Parameters currentPreset="Exact"><PARAM id="mix" value="12"/></Parameters>)";

    // Longer than the data: read to the end.
    TovrelAudioProcessor longer;
    // The header claims 100000 bytes, far more than follow, so the reader has to limit itself to
    // what is there.
    auto block = blockWithXml (xml, 100000);
    restore (longer, block);
    EXPECT_EQ (longer.presetManager.getCurrentPresetName(), "Exact");

    // Shorter than the data: trailing bytes are not read.
    TovrelAudioProcessor shorter;
    // The declared length covers just the good XML. If the extra "<garbage" were read too, the
    // text would no longer parse.
    restore (shorter, blockWithXml (xml + "<garbage", (int) xml.getNumBytesAsUTF8()));
    EXPECT_EQ (shorter.presetManager.getCurrentPresetName(), "Exact");
    EXPECT_FLOAT_EQ (plainValue (shorter.parameters, Parameters::id (Parameters::mix)), 12.0f);
}

TEST_F (SessionState, EveryChunkRestoresAtOnce)
{
    // Text after a processing instruction or a comment inside an element made the XML reader go
    // round for ever, and nesting or entities without end could exhaust the stack: a host
    // restoring such a chunk froze or died. Each is restored in a process of its own, which
    // fails here if it hangs for ten seconds.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // mix is the value expected afterwards: 10 where the block is applied, and the default of 50
    // where it is refused, as with the self-referring entity. The nested block names no mix, so
    // its row only shows that the restore ends.
    struct Case { const char* what; juce::String xml; float mix; };
    const Case cases[] {
        { "an instruction before text", R"(<Parameters><PARAM id="mix" value="10"><?pi?>text</PARAM></Parameters>)", 10.0f },
        { "space, an instruction, text", R"(<Parameters><PARAM id="mix" value="10"> <?x?> m</PARAM></Parameters>)", 10.0f },
        { "a comment, an instruction, text", R"(<Parameters><PARAM id="mix" value="10"><!-- c --><?b?>m</PARAM></Parameters>)", 10.0f },
        { "an attribute, an instruction, text", R"(<Parameters><e a="1"><?x y?>z</e><PARAM id="mix" value="10"/></Parameters>)", 10.0f },
        { "nested 9000 deep", "<Parameters>" + juce::String::repeatedString ("<e>", 9000) + juce::String::repeatedString ("</e>", 9000) + "</Parameters>", 50.0f },
        { "an entity of itself", R"(<!DOCTYPE p [<!ENTITY a "x&a;">]><Parameters currentPreset="&a;"><PARAM id="mix" value="10"/></Parameters>)", 50.0f },
    };

    for (const auto& c : cases)
    {
        // The statement runs in the child. alarm ends it by signal after 10 seconds, which is not
        // an exit with code 0, and _Exit reports the comparison at once without running
        // destructors or exit handlers.
        EXPECT_EXIT ({
            alarm (10);
            TovrelAudioProcessor processor;
            restore (processor, blockWithXml (c.xml));
            std::_Exit (juce::exactlyEqual (plainValue (processor.parameters, Parameters::id (Parameters::mix)), c.mix) ? 0 : 1);
        }, ::testing::ExitedWithCode (0), "") << c.what;
    }
}

TEST_F (SessionState, MalformedBlocksChangeNothing)
{
    const juce::String goodXml = R"(<Parameters currentPreset="Changed"><PARAM id="mix" value="1"/></Parameters>)";
    auto shortBlock = blockWithXml (goodXml);
    // Keeps the magic and the length but cuts off the XML and the closing zero byte.
    shortBlock.setSize (8);

    // Broken multi-byte sequences inside otherwise good XML.
    const char brokenText[] = "<Parameters currentPreset=\"Changed\"><PARAM id=\"mix\" v\xe2\xe2\xe2\xe2" "alue=\"1\"/></Parameters>";
    // The literal above is split because the a of "alue" is a hex digit and would be read as part
    // of the last \xe2 escape. Each e2 opens a three-byte UTF-8 sequence, and another e2 is not a
    // valid continuation.
    juce::MemoryOutputStream broken;
    broken.writeInt (0x21324356);
    broken.writeInt ((int) sizeof (brokenText) - 1);
    broken.write (brokenText, sizeof (brokenText) - 1);
    broken.writeByte (0);

    struct Case { const char* what; juce::MemoryBlock block; };
    // 20 bytes of the good XML end at "<Parameters currentP", inside the first tag.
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
        // 42 and "Unchanged" differ both from the block's values and from the defaults of 50 and
        // "Default", so neither an applied block nor a reset goes unnoticed.
        setPlain (processor.parameters, Parameters::id (Parameters::mix), 42.0f);
        processor.presetManager.setCurrentPresetName ("Unchanged");

        restore (processor, c.block);
        EXPECT_FLOAT_EQ (plainValue (processor.parameters, Parameters::id (Parameters::mix)), 42.0f) << c.what;
        EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Unchanged") << c.what;
    }
}
