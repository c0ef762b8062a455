#pragma once

#include "parameters/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "Signals.h"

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
inline std::unique_ptr<TovrelAudioProcessor> preparedProcessor (double sampleRate = 48000.0, int blockSize = 512,
                                                               const VectorMath& maths = VectorMath::fastest())
{
    auto processor = std::make_unique<TovrelAudioProcessor> (maths);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace test
