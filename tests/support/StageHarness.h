#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace test
{
/** Runs an in-place stage over the whole buffer, in blocks of `blockSize`, calling
    `beforeBlock` (if given) with each block's start first. */
template <typename Stage, typename BeforeBlock>
void processInPlace (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize, BeforeBlock&& beforeBlock)
{
    juce::dsp::AudioBlock<float> whole (buffer);

    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, buffer.getNumSamples() - start);
        beforeBlock (start);
        auto block = whole.getSubBlock ((size_t) start, (size_t) length);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
}

template <typename Stage>
void processInPlace (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    processInPlace (stage, buffer, blockSize, [] (int) {});
}
} // namespace test
