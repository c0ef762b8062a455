// Loads the built VST3 and LV2 plug-ins through JUCE's own plug-in hosting, as a DAW would,
// and checks from the host's side what a user's session depends on.

#include "parameters/ParameterText.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/HostedPlugin.h"
#include "support/Signals.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
class HostedPlugin : public test::HostedPluginTest
{
protected:
    /** A new instance given the session `from` saves now, as a host reopening it, that has
        played a few blocks since. */
    std::unique_ptr<juce::AudioPluginInstance> reopened (juce::AudioPluginInstance& from);
};

/** Where a format wrapper keeps our own state block inside the host's state: both the VST3
    and the LV2 wrapper store it with JUCE's base64 ("<size>.<text>"), the VST3 one followed by
    some private data of its own. */
struct EmbeddedState
{
    int start = -1, end = -1;   // of the base64 text in the host's state
    juce::MemoryBlock decoded;  // our block, then whatever the wrapper appended

    static EmbeddedState find (const juce::String& hostText)
    {
        auto isTokenCharacter = [] (juce::juce_wchar c) {
            return juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '.';
        };

        for (int i = 0; i < hostText.length();)
        {
            int j = i;
            while (j < hostText.length() && isTokenCharacter (hostText[j]))
                ++j;

            const auto token = hostText.substring (i, j);
            EmbeddedState state { i, j, {} };

            if (token.containsChar ('.') && token.upToFirstOccurrenceOf (".", false, false).containsOnly ("0123456789")
                && state.decoded.fromBase64Encoding (token) && state.decoded.getSize() > 9
                && std::memcmp (state.decoded.getData(), "VC2!", 4) == 0)
                return state;

            i = std::max (j, i + 1);
        }

        return {};
    }

    /** Our XML, from the block at the start of `decoded`. */
    juce::String xml() const
    {
        const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (decoded.getData()) + 4);
        return juce::String::fromUTF8 (static_cast<const char*> (decoded.getData()) + 8, (int) length);
    }

    /** The host's state with our XML replaced by `newXml`, the wrapper's own data kept. */
    juce::String withXml (const juce::String& hostText, const juce::String& newXml) const
    {
        const auto oldLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (decoded.getData()) + 4);

        juce::MemoryOutputStream block;
        block.writeInt (0x21324356);
        block.writeInt ((int) newXml.getNumBytesAsUTF8());
        block.write (newXml.toRawUTF8(), newXml.getNumBytesAsUTF8());
        block.writeByte (0);
        block.write (static_cast<const char*> (decoded.getData()) + 9 + oldLength, decoded.getSize() - 9 - oldLength);

        return hostText.substring (0, start) + block.getMemoryBlock().toBase64Encoding() + hostText.substring (end);
    }
};

/** A host state block as text. JUCE's VST3 host wraps its XML in a binary header. */
struct HostState
{
    bool binaryXml = false;
    juce::String text;

    static HostState of (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        const auto* bytes = static_cast<const char*> (block.getData());

        if (block.getSize() > 9 && std::memcmp (bytes, "VC2!", 4) == 0)
            return { true, juce::String::fromUTF8 (bytes + 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4)) };

        return { false, block.toString() };
    }

    juce::MemoryBlock toBlock() const
    {
        juce::MemoryOutputStream out;
        if (binaryXml)
        {
            out.writeInt (0x21324356);
            out.writeInt ((int) text.getNumBytesAsUTF8());
        }
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (binaryXml)
            out.writeByte (0);
        return out.getMemoryBlock();
    }
};

/** Runs a few blocks of silence, as a host keeps doing while the user works. */
void runBlocks (juce::AudioPluginInstance& instance, int count = 4)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::reopened (juce::AudioPluginInstance& from)
{
    const auto session = test::onMessageThread ([&] {
        juce::MemoryBlock block;
        from.getStateInformation (block);
        return block;
    });

    auto instance = instantiate();
    if (instance != nullptr)
    {
        test::onMessageThread ([&] { instance->setStateInformation (session.getData(), (int) session.getSize()); });
        runBlocks (*instance);
    }
    return instance;
}

