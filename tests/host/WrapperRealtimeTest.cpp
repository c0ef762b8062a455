// The built plug-ins, inside their format wrappers, on a host's audio thread: blocks of every
// length a host may send, with automation between them, and nothing allocated or locked by
// the plug-in's library (JUCE's hosting code around it is the test's, and not counted).

#include "support/AudioThreadChecks.h"
#include "support/HostedPlugin.h"
#include "support/Signals.h"

#include <dlfcn.h>

namespace
{
using WrappedPlugin = test::HostedPluginTest;

/** An address inside the plug-in's loaded library: its entry point. */
const void* entryPointOf (const test::BuiltPlugin& plugin)
{
    const bool isVst3 = juce::String (plugin.format) == "VST3";
    const auto path = juce::File (plugin.bundle).findChildFiles (juce::File::findFiles, true, isVst3 ? "Tovrel.so" : "libTovrel.so").getFirst();

    auto* handle = dlopen (path.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_NOLOAD);
    const void* entry = handle != nullptr ? dlsym (handle, isVst3 ? "GetPluginFactory" : "lv2_descriptor") : nullptr;
    if (handle != nullptr)
        dlclose (handle);
    return entry;
}
} // namespace

TEST_P (WrappedPlugin, BlocksOfAnyLengthNeitherAllocateNorLock)
{
    constexpr int prepared = 512;
    auto instance = instantiate (48000.0, prepared);
    ASSERT_NE (instance, nullptr);

    SteadyTransport transport (48000.0, 120.0);
    test::onMessageThread ([&] { instance->setPlayHead (&transport); });

    const auto* entry = entryPointOf (GetParam());
    ASSERT_NE (entry, nullptr) << "the plug-in's library is not loaded";

    // Hosts that split their blocks at automation points send every length up to the one they
    // announced, shorter and longer by turns. (Longer than announced, JUCE's own hosting would
    // overrun its buffers: the chain's tests cover that.)
    std::vector<int> lengths { prepared, 1, prepared, 7, 300, 64, prepared, 2, 511, 130 };
    juce::Random random (21);
    for (int i = 0; i < 150; ++i)
        lengths.push_back (1 + random.nextInt (prepared));

    auto signal = test::noise (2, prepared, 0.5f, 5);
    juce::MidiBuffer midi;
    auto& parameters = instance->getParameters();
    const auto play = [&] (int length) {
        juce::AudioBuffer<float> buffer (signal.getArrayOfWritePointers(), 2, length);
        instance->processBlock (buffer, midi);
        transport.moveTo (transport.getSamplePosition() + length);
    };

    // A first block, with automation, sets up what a wrapper sets up once per audio thread
    // (the plug-in library's thread-local storage on this thread).
    parameters[0]->setValue (0.25f);
    play (prepared);

    test::AudioThreadChecks playing, automated;
    playing.onlyFromLibraryOf (entry);
    automated.onlyFromLibraryOf (entry);
    int changes = 0;

    for (size_t block = 0; block < lengths.size(); ++block)
    {
        // Every other block brings automation, as a host queues it for the next.
        auto& checks = block % 2 == 0 ? playing : automated;
        if (block % 2 == 1)
        {
            parameters[(int) (block / 2 % (size_t) Parameters::count)]->setValue (0.1f + 0.8f * random.nextFloat());
            ++changes;
        }

        checks.start();
        play (lengths[block]);
        checks.stop();
    }

    EXPECT_EQ (playing.allocations() + automated.allocations(), 0u) << playing.firstOffence() << automated.firstOffence();
    EXPECT_EQ (playing.locks(), 0u) << playing.firstOffence();

    // The one place left: JUCE tells a parameter's listeners of a host's change under the
    // locks of its two listener lists (the parameter's and the processor's), which only the
    // message thread takes otherwise, briefly, as an editor opens or closes. A change that
    // moves a choice to the index it had tells no one.
    EXPECT_LE (automated.locks(), 2u * (size_t) changes) << automated.firstOffence();

    test::onMessageThread ([&] { instance = nullptr; });
}

INSTANTIATE_TEST_SUITE_P (Formats, WrappedPlugin, test::everyBuiltPlugin(), test::formatName);
