// The built VST3 playing blocks cut up by automation points at every kind of offset, and by
// more points than it holds for one block, on a host's audio thread: nothing allocated by the
// plug-in's library, and no lock taken but where a change tells its listeners.

#include "host/Vst3DirectHost.h"
#include "support/AudioThreadChecks.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace test::vst3;

TEST (Vst3TimedAutomation, BlocksCutUpByTheirPointsNeitherAllocateNorLock)
{
    constexpr int blockSize = 512;
    auto module = test::onMessageThread ([] { return std::make_unique<Module> (TOVREL_VST3_BUNDLE); });
    auto instance = std::make_unique<Instance> (*module, 48000.0, blockSize);
    ASSERT_TRUE (instance->error.isEmpty()) << instance->error;

    std::vector<Vst::ParamID> ids;
    for (const auto* title : { "Mix", "Width", "Blend", "Wobble Rate", "Mono Safe", "Unison Voices", "Pre-Delay", "Bypass" })
    {
        const auto id = instance->idOf (title);
        ASSERT_TRUE (id.has_value()) << title;
        ids.push_back (*id);
    }

    // Each block's points made up front, as a host's own queues are: a few parameters with a
    // few points each at any offset (the first and last samples among them), and every fifth
    // block one parameter with a point on every sample.
    juce::Random random (7);
    std::vector<std::vector<Point>> blocks (60);
    size_t pointsSent = 0;
    for (size_t block = 0; block < blocks.size(); ++block)
    {
        auto& points = blocks[block];
        for (auto id : ids)
        {
            if (random.nextInt (3) != 0)
                continue;

            int offset = random.nextBool() ? 0 : random.nextInt (blockSize);
            for (int n = 1 + random.nextInt (4); n > 0 && offset < blockSize; --n, offset += 1 + random.nextInt (blockSize))
                points.push_back ({ id, offset, random.nextDouble() });
        }
        if (block % 5 == 4)
            for (int offset = 0; offset < blockSize; ++offset)
                points.push_back ({ ids[0], offset, random.nextDouble() });
        points.push_back ({ ids[1], blockSize - 1, random.nextDouble() });
        pointsSent += points.size();
    }
    std::vector<std::unique_ptr<ParameterChanges>> changes;
    for (const auto& points : blocks)
        changes.push_back (std::make_unique<ParameterChanges> (points));

    const auto input = test::noise (2, blockSize, 0.5f, 3);
    juce::AudioBuffer<float> output (2, blockSize);

    // A first block sets up what a wrapper sets up once per audio thread.
    ASSERT_EQ (instance->process (input, output, 0, blockSize, 0, changes[0].get()), kResultOk);

    test::AudioThreadChecks checks;
    checks.onlyFromLibraryOf (module->getEntryPoint());
    checks.start();
    for (size_t block = 1; block < changes.size(); ++block)
        instance->process (input, output, 0, blockSize, (juce::int64) block * blockSize, changes[block].get());
    checks.stop();

    EXPECT_EQ (checks.allocations(), 0u) << checks.firstOffence();

    // JUCE tells a parameter's listeners of a host's change under the locks of its two listener
    // lists, which only the message thread takes otherwise, briefly, as an editor opens or closes.
    EXPECT_LE (checks.locks(), 2u * pointsSent) << checks.firstOffence();

    instance = nullptr;
    test::onMessageThread ([&] { module = nullptr; });
}