TEST_P (HostedPlugin, ShowsItsEighteenParametersWithTheirDefaults)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    test::onMessageThread ([&] {
        EXPECT_EQ (instance->getName(), "Tovrel");
        EXPECT_FALSE (instance->acceptsMidi());
        EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

        // Ours, plus the one switch each format wrapper adds for hosts to bypass with.
        const bool isLV2 = juce::String (GetParam().format) == "LV2";
        EXPECT_EQ (instance->getParameters().size(), (int) Parameters::count + 1);

        for (size_t index = 0; index < Parameters::count; ++index)
        {
            const auto& expected = Parameters::all[index];
            auto* parameter = parameterNamed (*instance, expected.name);
            ASSERT_NE (parameter, nullptr) << expected.name;
            EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-5f) << expected.name;
            EXPECT_TRUE (parameter->isAutomatable()) << expected.name;

            // VST3 hosts show the plug-in's own value texts; LV2 hosts format numbers
            // themselves but key each control on the parameter's ID.
            if (isLV2)
                EXPECT_EQ (parameter->getParameterID().fromLastOccurrenceOf (":", false, false), expected.id) << expected.name;
            else
                EXPECT_EQ (parameter->getCurrentValueAsText(), ParameterText::toText ((Parameters::Index) index, expected.defaultValue))
                    << expected.name;
        }
    });
}

TEST_P (HostedPlugin, ProcessesAudio)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    double energyIn = 0.0, energyOut = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        energyIn += buffer.getRMSLevel (0, 0, 512);
        instance->processBlock (buffer, midi);
        energyOut += buffer.getRMSLevel (0, 0, 512);

        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));

        // Mono safety is on by default: both channels carry the same signal.
        EXPECT_EQ (buffer.getSample (0, 100), buffer.getSample (1, 100));
    }

    EXPECT_GT (energyOut, 0.2 * energyIn);
    test::onMessageThread ([&] { instance->releaseResources(); });
}

TEST_P (HostedPlugin, AMonoTrackComesOutWidenedInStereo)
{
    // A host puts the plug-in on a mono track with a stereo output by asking for that layout.
    // An LV2's ports are fixed by its manifest (stereo in and out), so only the VST3 is asked.
    if (juce::String (GetParam().format) == "LV2")
        GTEST_SKIP() << "an LV2 plug-in's channels are fixed by its manifest";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);
    set (*instance, Parameters::monoSafe, "off");
    set (*instance, Parameters::mix, "100%");

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    test::onMessageThread ([&] {
        instance->releaseResources();
        ASSERT_TRUE (instance->setBusesLayout (monoToStereo));
        instance->prepareToPlay (48000.0, 512);
    });
    ASSERT_EQ (instance->getTotalNumInputChannels(), 1);
    ASSERT_EQ (instance->getTotalNumOutputChannels(), 2);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);
    double difference = 0.0, level = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        instance->processBlock (buffer, midi);

        for (int i = 0; i < 512; ++i)
        {
            difference += std::abs (buffer.getSample (0, i) - buffer.getSample (1, i));
            level += std::abs (buffer.getSample (1, i));
        }
    }

    // The right channel carries the track too, and differs from the left: widened, not copied.
    EXPECT_GT (level, 0.05 * 40 * 512);
    EXPECT_GT (difference, 0.1 * level);
    test::onMessageThread ([&] { instance->releaseResources(); });
}

