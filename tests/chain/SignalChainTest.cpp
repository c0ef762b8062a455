#include "support/ChainHarness.h"

#include <gtest/gtest.h>

using namespace test;
namespace param = Parameters;

namespace
{
void expectSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance = 0.0f, int from = 0)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), tolerance) << "channel " << ch << " sample " << i;
}

// Mono safety off and width 100 % so that, once the start-up width glide is over, the width
// stages leave the mixed signal alone.
const std::initializer_list<std::pair<Parameters::Index, float>> openStereoImage { { param::monoSafe, 0.0f }, { param::width, 100.0f } };

ParameterSnapshot openImageWith (std::initializer_list<std::pair<Parameters::Index, float>> changes)
{
    auto snapshot = settings (openStereoImage);
    for (const auto& [parameter, value] : changes)
        snapshot.set (parameter, value);
    return snapshot;
}
} // namespace

TEST (SignalChain, DefaultsCollapseTheOutputToMonoFromTheFirstSample)
{
    auto chain = preparedChain (44100.0, 512);
    const auto input = noise (2, 8192);
    const auto output = render (*chain, input, 512, ParameterSnapshot::defaults());

    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;

    // Before the wet signal arrives (50 ms less the wobble's swing) the output is the
    // half-gain dry signal, folded to (L + R) / 2.
    for (int i = 0; i < 2000; ++i)
        ASSERT_NEAR (output.getSample (0, i), 0.5f * 0.5f * (input.getSample (0, i) + input.getSample (1, i)), 1.0e-6f) << i;
}

TEST (SignalChain, TempoSyncLocksToTheTimelinesTempoOrTo120Bpm)
{
    struct Case { std::optional<double> bpm; float rate, equivalentRate; };
    const Case cases[] {
        { std::nullopt, 5.0f, 4.0f }, // no tempo: 120 bpm, 5 Hz is nearer 4 than 6.006
        { 60.0,         8.0f, 4.0f },
        { 120.0,        0.1f, 0.5f },
    };

    const auto input = noise (2, 24000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto synced = preparedChain (48000.0, 480);
        auto free = preparedChain (48000.0, 480);
        Timeline timeline;
        timeline.bpm = c.bpm;

        // The free rate is the division's to within the parameter's rounding, a unit in the
        // last place: over half a second at full depth that moves the phase by a few steps of
        // its 24 bits, and the output by some hundred-thousandths (a wrong division would move
        // it by tenths).
        expectSameAudio (render (*synced, input, 480, settings ({ { param::wobbleSync, 1.0f }, { param::wobbleRate, c.rate }, { param::wobbleDepth, 100.0f } }), timeline),
                         render (*free, input, 480, settings ({ { param::wobbleRate, c.equivalentRate }, { param::wobbleDepth, 100.0f } })),
                         2.0e-4f);
    }
}

TEST (SignalChain, BlockSizeDoesNotChangeTheSound)
{
    const auto held = openImageWith ({ { param::unisonVoices, 4.0f }, { param::delay, 12.0f }, { param::feedback, 40.0f }, { param::width, 140.0f },
                                       { param::wobbleShape, 1.0f }, { param::focusLow, 120.0f }, { param::focusHigh, 9000.0f }, { param::mix, 80.0f } });
    const auto input = noise (2, 48000);

    auto regular = preparedChain (48000.0, 512);
    const auto expected = render (*regular, input, 512, held);

    // Blocks of every length up to the prepared one...
    auto irregular = preparedChain (48000.0, 512);
    juce::AudioBuffer<float> output (input);
    juce::dsp::AudioBlock<float> whole (output);
    juce::Random random (11);
    for (int start = 0; start < output.getNumSamples();)
    {
        const int length = std::min (1 + random.nextInt (512), output.getNumSamples() - start);
        irregular->setParameters (held);
        auto block = whole.getSubBlock ((size_t) start, (size_t) length);
        irregular->process (juce::dsp::ProcessContextReplacing<float> (block));
        start += length;
    }
    expectSameAudio (output, expected, 1.0e-6f);

    // ...and blocks longer than it, which a host should not send, worked through in parts.
    auto overlong = preparedChain (48000.0, 128);
    expectSameAudio (render (*overlong, input, 512, held), expected, 1.0e-6f);
}

