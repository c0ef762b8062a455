/*
 * Feeds the processor extreme settings, full-scale signals, changing rates and block sizes, and
 * values that are not finite, then checks the rendered samples. The tests set parameters in plain
 * units, run audio through render or processBlock, and scan the output sample by sample. Feedback
 * is the thread through most of it: whatever enters the delay loop comes round again, so one bad
 * value could spoil everything after it. The last test reaches the parameters by two ways,
 * directly from the host side and through a saved state.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// Corners of the parameter space, as plain values.
const std::vector<std::pair<const char*, Settings>> corners {
    { "all maxima", { { Parameters::id (Parameters::blend), 1.0f }, { Parameters::id (Parameters::wobbleEra), 2.0f }, { Parameters::id (Parameters::wobbleRate), 10.0f },
                      { Parameters::id (Parameters::wobbleDepth), 100.0f }, { Parameters::id (Parameters::wobbleShape), 2.0f }, { Parameters::id (Parameters::wobbleSync), 1.0f },
                      { Parameters::id (Parameters::unisonVoices), 4.0f }, { Parameters::id (Parameters::unisonDetune), 50.0f }, { Parameters::id (Parameters::unisonDist), 2.0f },
                      { Parameters::id (Parameters::unisonSpread), 100.0f }, { Parameters::id (Parameters::width), 200.0f }, { Parameters::id (Parameters::mix), 100.0f },
                      { Parameters::id (Parameters::focusLow), 500.0f }, { Parameters::id (Parameters::focusHigh), 20000.0f }, { Parameters::id (Parameters::monoSafe), 1.0f },
                      { Parameters::id (Parameters::delay), 50.0f }, { Parameters::id (Parameters::feedback), 80.0f }, { Parameters::id (Parameters::randomAmount), 100.0f } } },
    { "all minima", { { Parameters::id (Parameters::blend), 0.0f }, { Parameters::id (Parameters::wobbleEra), 0.0f }, { Parameters::id (Parameters::wobbleRate), 0.1f },
                      { Parameters::id (Parameters::wobbleDepth), 0.0f }, { Parameters::id (Parameters::wobbleShape), 0.0f }, { Parameters::id (Parameters::wobbleSync), 0.0f },
                      { Parameters::id (Parameters::unisonVoices), 0.0f }, { Parameters::id (Parameters::unisonDetune), 0.0f }, { Parameters::id (Parameters::unisonDist), 0.0f },
                      { Parameters::id (Parameters::unisonSpread), 0.0f }, { Parameters::id (Parameters::width), 0.0f }, { Parameters::id (Parameters::mix), 0.0f },
                      { Parameters::id (Parameters::focusLow), 20.0f }, { Parameters::id (Parameters::focusHigh), 1000.0f }, { Parameters::id (Parameters::monoSafe), 0.0f },
                      { Parameters::id (Parameters::delay), 0.0f }, { Parameters::id (Parameters::feedback), 0.0f }, { Parameters::id (Parameters::randomAmount), 0.0f } } },
    { "seven wide voices with long feedback", { { Parameters::id (Parameters::unisonVoices), 4.0f }, { Parameters::id (Parameters::feedback), 80.0f },
                      { Parameters::id (Parameters::delay), 30.0f }, { Parameters::id (Parameters::width), 200.0f }, { Parameters::id (Parameters::monoSafe), 0.0f },
                      { Parameters::id (Parameters::mix), 100.0f }, { Parameters::id (Parameters::blend), 0.5f }, { Parameters::id (Parameters::unisonDetune), 50.0f } } },
    { "short feedback loop", { { Parameters::id (Parameters::delay), 0.5f }, { Parameters::id (Parameters::feedback), 80.0f }, { Parameters::id (Parameters::mix), 100.0f },
                      { Parameters::id (Parameters::monoSafe), 0.0f }, { Parameters::id (Parameters::width), 200.0f } } },
};

enum class Signal { noise, square };

// Both signals start as noise; for the square every sample is then overwritten, the same in both
// channels. The wave runs at 110 Hz whatever the rate: at 48000 Hz a period is about 436 samples,
// and samples 0 to 218 are +1 before it turns to -1. The phase is computed from the index in
// double, so it does not drift over long buffers.
juce::AudioBuffer<float> fullScale (Signal signal, int numSamples, double sampleRate)
{
    auto buffer = noise (2, numSamples, 1.0f, 99);
    if (signal == Signal::square)
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, std::fmod ((double) i * 110.0 / sampleRate, 1.0) < 0.5 ? 1.0f : -1.0f);
    return buffer;
}
} // namespace

TEST (HostileInput, EveryRateAndCornerStaysFiniteBoundedAndFreeOfSubnormals)
{
    // 13 rates, 4 corners and 2 signals make 104 renders. The low rates matter as much as the high
    // ones: at 8000 Hz the maxima ask for a focusHigh of 20000 Hz, far above the 4000 Hz such a
    // stream can hold.
    for (double sampleRate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                               176400.0, 192000.0, 352800.0, 384000.0 })
    {
        for (const auto& [cornerName, settings] : corners)
        {
            for (auto signal : { Signal::noise, Signal::square })
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + cornerName + (signal == Signal::noise ? ", noise" : ", square"));
                // A new processor for each run, so no tail or setting from one corner reaches the
                // next.
                auto processor = preparedProcessor (sampleRate, 512);
                for (const auto& [id, value] : settings)
                    setPlain (processor->parameters, id, value);

                // A quarter second of full scale, then half a second of silence to decay in.
                const int loud = (int) (0.25 * sampleRate);
                // At 48000 Hz this is 12000 loud samples and 24000 silent ones. The whole length
                // is generated first and the tail cleared after, so the signal stops at full
                // level, without a fade.
                auto input = fullScale (signal, loud + (int) (0.5 * sampleRate), sampleRate);
                input.clear (loud, input.getNumSamples() - loud);

                const auto output = render (*processor, input, 512);
                // For the limit below: 80% feedback adds up to 1 / (1 - 0.8) = 5 times the input,
                // and a width of 200% makes that 10, which leaves some room under 12.
                float peak = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < output.getNumSamples(); ++i)
                    {
                        const float sample = output.getSample (ch, i);
                        // Must come before the peak is taken: std::max (peak, NaN) keeps the old
                        // peak, so a NaN would go unnoticed there.
                        ASSERT_TRUE (std::isfinite (sample)) << "sample " << i;
                        // Only the tail is checked, where a decaying loop sinks towards zero.
                        // Subnormals count as finite, so the line above lets them pass; an exact
                        // zero is not one and is accepted.
                        ASSERT_FALSE (i >= loud && std::fpclassify (sample) == FP_SUBNORMAL) << "subnormal at " << i;
                        peak = std::max (peak, std::abs (sample));
                    }

                // Feedback can build the wet path up to five times the input, width doubles it.
                EXPECT_LT (peak, 12.0f);
            }
        }
    }
}

TEST (HostileInput, PrepareAgainMidStreamWithOtherRatesAndSizes)
{
    auto processor = preparedProcessor (48000.0, 512);
    // A 20 ms delay with 60% feedback keeps old audio circulating, so there is something in the
    // loop each time the processor is prepared again.
    setPlain (processor->parameters, Parameters::id (Parameters::delay), 20.0f);
    setPlain (processor->parameters, Parameters::id (Parameters::feedback), 60.0f);
    juce::MidiBuffer midi;

    for (auto [rate, size] : { std::pair { 96000.0, 64 }, { 22050.0, 4096 }, { 44100.0, 1 }, { 192000.0, 2048 }, { 48000.0, 512 } })
    {
        for (int block = 0; block < 20; ++block)
        {
            auto buffer = noise (2, size, 1.0f, block);
            processor->processBlock (buffer, midi);
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i)));
        }

        // Called straight after a processed block, with no releaseResources between.
        processor->prepareToPlay (rate, size);
    }
}

TEST (HostileInput, NonFiniteInputDoesNotSilenceTheEffect)
{
    const double sampleRate = 48000.0;
    // The last value is finite, so a plain isfinite check lets it in, but doubling it already
    // overflows a float to infinity.
    const float poison[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), 3.0e38f };

    for (float bad : poison)
    {
        SCOPED_TRACE (bad);
        auto processor = preparedProcessor (sampleRate, 512);
        // Fully wet output with 80% feedback is the hardest case: a NaN that got into the loop
        // would stay, since NaN times any gain is still NaN, and no dry signal would hide it.
        for (auto [id, value] : { std::pair { Parameters::id (Parameters::delay), 30.0f }, { Parameters::id (Parameters::feedback), 80.0f },
                                  { Parameters::id (Parameters::mix), 100.0f }, { Parameters::id (Parameters::monoSafe), 0.0f }, { Parameters::id (Parameters::unisonVoices), 4.0f } })
            setPlain (processor->parameters, id, value);

        // Noise, a block with bad samples in it, then noise again.
        auto input = noise (2, (int) sampleRate, 0.5f);
        // Six samples turn bad, 10000 to 10035 in steps of 7, and the odd step makes them
        // alternate between the channels. With blocks of 512 they all fall in the one from 9728 to
        // 10239.
        const int badAt = 10000;
        for (int i = badAt; i < badAt + 40; i += 7)
            input.setSample (i % 2, i, bad);

        const auto output = render (*processor, input, 512);

        // After the bad samples are gone the output is finite again at once, and the effect
        // still sounds: the wet path never took the bad values in.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = badAt + 40; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << "channel " << ch << ", sample " << i;
        // Silence is finite too, so the level is measured as well, on samples 30000 to 39999, long
        // after the bad ones.
        EXPECT_GT (output.getRMSLevel (0, badAt + 20000, 10000), 0.05f);
    }
}

TEST (HostileInput, NonFiniteParameterValuesAreNotUsed)
{
    // Clamping works by comparing, and every ordered comparison with NaN is false, so neither
    // limit takes hold and the NaN comes out as it went in.
    auto processor = preparedProcessor (48000.0, 512);

    // A host can hand any float to a parameter; NaN gets past the parameters' own clamping.
    for (auto* parameter : processor->getParameters())
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());

    const auto output = render (*processor, noise (2, 24000), 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << i;

    // A saved session with a nonsense value restores that parameter to its default.
    const juce::String xml = R"(<Parameters><PARAM id="mix" value="nan"/><PARAM id="delay" value="inf"/></Parameters>)";
    // Built by hand in the layout copyXmlToBinary writes: a leading number, the length of the text
    // in bytes without its terminator, the UTF-8 text and a zero byte.
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) xml.getNumBytesAsUTF8());
    block.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    block.writeByte (0);
    processor->setStateInformation (block.getData(), (int) block.getDataSize());

    // The XML names just two parameters, yet all of them were handed NaN above, so those it leaves
    // out must come back finite as well.
    for (auto* parameter : processor->getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::mix)), 50.0f);
    EXPECT_FLOAT_EQ (plainValue (processor->parameters, Parameters::id (Parameters::delay)), 50.0f);
}