TEST_P (HostedPlugin, StateTravelsThroughTheHost)
{
    auto first = instantiate();
    ASSERT_NE (first, nullptr);


    test::onMessageThread ([&] {
        parameterNamed (*first, "Mix")->setValueNotifyingHost (0.3f);
        parameterNamed (*first, "Unison Voices")->setValueNotifyingHost (1.0f);
        parameterNamed (*first, "Focus High")->setValueNotifyingHost (0.25f);
    });
    runBlocks (*first);

    test::onMessageThread ([&] {
        // The host can't pick one of the plug-in's presets; the editor does that. Put a
        // loaded preset's name into the plug-in the way a restored session would.
        auto state = HostState::of (*first);
        const auto embedded = EmbeddedState::find (state.text);
        ASSERT_GE (embedded.start, 0) << state.text;
        EXPECT_TRUE (embedded.xml().contains ("currentPreset=\"Default\""));
        state.text = embedded.withXml (state.text, embedded.xml().replace ("currentPreset=\"Default\"", "currentPreset=\"Thick Vocals\""));
        const auto withPreset = state.toBlock();
        first->setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    });
    runBlocks (*first);

    auto second = reopened (*first);
    ASSERT_NE (second, nullptr);

    test::onMessageThread ([&] {
        for (const auto& expected : Parameters::all)
            EXPECT_NEAR (parameterNamed (*second, expected.name)->getValue(), parameterNamed (*first, expected.name)->getValue(), 1.0e-5f)
                << expected.name;

        EXPECT_EQ (parameterNamed (*second, "Unison Voices")->getCurrentValueAsText(), "7");
        EXPECT_EQ (parameterNamed (*second, "Mix")->getCurrentValueAsText().getFloatValue(), 30.0f);

        const auto restored = EmbeddedState::find (HostState::of (*second).text);
        ASSERT_GE (restored.start, 0);
        EXPECT_TRUE (restored.xml().contains ("currentPreset=\"Thick Vocals\"")) << restored.xml();
    });
}

TEST_P (HostedPlugin, AReopenedSessionMovesAsItDidWithItsRandomShapeAndRates)
{
    // The random wobble shape and random voice rates draw from the instance's seed, which the
    // session carries: restored into a new instance, it plays the same to the sample.
    const auto input = test::noise (2, 96000, 0.5f, 3);
    const auto play = [&] (juce::AudioPluginInstance& instance) {
        SteadyTransport transport (48000.0, 120.0);
        test::onMessageThread ([&] { instance.setPlayHead (&transport); });
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int at = 0; at < output.getNumSamples(); at += 512)
        {
            transport.moveTo (at);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, at, std::min (512, output.getNumSamples() - at));
            instance.processBlock (block, midi);
        }
        test::onMessageThread ([&] { instance.setPlayHead (nullptr); });
        return output;
    };

    auto original = instantiate();
    ASSERT_NE (original, nullptr);
    for (const auto& [parameter, text] : std::vector<std::pair<Parameters::Index, const char*>> {
             { Parameters::blend, "0.5" }, { Parameters::wobbleShape, "Random" }, { Parameters::wobbleDepth, "100" },
             { Parameters::unisonDist, "Random" }, { Parameters::unisonVoices, "7" }, { Parameters::unisonDetune, "50" },
             { Parameters::mix, "100" }, { Parameters::monoSafe, "off" } })
        set (*original, parameter, text);
    const auto heard = play (*original); // the host hands the settings over with the first block
    const auto session = test::onMessageThread ([&] {
        juce::MemoryBlock block;
        original->getStateInformation (block);
        return block;
    });

    auto reopened = instantiate();
    ASSERT_NE (reopened, nullptr);
    test::onMessageThread ([&] { reopened->setStateInformation (session.getData(), (int) session.getSize()); });
    EXPECT_EQ (test::largestDifference (play (*reopened), heard), 0.0f);

    test::onMessageThread ([&] { original = nullptr; reopened = nullptr; });
}