TEST (SignalChain, MixAndBlendJoinTheEngines)
{
    // Mix 100 % and blend 0.5: no dry signal, equal parts of both engines. With every
    // modulation off, both engines give the focus-filtered input 50 ms later.
    auto chain = preparedChain (48000.0, 480);
    const auto held = openImageWith ({ { param::mix, 100.0f }, { param::wobbleDepth, 0.0f }, { param::unisonDetune, 0.0f }, { param::unisonSpread, 0.0f } });

    juce::AudioBuffer<float> input (2, 14400);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 997.0f * (float) i / 48000.0f));
    const auto output = render (*chain, input, 480, held);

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

TEST (SignalChain, MixZeroPassesTheInputOnceTheRampSettles)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto chain = preparedChain (sampleRate, 256);
        const auto input = noise (2, (int) sampleRate / 5);
        const auto output = render (*chain, input, 256, openImageWith ({ { param::mix, 0.0f } }));
        expectSameAudio (output, input, 0.0f, (int) std::floor (0.05 * sampleRate) + 256);
    }
}

TEST (SignalChain, SettingsTakenAtOnceSoundAsSetFromTheFirstSample)
{
    // What the offline renderer does: no glide from a fresh chain's start-up values.
    auto chain = preparedChain (44100.0, 512);
    const auto held = openImageWith ({ { param::mix, 0.0f } });
    chain->jumpToSettings (held);

    const auto input = noise (2, 4096);
    expectSameAudio (render (*chain, input, 512, held), input);
}

TEST (SignalChain, BlendStepSettlesAfterTheRampLengthOnBothChannels)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;
    constexpr int stepAt = 4410; // a block boundary, after the start-up glides
    const int rampLength = (int) std::floor (0.05 * sampleRate);

    const auto input = noise (2, stepAt + 2 * rampLength);
    auto stepping = preparedChain (sampleRate, blockSize);
    auto unisonOnly = preparedChain (sampleRate, blockSize);

    const auto wobbleOnly = openImageWith ({ { param::mix, 100.0f }, { param::blend, 0.0f } });
    const auto unison = openImageWith ({ { param::mix, 100.0f }, { param::blend, 1.0f } });
    const auto stepped = render (*stepping, input, blockSize, [&] (int start) { return start < stepAt ? wobbleOnly : unison; });
    const auto reference = render (*unisonOnly, input, blockSize, unison);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        // Still gliding on the last sample before the ramp ends...
        EXPECT_NE (stepped.getSample (ch, stepAt + rampLength - 2), reference.getSample (ch, stepAt + rampLength - 2));

        // ...and exactly the unison engine alone from then on.
        for (int i = stepAt + rampLength - 1; i < input.getNumSamples(); ++i)
            ASSERT_EQ (stepped.getSample (ch, i), reference.getSample (ch, i)) << "sample " << i;
    }
}

