// The built VST3 under a host that times its automation points inside blocks, as DAWs do: a
// change sounds from its own sample on, exactly as if the host had ended the block there, and
// the plug-in's timeline runs on through it.

#include "host/Vst3DirectHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace test::vst3;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr juce::int64 songPosition = 3 * 48000; // where the host's transport starts playing

// The change comes after 130 ms, once the wet path (50 ms behind the dry) carries sound, and
// the blocks after it hold Mix's 50 ms glide.
constexpr int blocksBefore = 12, blocksAfter = 6;
constexpr int numBlocks = blocksBefore + 1 + blocksAfter;

/** A change a host sends inside the block, by the parameter's title: its normalised value
    from `offset` on. */
struct Change
{
    const char* parameter;
    int offset;
    double value;
};

struct Case
{
    const char* name;
    std::vector<Change> changes;
};

// Each change shows in the output from its first sample: Mix and Width glide from the point
// on, the Mono Safe switch starts the fold to mono there, and the bypass passes the input.
// Wobble Sync keeps the modulation on the beats, so the plug-in reads the host's position in
// samples and in quarter notes for every part of the block.
const Case cases[] {
    { "Mix at the block's start", { { "Mix", 0, 0.9 } } },
    { "Mix at its second sample", { { "Mix", 1, 0.9 } } },
    { "Mix in the middle", { { "Mix", 256, 0.9 } } },
    { "Mix at its last sample", { { "Mix", 511, 0.9 } } },
    { "Mix up, then down again", { { "Mix", 64, 0.9 }, { "Mix", 320, 0.05 } } },
    { "Mix, then Width", { { "Mix", 100, 0.9 }, { "Width", 400, 1.0 } } },
    { "Width and Mono Safe at one sample", { { "Width", 200, 0.0 }, { "Mono Safe", 200, 1.0 } } },
    { "Mono Safe on", { { "Mono Safe", 300, 1.0 } } },
    { "bypassed", { { "Bypass", 200, 1.0 } } },
};

class SampleExactAutomation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        test::onMessageThread ([] { module = std::make_unique<Module> (TOVREL_VST3_BUNDLE); });
    }

    static void TearDownTestSuite()
    {
        test::onMessageThread ([] { module = nullptr; });
    }

    /** A new instance, its settings sent with the first block. */
    static std::unique_ptr<Instance> instantiate()
    {
        auto instance = std::make_unique<Instance> (*module, sampleRate, blockSize);
        EXPECT_TRUE (instance->error.isEmpty()) << instance->error;
        if (instance->error.isNotEmpty())
            instance = nullptr;
        return instance;
    }

    static std::vector<Point> pointsOf (Instance& instance, const std::vector<Change>& changes, int offsetBy = 0)
    {
        std::vector<Point> points;
        for (const auto& change : changes)
        {
            const auto id = instance.idOf (change.parameter);
            EXPECT_TRUE (id.has_value()) << "no parameter titled " << change.parameter;
            if (id)
                points.push_back ({ *id, change.offset - offsetBy, change.value });
        }
        return points;
    }

    /** Plays the whole input, block by block, with the host's automation in `block`. The host
        either sends it in one block at the points' offsets, or ends a block at each point and
        sends it at the start of the next, as hosts that split their blocks do. */
    juce::AudioBuffer<float> play (Instance& instance, const std::vector<Change>& changes, bool splitAtThePoints)
    {
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        for (int block = 0; block < numBlocks; ++block)
        {
            const int start = block * blockSize;
            const auto& sent = block == 0 ? settings : block == blocksBefore ? changes : std::vector<Change> {};

            // Where the block is played in parts: at 0 and at every point's offset.
            std::set<int> partStarts { 0 };
            if (splitAtThePoints)
                for (const auto& change : sent)
                    partStarts.insert (change.offset);

            for (auto part = partStarts.begin(); part != partStarts.end(); ++part)
            {
                const int end = std::next (part) == partStarts.end() ? blockSize : *std::next (part);
                std::vector<Change> inThisPart;
                for (const auto& change : sent)
                    if (! splitAtThePoints || change.offset == *part)
                        inThisPart.push_back (change);

                ParameterChanges points (pointsOf (instance, inThisPart, splitAtThePoints ? *part : 0));
                EXPECT_EQ (instance.process (input, output, start + *part, end - *part, songPosition + start + *part, &points), kResultOk);
            }
        }

        return output;
    }

    /** The first sample at which two outputs differ, or their length. */
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                    return i;
        return a.getNumSamples();
    }

    static inline std::unique_ptr<Module> module;

    const juce::AudioBuffer<float> input = test::noise (2, numBlocks * blockSize, 0.5f, 11);

    // Nothing drawn at random, so that every instance plays alike; the full width to start with.
    const std::vector<Change> settings { { "Randomization", 0, 0.0 }, { "Mono Safe", 0, 0.0 }, { "Wobble Sync", 0, 1.0 },
                                         { "Mix", 0, 0.3 } };
};
} // namespace

TEST_F (SampleExactAutomation, AChangeInsideABlockSoundsFromItsOffsetAsIfTheHostHadSplitTheBlockThere)
{
    ASSERT_TRUE (module->error.isEmpty()) << module->error;
    const int changedBlock = blocksBefore * blockSize;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto atOffsets = instantiate(), split = instantiate(), unchanged = instantiate();
        ASSERT_TRUE (atOffsets && split && unchanged);

        const auto played = play (*atOffsets, c.changes, false);
        const auto expected = play (*split, c.changes, true);
        const auto without = play (*unchanged, {}, false);

        // Where the plug-in plays the change: the first sample where it makes a difference.
        int earliest = blockSize;
        for (const auto& change : c.changes)
            earliest = std::min (earliest, change.offset);
        EXPECT_EQ (firstDifference (without, expected), changedBlock + earliest) << "the change makes no difference where sent";
        EXPECT_EQ (firstDifference (without, played) - changedBlock, earliest) << "samples into the block where the change sounds";

        // And from there on, sample for sample what the host's split blocks play.
        const int differs = firstDifference (played, expected);
        EXPECT_EQ (differs, played.getNumSamples()) << "first differs " << differs - changedBlock << " samples into the changed block, by "
                                                   << (differs < played.getNumSamples() ? played.getSample (0, differs) - expected.getSample (0, differs) : 0.0f);
    }
}

TEST_F (SampleExactAutomation, AQueueLongerThanTheWrapperHoldsTakesItsLastPointAtTheBlocksStart)
{
    ASSERT_TRUE (module->error.isEmpty()) << module->error;

    // A point on every sample, more than the wrapper keeps for one block (256): taken as
    // plug-ins that ignore the offsets take them.
    std::vector<Change> everySample;
    for (int offset = 0; offset < blockSize; ++offset)
        everySample.push_back ({ "Mix", offset, offset % 2 == 0 ? 0.1 : 0.9 });

    auto flooded = instantiate(), lastOnly = instantiate();
    ASSERT_TRUE (flooded && lastOnly);

    const auto played = play (*flooded, everySample, false);
    const auto expected = play (*lastOnly, { { "Mix", 0, 0.9 } }, false);
    EXPECT_EQ (firstDifference (played, expected), played.getNumSamples());
}
