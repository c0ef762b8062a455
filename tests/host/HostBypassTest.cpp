// The host's bypass, switched on and off under a sine through the built plug-ins: each switch
// fades, where a jump between the effect and the dry signal would click.

#include "support/HostedPlugin.h"
#include "support/Signals.h"

namespace
{
class HostBypass : public test::HostedPluginTest {};

/** The largest step from one sample to the next in `audio` between `from` and `to`. */
float largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
{
    float largest = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = from + 1; i < to; ++i)
            largest = std::max (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));
    return largest;
}
} // namespace

TEST_P (HostBypass, SwitchesWithoutAClick)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480, bypassAt = 24000, backAt = 57600, length = 96000;
    auto instance = instantiate (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    set (*instance, Parameters::mix, "70");
    set (*instance, Parameters::monoSafe, "off");
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    juce::AudioBuffer<float> output (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            output.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / (float) sampleRate));
    const auto sine = output;

    juce::MidiBuffer midi;
    for (int at = 0; at < length; at += blockSize)
    {
        if (at == bypassAt || at == backAt)
            test::onMessageThread ([&] { bypass->setValueNotifyingHost (at == bypassAt ? 1.0f : 0.0f); });
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, at, blockSize);
        instance->processBlock (block, midi);
    }

    // Against the steady stretches on either side: the effect alone, and the dry sine.
    const float steady = std::max (largestStep (output, 4800, bypassAt - blockSize), largestStep (sine, 0, length));
    EXPECT_LE (largestStep (output, bypassAt - blockSize, bypassAt + 4800), 2.0f * steady) << "switching the bypass on";
    EXPECT_LE (largestStep (output, backAt - blockSize, backAt + 4800), 2.0f * steady) << "switching it off";

    // In between, the input as it came.
    float bypassedDifference = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = bypassAt + 4800; i < backAt; ++i)
            bypassedDifference = std::max (bypassedDifference, std::abs (output.getSample (ch, i) - sine.getSample (ch, i)));
    EXPECT_EQ (bypassedDifference, 0.0f);

    test::onMessageThread ([&] { instance = nullptr; });
}

INSTANTIATE_TEST_SUITE_P (Formats, HostBypass, test::everyBuiltPlugin(), test::formatName);