TEST (SignalChain, ForgettingAllAudioPlaysAsAFreshChain)
{
    // Every stage at work, echoes at 70 %: after a stop (reset), a prepare at the same rate, or
    // a trip to another rate and back, 100 ms of silence come out as exact zeros, and what
    // follows is what a fresh chain plays, bit for bit: lines, echoes, filters, LFO phases,
    // random draws and glides all start over.
    constexpr int blockSize = 512;
    const auto busy = openImageWith ({ { param::mix, 100.0f }, { param::width, 150.0f }, { param::delay, 10.0f }, { param::feedback, 70.0f },
                                       { param::wobbleShape, 2.0f }, { param::unisonDist, 2.0f }, { param::unisonVoices, 4.0f },
                                       { param::focusLow, 200.0f }, { param::focusHigh, 8000.0f } });

    auto silenceThenNoise = juce::AudioBuffer<float> (2, 4410 + 44100);
    silenceThenNoise.clear();
    const auto noiseAfter = noise (2, 44100, 0.5f, 9);
    for (int ch = 0; ch < 2; ++ch)
        silenceThenNoise.copyFrom (ch, 4410, noiseAfter, ch, 0, noiseAfter.getNumSamples());

    auto fresh = preparedChain (44100.0, blockSize, 2, VectorMath::fastest(), 3);
    const auto expected = render (*fresh, silenceThenNoise, blockSize, busy);

    struct Case { const char* name; std::function<void (SignalChain&)> forget; };
    const Case cases[] {
        { "reset", [] (SignalChain& chain) { chain.reset(); } },
        { "prepare at the same rate", [] (SignalChain& chain) { chain.prepare ({ 44100.0, blockSize, 2 }); } },
        { "44.1 kHz to 96 kHz and back", [&] (SignalChain& chain) {
              chain.prepare ({ 96000.0, blockSize, 2 });
              render (chain, noise (2, 20000), blockSize, busy);
              chain.prepare ({ 44100.0, blockSize, 2 });
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto travelled = preparedChain (44100.0, blockSize, 2, VectorMath::fastest(), 3);
        render (*travelled, noise (2, 30000, 0.9f, 5), blockSize, [&] (int start) {
            // Glides under way when the audio stops: settings that keep changing.
            auto moving = busy;
            moving.set (param::delay, 5.0f + (float) (start % 7));
            moving.set (param::blend, (float) (start % 3) / 2.0f);
            return moving;
        });
        c.forget (*travelled);

        const auto output = render (*travelled, silenceThenNoise, blockSize, busy);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4410; ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;

        expectSameAudio (output, expected);
    }
}

TEST (SignalChain, TailCoversTheBandsRingThePreDelayItsEchoesAndTheLines)
{
    // The 20 Hz high-pass rings for 1.5548 / f seconds before falling by 60 dB; echoes come
    // one pre-delay apart and fall by 60 dB after ceil (log 0.001 / log g) of them; at 0 ms
    // nothing repeats.
    struct Case { float lowHz, delayMs, feedbackPercent; double seconds; };
    const double ring20 = std::log (1000.0) * std::sqrt (2.0) / (juce::MathConstants<double>::twoPi * 20.0);
    const Case cases[] {
        { 20.0f, 0.0f, 0.0f, ring20 + 0.06 },
        { 20.0f, 20.0f, 0.0f, ring20 + 0.02 + 0.06 },
        { 20.0f, 20.0f, 50.0f, ring20 + 0.02 + 10 * 0.02 + 0.06 },
        { 20.0f, 50.0f, 80.0f, ring20 + 0.05 + 31 * 0.05 + 0.06 },
        { 20.0f, 0.0f, 50.0f, ring20 + 0.06 },
        { 200.0f, 0.0f, 0.0f, ring20 / 10.0 + 0.06 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (SignalChain::tailSeconds (settings ({ { param::focusLow, c.lowHz }, { param::delay, c.delayMs }, { param::feedback, c.feedbackPercent } })),
                     c.seconds, 1.0e-6)
            << c.lowHz << " Hz, " << c.delayMs << " ms, " << c.feedbackPercent << " %";
}

TEST (SignalChain, TheHostsBypassFadesWithoutAClickWhileTheEffectRunsOnUnderneath)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480, bypassAt = 24000, backAt = 57600;
    const int fade = (int) std::ceil (BypassFade::fadeSeconds * rate);

    juce::AudioBuffer<float> sine (2, 96000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (ch, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 1000.0f * (float) i / (float) rate));

    const auto held = openImageWith ({ { param::mix, 70.0f } });
    auto never = preparedChain (rate, blockSize);
    const auto effect = render (*never, sine, blockSize, held);

    auto switched = preparedChain (rate, blockSize);
    const auto output = render (*switched, sine, blockSize, [&] (int start) {
        switched->setBypassed (start >= bypassAt && start < backAt);
        return held;
    });

    const auto largestStep = [] (const juce::AudioBuffer<float>& audio, int from) {
        float largest = 0.0f;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = from + 1; i < audio.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));
        return largest;
    };
    const auto steadyStep = std::max (largestStep (effect, 4800), largestStep (sine, 0));
    EXPECT_LE (largestStep (output, 4800), 2.0f * steadyStep);

    // Bypassed, the input as it came; back on, the effect as if it had never been away.
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = bypassAt + fade; i < backAt; ++i)
            ASSERT_EQ (output.getSample (ch, i), sine.getSample (ch, i)) << i;
        for (int i = backAt + fade; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), effect.getSample (ch, i)) << i;
    }
}
