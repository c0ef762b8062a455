// The built plug-ins under a playing host: a bounce made twice sounds the same, and so does a
// locate to the middle, because the modulation follows the host's timeline.

#include "support/HostedPlugin.h"
#include "support/Signals.h"
#include "support/TimelineCases.h"

using namespace test;
using namespace test::timeline;

namespace
{
class PlayedTwice : public HostedPluginTest
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> instanceWith (const Modulation& modulation)
    {
        auto instance = instantiate (sampleRate, blockSize);
        if (instance == nullptr)
            return instance;

        for (const auto& [parameter, text] : modulation.settings)
            set (*instance, parameter, text);

        onMessageThread ([&] { instance->setPlayHead (&transport); });
        return instance;
    }

    /** Plays `input` from `start` on the host's timeline. */
    juce::AudioBuffer<float> play (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, juce::int64 start)
    {
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;

        for (int at = 0; at < output.getNumSamples(); at += blockSize)
        {
            const int length = std::min (blockSize, output.getNumSamples() - at);
            transport.moveTo (start + at);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, at, length);
            instance.processBlock (block, midi);
        }

        return output;
    }

    SteadyTransport transport { sampleRate, 120.0 };
};
} // namespace

TEST_P (PlayedTwice, AFileBouncedTwiceFromTheStartSoundsTheSame)
{
    for (const auto& setting : everySetting())
    {
        SCOPED_TRACE (setting.name);
        const int flushed = flushedAfter (setting);
        const int middle = (int) (1.7 * sampleRate);
        const auto input = noise (2, middle + flushed + (int) sampleRate, 0.5f, 4);
        auto instance = instanceWith (setting);
        ASSERT_NE (instance, nullptr);

        const auto first = play (*instance, input, 0);
        const auto second = play (*instance, input, 0);
        EXPECT_LE (largestDifference (first, second, flushed), lingering);

        // Played through to the middle, then located back there: the same once flushed.
        const auto fromTheMiddle = play (*instance, partFrom (input, middle), middle);
        EXPECT_LE (largestDifference (fromTheMiddle, partFrom (first, middle), flushed), lingering);

        onMessageThread ([&] { instance = nullptr; });
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PlayedTwice, test::everyBuiltPlugin(), test::formatName);
