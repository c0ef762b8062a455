// The built plug-ins under a playing host: a bounce made twice sounds the same, and so does a
// locate to the middle, because the modulation follows the host's timeline.

#include "support/HostedPlugin.h"
#include "support/Signals.h"
#include "support/TimelineCases.h"

using namespace test::timeline;

namespace
{
class PlayedTwice : public test::HostedPluginTest
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> instanceWith (const Modulation& modulation)
    {
        auto instance = instantiate (sampleRate, blockSize);
        if (instance == nullptr)
            return instance;

        for (const auto* settings : { &wetAndDeep, &modulation.settings })
            for (const auto& [parameter, text] : *settings)
                set (*instance, parameter, text);

        test::onMessageThread ([&] { instance->setPlayHead (&transport); });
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
    const auto input = test::noise (2, (int) (3 * sampleRate), 0.5f, 4);

    for (const auto& modulation : modulations)
    {
        SCOPED_TRACE (modulation.name);
        auto instance = instanceWith (modulation);
        ASSERT_NE (instance, nullptr);

        const auto first = play (*instance, input, 0);
        const auto second = play (*instance, input, 0);

        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < input.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (first.getSample (ch, i) - second.getSample (ch, i)));
        EXPECT_LE (largest, lingering);

        // Played through to the middle, then located back there: the same from 100 ms on.
        const int middle = (int) (1.7 * sampleRate);
        juce::AudioBuffer<float> secondHalf (2, input.getNumSamples() - middle);
        for (int ch = 0; ch < 2; ++ch)
            secondHalf.copyFrom (ch, 0, input, ch, middle, secondHalf.getNumSamples());
        const auto fromTheMiddle = play (*instance, secondHalf, middle);

        largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < secondHalf.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (fromTheMiddle.getSample (ch, i) - first.getSample (ch, middle + i)));
        EXPECT_LE (largest, lingering);

        test::onMessageThread ([&] { instance = nullptr; });
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, PlayedTwice, test::everyBuiltPlugin(), test::formatName);
