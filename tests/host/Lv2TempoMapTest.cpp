// The built LV2 under a host that tells its transport as Ardour does: the bar, the beat in it
// and the meter (no running beat), and only when the transport starts or the tempo changes.
// Locked to the beat, it must play what the VST3 plays, told the quarter notes of every block.

#include "host/Lv2DirectHost.h"
#include "host/Vst3DirectHost.h"
#include "parameters/ParameterText.h"
#include "support/Signals.h"
#include "support/TimelineCases.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// 4/4, 120 bpm up to bar 5 (index 4, 8 s in), 90 bpm from there. The song plays from bar 4.
constexpr juce::int64 start = 288000, tempoChange = 384000, end = 624000;

double tempoAt (juce::int64 frame) { return frame < tempoChange ? 120.0 : 90.0; }

double quarterNotesAt (juce::int64 frame)
{
    return frame < tempoChange ? (double) frame / sampleRate * 2.0 : 16.0 + (double) (frame - tempoChange) / sampleRate * 1.5;
}

/** What the VST3 host says of the transport at `frame`: everything, every block. */
Steinberg::Vst::ProcessContext contextAt (juce::int64 frame)
{
    auto context = test::vst3::playingAt (frame, sampleRate, tempoAt (frame));
    context.projectTimeMusic = quarterNotesAt (frame);
    context.barPositionMusic = 4.0 * std::floor (context.projectTimeMusic / 4.0);
    return context;
}
} // namespace

TEST (Lv2TempoMap, SyncedToTheBeatTheLv2PlaysAsTheVst3ThroughATempoChange)
{
    const auto& synced = test::timeline::modulations[1]; // a triangle wobble locked to the beat
    const auto input = test::noise (2, (int) (end - start), 0.5f, 6);

    // The VST3, its settings with the first block.
    std::unique_ptr<test::vst3::Module> module;
    test::onMessageThread ([&] { module = std::make_unique<test::vst3::Module> (TOVREL_VST3_BUNDLE); });
    ASSERT_TRUE (module->error.isEmpty()) << module->error;
    juce::AudioBuffer<float> fromVst3 (2, input.getNumSamples());
    {
        test::vst3::Instance vst3 (*module, sampleRate, blockSize);
        ASSERT_TRUE (vst3.error.isEmpty()) << vst3.error;

        std::vector<test::vst3::Point> settings;
        for (const auto& [parameter, text] : synced.settings)
            settings.push_back ({ *vst3.idOf (Parameters::all[parameter].name), 0,
                                  ParameterText::rangeOf (parameter).convertTo0to1 (*ParameterText::read (parameter, text).plainValue) });

        for (juce::int64 frame = start; frame < end; frame += blockSize)
        {
            test::vst3::ParameterChanges changes (frame == start ? settings : std::vector<test::vst3::Point> {});
            auto context = contextAt (frame);
            ASSERT_EQ (vst3.process (input, fromVst3, (int) (frame - start), blockSize, context, &changes), Steinberg::kResultOk);
        }
    }
    test::onMessageThread ([&] { module = nullptr; });

    // The LV2, told the position twice: as the song starts, and as the tempo changes.
    juce::AudioBuffer<float> fromLv2 (2, input.getNumSamples());
    {
        test::lv2::Instance lv2 (TOVREL_LV2_BUNDLE, TOVREL_LV2_URI, sampleRate, blockSize);
        ASSERT_TRUE (lv2.error.isEmpty()) << lv2.error;

        for (const auto& [parameter, text] : synced.settings)
            lv2.set (Parameters::all[parameter].id, *ParameterText::read (parameter, text).plainValue);

        for (juce::int64 frame = start; frame < end; frame += blockSize)
        {
            if (frame == start || frame == tempoChange)
                lv2.tell ({ frame, 1.0f, (juce::int64) quarterNotesAt (frame) / 4, 0.0f, 4.0f, 4, (float) tempoAt (frame) });
            lv2.run (input, fromLv2, (int) (frame - start), blockSize);
        }
    }

    // From the start, through the change, to five seconds after it: the same sound.
    EXPECT_LE (test::largestDifference (fromLv2, fromVst3), 1.0e-6f);

}
