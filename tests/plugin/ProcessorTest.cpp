#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace test;

TEST (Processor, IdentityTowardsTheHost)
{
    TovrelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tovrel");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.hasEditor());

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (Processor, OffersOneUnnamedProgramThatCannotBeChanged)
{
    TovrelAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");

    processor.setCurrentProgram (0);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
}

TEST (Processor, AcceptsOnlyTheLayoutsItProcesses)
{
    TovrelAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct Case { juce::AudioChannelSet input, output; bool supported; };
    const Case cases[] {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, false },   // the right side would stay silent
        { stereo, mono, false },
        { surround, surround, false },
        { juce::AudioChannelSet::disabled(), stereo, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " to " << c.output.getDescription();
    }
}

TEST (Processor, ReportsTheTailOfTheDelayedWetSignalAndItsEchoes)
{
    // 50 ms of centre delay and its widest swing, the pre-delay, and echoes until they
    // have fallen by 60 dB, spaced by the pre-delay (or the 50 ms line at 0 ms).
    struct Case { float delayMs, feedbackPercent; double seconds; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.1 },
        { 20.0f, 0.0f, 0.12 },
        { 20.0f, 1.0f, 0.12 },
        { 20.0f, 50.0f, 0.12 + 10 * 0.05 },
        { 50.0f, 80.0f, 0.15 + 31 * 0.05 },
        { 0.0f, 50.0f, 0.1 + 10 * 0.05 },
    };

    for (const auto& c : cases)
    {
        TovrelAudioProcessor processor;
        setPlain (processor.parameters, Parameters::id (Parameters::delay), c.delayMs);
        setPlain (processor.parameters, Parameters::id (Parameters::feedback), c.feedbackPercent);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1.0e-6) << c.delayMs << " ms, " << c.feedbackPercent << " %";
    }
}

namespace
{
// Mono safety off and width 100 % so that, once the start-up width glide is over,
// the width stages leave the mixed signal alone.
void openStereoImage (TovrelAudioProcessor& processor)
{
    setPlain (processor.parameters, Parameters::id (Parameters::monoSafe), 0.0f);
    setPlain (processor.parameters, Parameters::id (Parameters::width), 100.0f);
}
} // namespace

TEST (ProcessorFrame, MixZeroPassesTheInputOnceTheRampSettles)
{
    for (double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        auto processor = preparedProcessor (sampleRate, 256);
        openStereoImage (*processor);
        setPlain (processor->parameters, Parameters::id (Parameters::mix), 0.0f);

        const auto input = noise (2, (int) sampleRate / 5);
        const auto output = render (*processor, input, 256);
        const int settled = (int) std::floor (0.05 * sampleRate) + 256;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (ProcessorFrame, BlendStepSettlesAfterTheRampLengthOnBothChannels)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 441;
    constexpr int stepAt = 4410; // a block boundary, after the start-up glides
    const int rampLength = (int) std::floor (0.05 * sampleRate);

    auto makeProcessor = [&] (float blend) {
        auto processor = preparedProcessor (sampleRate, blockSize);
        openStereoImage (*processor);
        setPlain (processor->parameters, Parameters::id (Parameters::mix), 100.0f);
        setPlain (processor->parameters, Parameters::id (Parameters::blend), blend);
        return processor;
    };

    const auto input = noise (2, stepAt + 2 * rampLength);
    auto stepping = makeProcessor (0.0f);
    auto unisonOnly = makeProcessor (1.0f);

    const auto stepped = render (*stepping, input, blockSize, [&] (int start) {
        if (start == stepAt)
            setPlain (stepping->parameters, Parameters::id (Parameters::blend), 1.0f);
    });
    const auto reference = render (*unisonOnly, input, blockSize);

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

TEST (ProcessorFrame, EmptyBlockChangesNothing)
{
    auto withEmptyBlocks = preparedProcessor();
    auto plain = preparedProcessor();
    const auto input = noise (2, 4096);
    juce::MidiBuffer midi;

    const auto expected = render (*plain, input, 512);
    const auto output = render (*withEmptyBlocks, input, 512, [&] (int) {
        juce::AudioBuffer<float> empty (2, 0);
        withEmptyBlocks->processBlock (empty, midi);
    });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i));
}

TEST (ProcessorFrame, MonoLayoutIsProcessed)
{
    auto processor = std::make_unique<TovrelAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 512);
    setPlain (processor->parameters, Parameters::id (Parameters::mix), 100.0f);

    const auto input = noise (1, 48000);
    const auto output = render (*processor, input, 512);

    // The wet signal is the input 50 ms later, so the output's first 50 ms hold the
    // fading dry signal only and the rest carries the effect.
    double energy = 0.0;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        ASSERT_TRUE (std::isfinite (output.getSample (0, i)));
        energy += output.getSample (0, i) * output.getSample (0, i);
    }
    EXPECT_GT (energy, 100.0);
    EXPECT_NE (output.getSample (0, 30000), input.getSample (0, 30000));
}

TEST (ProcessorFrame, ReleaseFreesTheScratchBuffersAndPrepareRestoresThem)
{
    auto processor = preparedProcessor (48000.0, 512);
    const auto input = noise (2, 2048);
    const auto first = render (*processor, input, 512);

    processor->releaseResources();
    processor->prepareToPlay (48000.0, 512);
    const auto second = render (*processor, input, 512);

    // Prepare clears every line and filter, so the same input gives the same output once
    // the first run's start-up blend glide (from 0) is over; the second starts settled.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 2400; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (ch, i), second.getSample (ch, i));
}
