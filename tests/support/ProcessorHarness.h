#pragma once

#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"

#include <functional>
#include <map>
#include <vector>

namespace test
{
/** Sets a parameter from its plain value, the way a host or the editor would. */
inline void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Plain value of a parameter as the audio thread reads it. */
inline float plainValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue (id)->load();
}

/** Every parameter's plain value, by ID. */
inline std::map<juce::String, float> plainValues (TovrelAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
        values[id] = plainValue (processor.parameters, id.toRawUTF8());
    }
    return values;
}

/** A deterministic noise signal of `numChannels` × `numSamples`, in [-amplitude, amplitude). */
inline juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude = 0.5f, juce::int64 seed = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** A single sample of 1 at `position` in every channel, silence elsewhere. */
inline juce::AudioBuffer<float> impulse (int numChannels, int numSamples, int position = 0)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, position, 1.0f);

    return buffer;
}

/** Runs `signal` through the processor in blocks of `blockSize` and returns the output.
    `beforeBlock` (if given) is called with the start sample of every block. */
inline juce::AudioBuffer<float> render (TovrelAudioProcessor& processor, const juce::AudioBuffer<float>& signal,
                                        int blockSize, const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> output (signal);
    juce::MidiBuffer midi;

    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, signal.getNumSamples() - start);

        if (beforeBlock)
            beforeBlock (start);

        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processor.processBlock (block, midi);
    }

    return output;
}

/** A processor prepared for stereo at `sampleRate` and `blockSize`. */
inline std::unique_ptr<TovrelAudioProcessor> preparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<TovrelAudioProcessor>();
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace test
