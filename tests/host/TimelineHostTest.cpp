// The built plug-ins under a playing host: a bounce made twice sounds the same, and so does a
// locate to the middle, because the modulation follows the host's timeline.

#include "support/HostedPlugin.h"
#include "support/Signals.h"

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// After 100 ms the lines hold only what was played from the start or the locate, and the
// modulation has settled on the timeline. The focus band from 500 Hz lets go of earlier audio
// but for rounding (at its lowest edge it would keep it at -80 dB).
constexpr int settled = 4410;
constexpr float lingering = 1.0e-5f;

struct Modulation
{
    const char* name;
    std::vector<std::pair<Parameters::Index, const char*>> settings;
};

const Modulation modulations[] {
    { "free wobble", { { Parameters::blend, "0" }, { Parameters::wobbleRate, "3.3" } } },
    { "synced wobble", { { Parameters::blend, "0" }, { Parameters::wobbleSync, "on" }, { Parameters::wobbleShape, "Triangle" } } },
    { "random shape", { { Parameters::blend, "0" }, { Parameters::wobbleShape, "Random" }, { Parameters::wobbleRate, "7" } } },
    { "unison, random rates", { { Parameters::blend, "1" }, { Parameters::unisonDist, "Random" }, { Parameters::unisonVoices, "7" } } },
};

class PlayedTwice : public test::HostedPluginTest
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> instanceWith (const Modulation& modulation)
    {
        auto instance = instantiate (sampleRate, blockSize);
        if (instance == nullptr)
            return instance;

        for (const auto& [parameter, text] : { std::pair { Parameters::mix, "100" }, { Parameters::monoSafe, "off" },
                                               { Parameters::wobbleDepth, "100" }, { Parameters::focusLow, "500" } })
            set (*instance, parameter, text);
        for (const auto& [parameter, text] : modulation.settings)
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
            transport.position = start + at;
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, at, length);
            instance.processBlock (block, midi);
        }

        return output;
    }

    test::PlayingTransport transport { sampleRate, 120.0 };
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
