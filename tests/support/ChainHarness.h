#pragma once

#include "Signals.h"
#include "chain/SignalChain.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace test
{
/** The defaults with some parameters set to plain values. */
inline ParameterSnapshot settings (std::initializer_list<std::pair<Parameters::Index, float>> changes)
{
    auto snapshot = ParameterSnapshot::defaults();
    for (const auto& [parameter, value] : changes)
        snapshot.set (parameter, value);
    return snapshot;
}

/** A chain prepared for `numChannels` at `sampleRate` and `blockSize`, seeded. */
inline std::unique_ptr<SignalChain> preparedChain (double sampleRate = 48000.0, int blockSize = 512, int numChannels = 2,
                                                   const VectorMath& maths = VectorMath::fastest(), juce::int64 seed = 1)
{
    auto chain = std::make_unique<SignalChain> (maths);
    chain->setRandomSeed (seed);
    chain->prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    return chain;
}

/** Runs `signal` through the chain in blocks of `blockSize` with `settingsAt` (given each
    block's start) as each block's settings, and returns the output. */
inline juce::AudioBuffer<float> render (SignalChain& chain, const juce::AudioBuffer<float>& signal, int blockSize,
                                        const std::function<ParameterSnapshot (int)>& settingsAt, const Timeline& timeline = {})
{
    juce::AudioBuffer<float> output (signal);
    juce::dsp::AudioBlock<float> whole (output);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        chain.setParameters (settingsAt (start), timeline);
        auto block = whole.getSubBlock ((size_t) start, (size_t) length);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    return output;
}

/** The same with one set of settings throughout. */
inline juce::AudioBuffer<float> render (SignalChain& chain, const juce::AudioBuffer<float>& signal, int blockSize,
                                        const ParameterSnapshot& held, const Timeline& timeline = {})
{
    return render (chain, signal, blockSize, [&held] (int) { return held; }, timeline);
}

/** Runs `signal` through the chain as a host playing it from `startSample` of its timeline
    at `bpm`: each block is told where it starts, in samples and in quarter notes. */
inline juce::AudioBuffer<float> renderPlaying (SignalChain& chain, const juce::AudioBuffer<float>& signal, int blockSize,
                                               const ParameterSnapshot& held, double sampleRate, juce::int64 startSample = 0,
                                               double bpm = 120.0)
{
    juce::AudioBuffer<float> output (signal);
    juce::dsp::AudioBlock<float> whole (output);

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);
        Timeline timeline;
        timeline.bpm = bpm;
        timeline.isPlaying = true;
        timeline.samplePosition = startSample + start;
        timeline.quarterNotes = (double) (startSample + start) / sampleRate * bpm / 60.0;

        chain.setParameters (held, timeline);
        auto block = whole.getSubBlock ((size_t) start, (size_t) length);
        chain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    return output;
}
} // namespace test
