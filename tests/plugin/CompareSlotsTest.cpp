/*
 * Drives the A and B comparison slots through a whole processor and checks what a switch carries
 * with it: parameter values, preset name and modified mark together. The tests change the active
 * slot, select the other and read the result back, from the processor or from a listener. The same
 * settings are then followed through saveState and setStateInformation, into a second processor
 * and from a state that knows no slots.
 */
#include "support/GestureCounter.h"
#include "support/PresetFolders.h"
#include "support/ProcessorHarness.h"

using namespace test;

namespace
{
using Slot = CompareSlots::Slot;

juce::MemoryBlock saveState (TovrelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

class Compare : public ProcessorWithFreshPresetFolders
{
protected:
    CompareSlots& slots() { return processor->compareSlots; }
    float mix() { return plainValue (processor->parameters, Parameters::id (Parameters::mix)); }
    void setMix (float value) { setPlain (processor->parameters, Parameters::id (Parameters::mix), value); }
};
} // namespace

TEST_F (Compare, SwitchingBringsInTheOtherSettingsWithTheirPresetAndMark)
{
    // A: a preset as loaded. B starts as the instance began, then goes its own way.
    ASSERT_TRUE (presetManager().loadPreset ("Supersaw Synth"));
    // Nothing has touched B yet, so it must show the starting state with mix at 50, and nothing of
    // A's preset, whose mix is 70.
    slots().select (Slot::b);
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Default");
    EXPECT_FALSE (presetManager().isModified());
    EXPECT_FLOAT_EQ (mix(), 50.0f);
    setMix (12.0f);
    EXPECT_TRUE (presetManager().isModified());

    slots().select (Slot::a);
    EXPECT_EQ (slots().getActive(), Slot::a);
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Supersaw Synth");
    EXPECT_FALSE (presetManager().isModified());
    EXPECT_FLOAT_EQ (mix(), 70.0f);

    slots().select (Slot::b);
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Default");
    EXPECT_TRUE (presetManager().isModified()) << "the mark follows the slot";
    EXPECT_FLOAT_EQ (mix(), 12.0f);

    // Choosing the active slot changes nothing; a copy makes both the same.
    slots().select (Slot::b);
    EXPECT_FLOAT_EQ (mix(), 12.0f);
    // B is active here, so the copy runs from B to A: A's mix of 70 gives way to B's 12, and its
    // preset name to Default.
    slots().copyActiveToOther();
    slots().select (Slot::a);
    EXPECT_FLOAT_EQ (mix(), 12.0f);
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Default");
}

TEST_F (Compare, ASwitchReachesTheHostAsOneGesturePerParameterThatMoves)
{
    test::GestureCounter host;
    // Listening starts before the two writes, so the totals cover them and the switch together.
    // The counter is a local that the processor outlives, hence removeListener before the test
    // ends.
    processor->addListener (&host);
    setMix (12.0f);
    setPlain (processor->parameters, Parameters::id (Parameters::unisonVoices), 4.0f);
    slots().select (Slot::b);
    processor->removeListener (&host);

    // Compared as whole maps, so an entry for a parameter that did not move fails just as a count
    // of 2 does. Voices go from index 4 back to 1, mix from 12 back to 50.
    const std::map<int, int> oneEach { { (int) Parameters::unisonVoices, 1 }, { (int) Parameters::mix, 1 } };
    EXPECT_EQ (host.begun, oneEach);
    EXPECT_EQ (host.ended, oneEach);
}

TEST_F (Compare, BothSlotsTravelWithTheSessionAndSaveAsRead)
{
    ASSERT_TRUE (presetManager().loadPreset ("Thick Vocals"));
    slots().select (Slot::b);
    ASSERT_TRUE (presetManager().loadPreset ("Cassette Lo-Fi"));
    setMix (20.0f);
    const auto block = saveState (*processor);

    TovrelAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (restored.compareSlots.getActive(), Slot::b);
    EXPECT_EQ (restored.presetManager.getCurrentPresetName(), "Cassette Lo-Fi");
    EXPECT_TRUE (restored.presetManager.isModified());
    EXPECT_FLOAT_EQ (plainValue (restored.parameters, Parameters::id (Parameters::mix)), 20.0f);
    // Compared while B is still active, because the select below changes what would be saved.
    EXPECT_EQ (saveState (restored), block) << "save, restore, save: the same block";

    restored.compareSlots.select (Slot::a);
    EXPECT_EQ (restored.presetManager.getCurrentPresetName(), "Thick Vocals");
    EXPECT_FALSE (restored.presetManager.isModified());
    EXPECT_FLOAT_EQ (plainValue (restored.parameters, Parameters::id (Parameters::mix)), 45.0f);
}

TEST_F (Compare, ASessionFromBeforeComparingOpensAsAWithBEqualToIt)
{
    // What an earlier version saved: the parameters and the preset, nothing of A or B.
    const juce::String xml = R"(<?xml version="1.0" encoding="UTF-8"?> <Parameters currentPreset="Mine">)"
                             R"(<PARAM id="mix" value="30"/></Parameters>)";
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), block);

    slots().select (Slot::b); // whatever this instance did before the restore
    processor->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (slots().getActive(), Slot::a);

    slots().select (Slot::b);
    EXPECT_FLOAT_EQ (mix(), 30.0f);
    EXPECT_EQ (presetManager().getCurrentPresetName(), "Mine");

    // A plain session still saves as one.
    slots().select (Slot::a);
    // The 8 steps over two four-byte integers ahead of the XML text, the layout copyXmlToBinary
    // writes.
    EXPECT_EQ (juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (saveState (*processor).getData()) + 8))
                   ->getChildByName ("COMPARE"), nullptr);
}
