/*
 * Checks the plugin's processor through the calls a host makes: what it says about itself, which
 * bus layouts it takes, how long its tail is, and what it does to audio. The plain queries work on
 * a processor that has not been prepared. The audio tests prepare one, push noise through it block
 * by block with render, and mostly compare exact samples against a reference given the same input,
 * settings and block size. That reference is a second processor or, for the tempo test, a
 * SignalChain driven directly.
 */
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

    // The counts are asserted, not just expected, because getBus returns null for a bus that does
    // not exist and the lines below dereference it.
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

    // The supported pairs are equal mono or stereo on both sides, plus mono into stereo; folding
    // stereo down to mono is refused, and so is a disabled input.
    struct Case { juce::AudioChannelSet input, output; bool supported; };
    const Case cases[] {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, true },    // a mono track widened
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

TEST (Processor, ReportsTheChainsTailForItsSettings)
{
    TovrelAudioProcessor processor;
    // No prepareToPlay comes first, so the tail has to follow the parameters' current values and
    // cannot depend on a processed block.
    setPlain (processor.parameters, Parameters::id (Parameters::delay), 20.0f);
    setPlain (processor.parameters, Parameters::id (Parameters::feedback), 50.0f);

    // The expectation runs the same tailSeconds on a snapshot with just these two settings moved
    // from their defaults. The test therefore covers the path from parameters to chain, not the
    // tail formula itself.
    auto expected = ParameterSnapshot::defaults();
    expected.set (Parameters::delay, 20.0f);
    expected.set (Parameters::feedback, 50.0f);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), SignalChain::tailSeconds (expected));
}

TEST (ProcessorFrame, EmptyBlockChangesNothing)
{
    auto withEmptyBlocks = preparedProcessor();
    auto plain = preparedProcessor();
    const auto input = noise (2, 4096);
    juce::MidiBuffer midi;

    const auto expected = render (*plain, input, 512);
    // The callback slips blocks of two channels and no samples into the render of one processor.
    // If such a block advanced a delay line, a smoother or an oscillator, the later samples would
    // no longer equal those of the plain run.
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
    // A sum of squares of 100 over 48000 samples is a mean square of about 0.002, or an RMS level
    // of about 0.046, so near-silence fails here.
    EXPECT_GT (energy, 100.0);
    // Sample 30000 lies 625 ms in, far past the first 50 ms, so with the mix at 100 it must not be
    // the untouched input.
    EXPECT_NE (output.getSample (0, 30000), input.getSample (0, 30000));
}

TEST (ProcessorFrame, AMonoInputComesOutWidenedInStereo)
{
    // What a host's mono track with a stereo output hands over: the input on channel 0, and
    // whatever the host left on channel 1, which must not be heard.
    auto processor = std::make_unique<TovrelAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, 512);
    setPlain (processor->parameters, Parameters::id (Parameters::monoSafe), 0.0f);
    setPlain (processor->parameters, Parameters::id (Parameters::blend), 1.0f);

    auto input = noise (2, 48000);
    // Channel 1 is made 100 times louder so that even a small leak of it into the output would
    // break the comparison.
    input.applyGain (1, 0, input.getNumSamples(), 100.0f);
    const auto output = render (*processor, input, 512);

    auto stereoOfTheMono = preparedProcessor (48000.0, 512);
    setPlain (stereoOfTheMono->parameters, Parameters::id (Parameters::monoSafe), 0.0f);
    setPlain (stereoOfTheMono->parameters, Parameters::id (Parameters::blend), 1.0f);
    // The buffer copy is deep, so input keeps its loud channel 1 while doubled gets channel 0 on
    // both sides. A stereo processor fed with that is what the mono-to-stereo one must equal,
    // sample for sample.
    auto doubled = input;
    doubled.copyFrom (1, 0, input, 0, 0, input.getNumSamples());
    const auto expected = render (*stereoOfTheMono, doubled, 512);

    bool sidesDiffer = false;
    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << i;
        ASSERT_EQ (output.getSample (1, i), expected.getSample (1, i)) << i;
        sidesDiffer = sidesDiffer || ! juce::exactlyEqual (output.getSample (0, i), output.getSample (1, i));
    }
    EXPECT_TRUE (sidesDiffer) << "the unison voices spread a mono input across both sides";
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
// A play head that reports either one fixed tempo or a position without any tempo.
class FixedTempo final : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (std::optional<double> tempo) : bpm (tempo) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        // A position is returned even when no tempo is set, so the processor meets a play head
        // that answers but leaves the tempo open.
        return info;
    }

private:
    std::optional<double> bpm;
};
} // namespace

TEST (Processor, SyncTakesTheTempoFromThePlayHeadWhenItIsARealOne)
{
    struct Case { std::optional<double> hostTempo; bool hasPlayHead; double tempoUsed; bool fromHost; };
    // The first two rows separate having no play head from having one without a tempo. Zero and
    // NaN count as no usable tempo, so 120 is used and not credited to the host; 60 is taken as it
    // is.
    const Case cases[] {
        { std::nullopt, false, 120.0, false },
        { std::nullopt, true, 120.0, false },
        { 0.0, true, 120.0, false },
        { std::numeric_limits<double>::quiet_NaN(), true, 120.0, false },
        { 60.0, true, 60.0, true },
    };

    const auto input = noise (2, 9600);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tempoUsed);
        // Declared before the processor, so it is destroyed after it: the processor keeps only a
        // pointer to the play head.
        FixedTempo playHead (c.hostTempo);
        auto processor = preparedProcessor (48000.0, 480);
        if (c.hasPlayHead)
            processor->setPlayHead (&playHead);
        setPlain (processor->parameters, Parameters::id (Parameters::wobbleSync), 1.0f);
        setPlain (processor->parameters, Parameters::id (Parameters::wobbleRate), 8.0f);
        const auto output = render (*processor, input, 480);

        EXPECT_EQ (processor->getLastTempo(), c.tempoUsed);
        EXPECT_EQ (processor->isLastTempoFromHost(), c.fromHost);

        // The chain gets the same tempo.
        SignalChain chain;
        chain.prepare ({ 48000.0, 480, 2 });
        auto synced = ParameterSnapshot::defaults();
        synced.set (Parameters::wobbleSync, 1.0f);
        synced.set (Parameters::wobbleRate, 8.0f);
        Timeline timeline;
        timeline.bpm = c.tempoUsed;
        juce::AudioBuffer<float> expected (input);
        juce::dsp::AudioBlock<float> whole (expected);
        for (int start = 0; start < input.getNumSamples(); start += 480)
        {
            chain.setParameters (synced, timeline);
            auto block = whole.getSubBlock ((size_t) start, 480);
            chain.process (juce::dsp::ProcessContextReplacing<float> (block));
        }

        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), expected.getSample (0, i)) << i;
    }
}