TEST_P (HostedPlugin, ARestoredSessionLeavesEveryKindOfParameterExactlyAtItsRestoredValue)
{
    // A host may leave a switch between its two values (0.35 reads as off) or move a knob
    // off its steps. After a restore it must read back exactly what the session holds, even
    // where its own last value meant the same setting.
    struct Case { const char* name; float saved, movedTo, restored; };
    const Case cases[] {
        { "Mono Safe", 0.35f, 0.49f, 0.0f },
        { "Wobble Sync", 0.8f, 0.6f, 1.0f },
        { "Unison Voices", 0.3f, 0.2f, 0.25f },  // the second of five choices
        { "Wobble Era", 0.6f, 0.7f, 0.5f },
        { "Mix", 0.30004f, 0.30002f, 0.3f },     // both snap to 30.0 %
    };

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    const auto setAll = [&] (float Case::*value) {
        test::onMessageThread ([&] {
            for (const auto& c : cases)
                parameterNamed (*instance, c.name)->setValueNotifyingHost (c.*value);
        });
        runBlocks (*instance);
    };

    setAll (&Case::saved);
    const auto session = test::onMessageThread ([&] {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    });

    setAll (&Case::movedTo);
    test::onMessageThread ([&] { instance->setStateInformation (session.getData(), (int) session.getSize()); });
    runBlocks (*instance);

    test::onMessageThread ([&] {
        for (const auto& c : cases)
            EXPECT_NEAR (parameterNamed (*instance, c.name)->getValue(), c.restored, 1.0e-6f) << c.name;
    });
}

// Opens the plug-in's editor and keeps it open until the process is ended from outside; the
// web-view process check drives it (and skips it otherwise).
TEST_P (HostedPlugin, AnLV2HostListsTheFactoryPresetsAndLoadsThemAsThePresetBarWould)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    // The VST3 keeps its single unnamed program, so sessions keep their parameter list.
    if (juce::String (GetParam().format) == "VST3")
    {
        test::onMessageThread ([&] {
            EXPECT_LE (instance->getNumPrograms(), 1);
            for (int program = 0; program < instance->getNumPrograms(); ++program)
                EXPECT_EQ (instance->getProgramName (program), "");
            instance = nullptr;
        });
        return;
    }

    // Hosts list the bundle's presets in an order of their own: match them by name.
    const auto listed = test::onMessageThread ([&] {
        juce::StringArray names;
        for (int program = 0; program < instance->getNumPrograms(); ++program)
            names.add (instance->getProgramName (program));
        return names;
    });
    juce::StringArray factory;
    for (const auto* name : FactoryPresets::names)
        factory.add (name);
    auto sortedListed = listed;
    sortedListed.sort (false);
    factory.sort (false);
    EXPECT_EQ (sortedListed, factory);

    for (int program = 0; program < listed.size(); ++program)
    {
        SCOPED_TRACE (listed[program]);

        // Start elsewhere, so a preset that did not load shows.
        test::onMessageThread ([&] {
            for (auto* parameter : instance->getParameters())
                parameter->setValueNotifyingHost (0.37f);
        });
        runBlocks (*instance);
        test::onMessageThread ([&] { instance->setCurrentProgram (program); });
        runBlocks (*instance);

        test::onMessageThread ([&] {
            TovrelAudioProcessor reference;
            ASSERT_TRUE (reference.presetManager.loadPreset (listed[program]));

            // By value text: an LV2 host maps a skewed range onto its own control scale, and
            // writes numbers with its own count of decimals.
            for (const auto& expected : Parameters::all)
            {
                auto* hosted = parameterNamed (*instance, expected.name);
                ASSERT_NE (hosted, nullptr) << expected.name;
                const auto text = hosted->getCurrentValueAsText();
                const float plain = reference.parameters.getRawParameterValue (expected.id)->load();

                if (expected.kind == Parameters::Kind::continuous)
                    EXPECT_FLOAT_EQ (text.getFloatValue(), plain) << expected.name;
                else
                    EXPECT_EQ (text, reference.parameters.getParameter (expected.id)->getCurrentValueAsText()) << expected.name;
            }
        });
    }

    test::onMessageThread ([&] { instance = nullptr; });
}

