#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace test;

namespace
{
struct ParameterMove
{
    const char* id;
    float plainValue;
};

// Settings that wake every stage: sync, random LFO, seven voices, pre-delay with feedback,
// width away from 100 %, and mono safety toggling.
const std::vector<std::vector<ParameterMove>> parameterScenes {
    {},
    { { ParameterIDs::unisonVoices, 4.0f }, { ParameterIDs::delay, 20.0f }, { ParameterIDs::feedback, 50.0f },
      { ParameterIDs::monoSafe, 0.0f }, { ParameterIDs::width, 150.0f }, { ParameterIDs::focusLow, 200.0f } },
    { { ParameterIDs::wobbleShape, 2.0f }, { ParameterIDs::wobbleSync, 1.0f }, { ParameterIDs::unisonDist, 2.0f },
      { ParameterIDs::blend, 0.9f }, { ParameterIDs::mix, 100.0f }, { ParameterIDs::focusHigh, 3000.0f } },
    { { ParameterIDs::wobbleShape, 1.0f }, { ParameterIDs::monoSafe, 1.0f }, { ParameterIDs::delay, 0.0f },
      { ParameterIDs::unisonVoices, 0.0f }, { ParameterIDs::width, 0.0f } },
};
} // namespace

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 16, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (blockSize) + " samples");
            auto processor = preparedProcessor (sampleRate, blockSize);
            auto buffer = noise (2, blockSize);
            juce::MidiBuffer midi;

            // Enough blocks to cover several 50 ms glides at every rate.
            const int numBlocks = std::max (8, (int) (0.4 * sampleRate) / blockSize);
            AllocationCounter allocations;

            for (int block = 0; block < numBlocks; ++block)
            {
                if (block % 4 == 0)
                    for (const auto& move : parameterScenes[(size_t) (block / 4) % parameterScenes.size()])
                        setPlain (processor->parameters, move.id, move.plainValue);

                // Shorter blocks than prepared are common (loop points, automation splits).
                const int length = (block % 3 == 2) ? std::max (1, blockSize / 3) : blockSize;
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

                allocations.start();
                processor->processBlock (view, midi);
                allocations.stop();
            }

            EXPECT_EQ (allocations.count(), 0u);
        }
    }
}

TEST (RealtimeSafety, CounterSeesAllocations)
{
    // Through volatile pointers, so the compiler cannot elide the allocations.
    void* (*volatile allocate) (std::size_t) = std::malloc;
    void* (*volatile allocateArray) (std::size_t, std::size_t) = std::calloc;

    AllocationCounter allocations;
    allocations.start();
    void* first = allocate (64);
    void* second = allocateArray (4, 16);
    auto juceBuffer = std::make_unique<juce::AudioBuffer<float>> (2, 256);
    allocations.stop();

    std::free (first);
    std::free (second);
    EXPECT_GE (allocations.count(), 3u);
}
