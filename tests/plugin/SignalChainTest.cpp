#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{
class FixedTempo final : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        return info;
    }

private:
    std::optional<double> bpm;
};

void expectSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance = 0.0f)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
}
} // namespace

TEST (SignalChain, DefaultsCollapseTheOutputToMonoFromTheFirstSample)
{
    auto processor = preparedProcessor (44100.0, 512);
    const auto input = noise (2, 8192);
    const auto output = render (*processor, input, 512);

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;

    // Before the wet signal arrives (50 ms less the wobble's swing) the output is the
    // half-gain dry signal, folded to (L + R) / 2.
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (output.getSample (0, i), 0.5f * 0.5f * (input.getSample (0, i) + input.getSample (1, i)), 1.0e-6f) << i;
}

TEST (SignalChain, TempoSyncFollowsThePlayHeadAndFallsBackTo120Bpm)
{
    struct Case { std::optional<double> hostTempo; bool hasPlayHead; float rate, equivalentRate; };
    const Case cases[] {
        { std::nullopt, false, 5.0f, 4.0f },  // no play head: 120 bpm
        { std::nullopt, true,  5.0f, 4.0f },  // a play head without tempo: 120 bpm
        { 60.0,         true,  8.0f, 4.0f },
        { 120.0,        true,  0.1f, 0.5f },
    };

    const auto input = noise (2, 24000);

    for (const auto& c : cases)
    {
        FixedTempo playHead (c.hostTempo);
        auto synced = preparedProcessor (48000.0, 480);
        if (c.hasPlayHead)
            synced->setPlayHead (&playHead);
        setPlain (synced->parameters, Parameters::id (Parameters::wobbleSync), 1.0f);
        setPlain (synced->parameters, Parameters::id (Parameters::wobbleRate), c.rate);
        setPlain (synced->parameters, Parameters::id (Parameters::wobbleDepth), 100.0f);

        auto free = preparedProcessor (48000.0, 480);
        setPlain (free->parameters, Parameters::id (Parameters::wobbleRate), c.equivalentRate);
        setPlain (free->parameters, Parameters::id (Parameters::wobbleDepth), 100.0f);

        SCOPED_TRACE (c.rate);
        // The free rate is the division's to within the parameter's rounding, a unit in the
        // last place: over half a second at full depth that moves the phase by a few steps of
        // its 24 bits, and the output by some hundred-thousandths (a wrong division would move
        // it by tenths).
        expectSameAudio (render (*synced, input, 480), render (*free, input, 480), 2.0e-4f);
    }
}

TEST (SignalChain, BlockSizeDoesNotChangeTheSound)
{
    const std::vector<std::pair<const char*, float>> settings {
        { Parameters::id (Parameters::unisonVoices), 4.0f }, { Parameters::id (Parameters::delay), 12.0f }, { Parameters::id (Parameters::feedback), 40.0f },
        { Parameters::id (Parameters::monoSafe), 0.0f }, { Parameters::id (Parameters::width), 140.0f }, { Parameters::id (Parameters::wobbleShape), 1.0f },
        { Parameters::id (Parameters::focusLow), 120.0f }, { Parameters::id (Parameters::focusHigh), 9000.0f }, { Parameters::id (Parameters::mix), 80.0f },
    };

    auto makeProcessor = [&] {
        auto processor = preparedProcessor (48000.0, 512);
        for (const auto& [id, value] : settings)
            setPlain (processor->parameters, id, value);
        return processor;
    };

    const auto input = noise (2, 48000);
    auto regular = makeProcessor();
    const auto expected = render (*regular, input, 512);

    auto irregular = makeProcessor();
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    juce::Random random (11);
    for (int start = 0; start < output.getNumSamples();)
    {
        const int length = std::min (1 + random.nextInt (512), output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        irregular->processBlock (block, midi);
        start += length;
    }

    expectSameAudio (output, expected, 1.0e-6f);
}

TEST (SignalChain, MixAndBlendJoinTheEngines)
{
    // Mix 100 % and blend 0.5: no dry signal, equal parts of both engines. With every
    // modulation off, both engines give the focus-filtered input 50 ms later.
    auto processor = preparedProcessor (48000.0, 480);
    for (auto [id, value] : { std::pair { Parameters::id (Parameters::mix), 100.0f }, { Parameters::id (Parameters::wobbleDepth), 0.0f },
                              { Parameters::id (Parameters::unisonDetune), 0.0f }, { Parameters::id (Parameters::unisonSpread), 0.0f },
                              { Parameters::id (Parameters::monoSafe), 0.0f } })
        setPlain (processor->parameters, id, value);

    juce::AudioBuffer<float> input (2, 14400);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 997.0f * (float) i / 48000.0f));
    const auto output = render (*processor, input, 480);

    // The focus band at its defaults passes a mid tone unchanged but for a small phase
    // shift, so compare energies over a window where the start-up glides are over.
    double expectedEnergy = 0.0, energy = 0.0;
    for (int i = 9600; i < 14400; ++i)
    {
        const float delayed = input.getSample (0, i - 2400);
        const float wet = 0.5f * delayed + 0.5f * std::tanh (0.70710678f * delayed);
        expectedEnergy += wet * wet;
        energy += output.getSample (0, i) * output.getSample (0, i);
    }
    EXPECT_NEAR (energy / expectedEnergy, 1.0, 0.02);
}
