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
    // have fallen by 60 dB, counted at no less than 50 ms apart; at 0 ms nothing repeats.
    struct Case { float delayMs, feedbackPercent; double seconds; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.1 },
        { 20.0f, 0.0f, 0.12 },
        { 20.0f, 1.0f, 0.12 },
        { 20.0f, 50.0f, 0.12 + 10 * 0.05 },
        { 50.0f, 80.0f, 0.15 + 31 * 0.05 },
        { 0.0f, 50.0f, 0.1 },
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

namespace
{
/** Every stage at work: pre-delay, both engines with their random parts, width open. */
void everyStageAtWork (TovrelAudioProcessor& processor, float feedbackPercent)
{
    auto& state = processor.parameters;
    openStereoImage (processor);
    setPlain (state, Parameters::id (Parameters::mix), 100.0f);
    setPlain (state, Parameters::id (Parameters::width), 150.0f);
    setPlain (state, Parameters::id (Parameters::delay), 10.0f);
    setPlain (state, Parameters::id (Parameters::feedback), feedbackPercent);
    setPlain (state, Parameters::id (Parameters::wobbleShape), 2.0f);
    setPlain (state, Parameters::id (Parameters::unisonDist), 2.0f);
    setPlain (state, Parameters::id (Parameters::focusLow), 200.0f);
}
} // namespace

TEST (ProcessorFrame, AStopForgetsEverythingHeardBeforeIt)
{
    // A host stops (and resets) the plug-in, then starts it again on silence: nothing of the
    // audio before the stop, not the 50 ms lines, the echoes or the filters' ringing, comes out.
    auto processor = preparedProcessor (48000.0, 512);
    everyStageAtWork (*processor, 70.0f);
    render (*processor, noise (2, 24000), 512);

    processor->reset();
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto afterStop = render (*processor, silence, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < afterStop.getNumSamples(); ++i)
            ASSERT_EQ (afterStop.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
}

TEST (ProcessorFrame, ASampleRateChangeAndBackPlaysAsAFreshInstance)
{
    constexpr int blockSize = 512;
    const auto input = noise (2, 48000, 0.5f, 9);

    auto travelled = std::make_unique<TovrelAudioProcessor>();
    travelled->setRandomSeed (3);
    everyStageAtWork (*travelled, 0.0f);
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        travelled->setRateAndBufferSizeDetails (sampleRate, blockSize);
        travelled->prepareToPlay (sampleRate, blockSize);
        render (*travelled, noise (2, 20000), blockSize);
    }
    travelled->setRateAndBufferSizeDetails (44100.0, blockSize);
    travelled->prepareToPlay (44100.0, blockSize);

    auto fresh = std::make_unique<TovrelAudioProcessor>();
    fresh->setRandomSeed (3);
    everyStageAtWork (*fresh, 0.0f);
    fresh->setRateAndBufferSizeDetails (44100.0, blockSize);
    fresh->prepareToPlay (44100.0, blockSize);

    const auto expected = render (*fresh, input, blockSize);
    const auto output = render (*travelled, input, blockSize);

    // The fresh instance's start-up glides (blend, width and pre-delay from 0) are over
    // after 50 ms, and the wet signal trails by 60 ms.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 8820; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << " sample " << i;
}
