// Two exports from one instance that has been playing for a while (past a new instance's fade-in),
// with the calls a host makes around each: the instance deactivated and activated again, then
// the song played from its start. Whatever the first export left in the lines, the filters and
// the modulators, the second must be the same file.

#include "host/Lv2DirectHost.h"
#include "host/Vst3DirectHost.h"
#include "parameters/ParameterText.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

// Every modulator drawing from the seed, deep and all wet.
const std::vector<std::pair<Parameters::Index, const char*>> settings {
    { Parameters::blend, "0.5" }, { Parameters::wobbleShape, "Random" }, { Parameters::wobbleDepth, "100" },
    { Parameters::unisonDist, "Random" }, { Parameters::unisonVoices, "7" }, { Parameters::mix, "100" }, { Parameters::monoSafe, "off" },
};

float plainValueOf (Parameters::Index parameter, const char* text) { return *ParameterText::read (parameter, text).plainValue; }

const juce::AudioBuffer<float> song = test::noise (2, 48000, 0.5f, 12);
} // namespace

TEST (RepeatedExport, TheVst3ExportsTheSameTwice)
{
    std::unique_ptr<test::vst3::Module> module;
    test::onMessageThread ([&] { module = std::make_unique<test::vst3::Module> (TOVREL_VST3_BUNDLE); });
    ASSERT_TRUE (module->error.isEmpty()) << module->error;
    {
        test::vst3::Instance instance (*module, sampleRate, blockSize);
        ASSERT_TRUE (instance.error.isEmpty()) << instance.error;

        std::vector<test::vst3::Point> points;
        for (const auto& [parameter, text] : settings)
            points.push_back ({ *instance.idOf (Parameters::all[parameter].name), 0,
                                ParameterText::rangeOf (parameter).convertTo0to1 (plainValueOf (parameter, text)) });

        // The user working: the settings made, something else played at another place.
        juce::AudioBuffer<float> elsewhere (2, song.getNumSamples());
        for (int at = 0; at < song.getNumSamples(); at += blockSize)
        {
            test::vst3::ParameterChanges changes (at == 0 ? points : std::vector<test::vst3::Point> {});
            ASSERT_EQ (instance.process (song, elsewhere, at, blockSize, 777777 + at, &changes), Steinberg::kResultOk);
        }

        std::array<juce::AudioBuffer<float>, 2> exports { juce::AudioBuffer<float> (2, song.getNumSamples()), juce::AudioBuffer<float> (2, song.getNumSamples()) };
        for (auto& exported : exports)
        {
            instance.reactivate();
            for (int at = 0; at < song.getNumSamples(); at += blockSize)
                ASSERT_EQ (instance.process (song, exported, at, blockSize, at), Steinberg::kResultOk);
        }

        EXPECT_EQ (test::largestDifference (exports[0], exports[1]), 0.0f);
    }
    test::onMessageThread ([&] { module = nullptr; });
}

TEST (RepeatedExport, TheLv2ExportsTheSameTwice)
{
    test::lv2::Instance instance (TOVREL_LV2_BUNDLE, TOVREL_LV2_URI, sampleRate, blockSize);
    ASSERT_TRUE (instance.error.isEmpty()) << instance.error;
    for (const auto& [parameter, text] : settings)
        instance.set (Parameters::all[parameter].id, plainValueOf (parameter, text));

    // The user working: the settings made, something else played at another place.
    juce::AudioBuffer<float> elsewhere (2, song.getNumSamples());
    instance.tell ({ 777777, 1.0f, 4, 0.0f });
    for (int at = 0; at < song.getNumSamples(); at += blockSize)
        instance.run (song, elsewhere, at, blockSize);

    std::array<juce::AudioBuffer<float>, 2> exports { juce::AudioBuffer<float> (2, song.getNumSamples()), juce::AudioBuffer<float> (2, song.getNumSamples()) };
    for (auto& exported : exports)
    {
        instance.reactivate();
        instance.tell ({});
        for (int at = 0; at < song.getNumSamples(); at += blockSize)
            instance.run (song, exported, at, blockSize);
    }

    EXPECT_EQ (test::largestDifference (exports[0], exports[1]), 0.0f);
}
