#include "support/AudioThreadChecks.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace test;

namespace
{
/** Does to a processor, on its own thread and as fast as it can, what hosts and editors do
    while audio runs: automates parameters, loads presets and restores saved sessions. */
class BusyControlThread
{
public:
    explicit BusyControlThread (TovrelAudioProcessor& processorToUse)
        : processor (processorToUse),
          thread ([this] { run(); })
    {
    }

    ~BusyControlThread()
    {
        stopping = true;
        thread.join();
    }

    /** True once it has loaded presets and restored sessions a few times. */
    bool hasDoneItsRounds() const { return presetLoads >= 3 && stateRestores >= 3; }

private:
    void run()
    {
        juce::Random random (17);
        const auto presets = processor.presetManager.getPresetList();
        juce::MemoryBlock session;
        processor.getStateInformation (session);

        for (int step = 0; ! stopping; ++step)
        {
            auto& parameters = processor.getParameters();
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            if (step % 50 == 0)
            {
                processor.presetManager.loadPreset (presets[random.nextInt (presets.size())]);
                ++presetLoads;
            }

            if (step % 70 == 0)
            {
                processor.setStateInformation (session.getData(), (int) session.getSize());
                ++stateRestores;
            }

            if (step % 90 == 0)
                processor.getStateInformation (session);

            std::this_thread::yield();
        }
    }

    TovrelAudioProcessor& processor;
    std::atomic<bool> stopping { false };
    std::atomic<int> presetLoads { 0 }, stateRestores { 0 };
    std::thread thread;
};
} // namespace

TEST (AudioThreadChecks, SeeAllocationsAndLocks)
{
    // Through volatile pointers, so the compiler cannot elide the allocations.
    void* (*volatile allocate) (std::size_t) = std::malloc;
    void* (*volatile allocateArray) (std::size_t, std::size_t) = std::calloc;
    std::mutex mutex;
    juce::CriticalSection section;

    AudioThreadChecks checks;
    checks.start();
    void* first = allocate (64);
    void* second = allocateArray (4, 16);
    { std::lock_guard<std::mutex> lock (mutex); }
    { const juce::ScopedLock lock (section); }
    checks.stop();

    std::free (first);
    std::free (second);
    EXPECT_GE (checks.allocations(), 2u);
    EXPECT_GE (checks.locks(), 2u);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocksWhileTheHostIsBusy)
{
    for (double sampleRate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 16, 64, 256, 512, 1024, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, " + juce::String (blockSize) + " samples");
            auto processor = preparedProcessor (sampleRate, blockSize);
            auto buffer = noise (2, blockSize);
            juce::MidiBuffer midi;
            AudioThreadChecks checks;

            // A quarter of a second of audio, or at least enough blocks for the other thread
            // to get through presets and state restores.
            const int numBlocks = std::max (200, (int) (0.25 * sampleRate) / blockSize);
            {
                BusyControlThread host (*processor);

                for (int block = 0; block < numBlocks || ! host.hasDoneItsRounds(); ++block)
                {
                    // Blocks shorter than prepared are common (loop points, automation splits).
                    const int length = (block % 3 == 2) ? std::max (1, blockSize / 3) : blockSize;
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, length);

                    checks.start();
                    processor->processBlock (view, midi);
                    checks.stop();
                }
            }

            EXPECT_EQ (checks.allocations(), 0u);
            EXPECT_EQ (checks.locks(), 0u);
        }
    }
}

TEST (RealtimeSafety, BlockLargerThanPreparedGrowsTheBuffersOnceAndKeepsWorking)
{
    auto processor = preparedProcessor (48000.0, 256);
    juce::MidiBuffer midi;

    auto expectFinite = [] (const juce::AudioBuffer<float>& buffer) {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    };

    // The host breaks its promise: the first oversized block may allocate, later ones not.
    auto big = noise (2, 2048);
    processor->processBlock (big, midi);
    expectFinite (big);

    AudioThreadChecks checks;
    for (int block = 0; block < 50; ++block)
    {
        auto again = noise (2, block % 2 == 0 ? 2048 : 256, 0.5f, block);
        checks.start();
        processor->processBlock (again, midi);
        checks.stop();
        expectFinite (again);
        EXPECT_GT (again.getRMSLevel (0, 0, again.getNumSamples()), 0.0f);
    }

    EXPECT_EQ (checks.allocations(), 0u);
    EXPECT_EQ (checks.locks(), 0u);
}