TEST_P (HostedPlugin, BothCompareSlotsTravelWithTheSessionAndAnEarlierSessionOpensAsA)
{
    // The host cannot switch slots; the editor does that. Put a session in which B is in use
    // and A waits (its preset, its Mix) into one instance, as a restored session would, and
    // have the host carry it to another.
    auto first = instantiate();
    ASSERT_NE (first, nullptr);
    runBlocks (*first);

    const juce::String slotA = R"(<COMPARE active="B" preset="Thick Vocals" presetModified="1">)"
                               R"(<PARAM id="mix" value="20.0"/><PARAM id="unison_voices" value="4.0"/></COMPARE>)";

    const auto withSlots = test::onMessageThread ([&] {
        auto state = HostState::of (*first);
        const auto embedded = EmbeddedState::find (state.text);
        EXPECT_GE (embedded.start, 0) << state.text;
        EXPECT_FALSE (embedded.xml().contains ("<COMPARE")) << "a fresh instance saves a plain session";
        state.text = embedded.withXml (state.text, embedded.xml().replace ("</Parameters>", slotA + "</Parameters>"));
        return state.toBlock();
    });

    test::onMessageThread ([&] { first->setStateInformation (withSlots.getData(), (int) withSlots.getSize()); });
    runBlocks (*first);

    auto second = reopened (*first);
    ASSERT_NE (second, nullptr);

    test::onMessageThread ([&] {
        const auto restored = EmbeddedState::find (HostState::of (*second).text);
        ASSERT_GE (restored.start, 0);
        const auto xml = juce::parseXML (restored.xml());
        ASSERT_NE (xml, nullptr);
        const auto* compare = xml->getChildByName ("COMPARE");
        ASSERT_NE (compare, nullptr) << restored.xml();
        EXPECT_EQ (compare->getStringAttribute ("active"), "B");
        EXPECT_EQ (compare->getStringAttribute ("preset"), "Thick Vocals");
        EXPECT_TRUE (compare->getBoolAttribute ("presetModified"));
        EXPECT_EQ (compare->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 20.0);
        EXPECT_EQ (compare->getChildByAttribute ("id", "unison_voices")->getDoubleAttribute ("value"), 4.0);
        // Every parameter has its value in the waiting slot, the ones the session left out
        // at their defaults.
        EXPECT_EQ (compare->getNumChildElements(), (int) Parameters::count);
        EXPECT_EQ (compare->getChildByAttribute ("id", "width")->getDoubleAttribute ("value"), 100.0);
    });

    // A session saved before A and B existed opens as A, with B equal to it: it saves plain.
    const auto earlier = test::onMessageThread ([&] {
        auto state = HostState::of (*second);
        const auto embedded = EmbeddedState::find (state.text);
        auto xml = juce::parseXML (embedded.xml());
        xml->deleteAllChildElementsWithTagName ("COMPARE");
        state.text = embedded.withXml (state.text, xml->toString (juce::XmlElement::TextFormat().singleLine()));
        return state.toBlock();
    });

    auto third = instantiate();
    ASSERT_NE (third, nullptr);
    test::onMessageThread ([&] {
        third->setStateInformation (earlier.getData(), (int) earlier.getSize());
        EXPECT_FALSE (EmbeddedState::find (HostState::of (*third).text).xml().contains ("<COMPARE"));
        third = nullptr;
        first = nullptr;
        second = nullptr;
    });
}

// The web view's JavaScriptCore starts threads of its own as it loads. When the plug-in's last
// instance goes and its JUCE shuts down, the library must stay: unloaded, its threads run code
// that is gone the next time they wake, and the host dies of it at some later moment.
TEST_P (HostedPlugin, ClosingItsLastInstanceLeavesTheWebViewsThreadsTheirCode)
{
    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    test::onMessageThread ([&] {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor = nullptr;
        instance = nullptr;
    });

    auto* javaScriptCore = dlopen ("libjavascriptcoregtk-4.1.so.0", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (javaScriptCore, nullptr) << "JavaScriptCore was unloaded under its own threads";
    if (javaScriptCore != nullptr)
        dlclose (javaScriptCore);
}

TEST_P (HostedPlugin, HoldsItsEditorOpen)
{
    if (juce::SystemStats::getEnvironmentVariable ("TOVREL_HOLD_EDITOR_OPEN", {}).isEmpty())
        GTEST_SKIP() << "only run by the web-view process check";

    auto instance = instantiate();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    test::onMessageThread ([&] {
        editor.reset (instance->createEditorIfNeeded());
        editor->setVisible (true);
        editor->addToDesktop (0);
    });

    std::this_thread::sleep_for (std::chrono::minutes (5));
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, test::everyBuiltPlugin(), test::formatName);
