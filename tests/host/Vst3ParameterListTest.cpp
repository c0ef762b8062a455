// What a VST3 host reads of the built plug-in's parameters to build its generic views and
// automation lanes: a choice is a list of its named values, everything else is not.

#include "host/Vst3DirectHost.h"
#include "parameters/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace test::vst3;

TEST (Vst3ParameterList, ChoicesAreListsOfTheirNamedValuesAndNothingElseIs)
{
    auto module = test::onMessageThread ([] { return std::make_unique<Module> (TOVREL_VST3_BUNDLE); });
    auto instance = std::make_unique<Instance> (*module, 48000.0, 512);
    ASSERT_TRUE (instance->error.isEmpty()) << instance->error;
    auto& controller = instance->getController();

    int listed = 0;
    for (int32 i = 0; i < controller.getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);
        const auto title = Instance::titleOf (info);
        const bool isList = (info.flags & Vst::ParameterInfo::kIsList) != 0;

        // The switch the wrapper adds for hosts to bypass with.
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
        {
            EXPECT_FALSE (isList) << title;
            continue;
        }

        const auto ours = std::find_if (Parameters::all.begin(), Parameters::all.end(),
                                        [&] (const auto& description) { return title == description.name; });
        ASSERT_NE (ours, Parameters::all.end()) << title;
        ++listed;

        if (ours->kind != Parameters::Kind::choice)
        {
            EXPECT_FALSE (isList) << title;
            continue;
        }

        // A host lists the texts of the step count's values, in order.
        EXPECT_TRUE (isList) << title;
        ASSERT_EQ (info.stepCount, ours->numChoices() - 1) << title;
        for (int step = 0; step <= info.stepCount; ++step)
        {
            Vst::String128 text {};
            ASSERT_EQ (controller.getParamStringByValue (info.id, (double) step / info.stepCount, text), kResultOk);
            EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text))),
                       ours->choices[(size_t) step])
                << title;
        }
    }
    EXPECT_EQ (listed, (int) Parameters::count);

    instance = nullptr;
    test::onMessageThread ([&] { module = nullptr; });
}
