#pragma once

#include "MessageThread.h"
#include "parameters/ParameterText.h"
#include "tools/render/SteadyTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace test
{
/** A built plug-in bundle in one format. */
struct BuiltPlugin
{
    const char* format;
    juce::String bundle;
};

/** The built VST3 and LV2, for a test suite run in both. */
inline auto everyBuiltPlugin()
{
    return ::testing::Values (BuiltPlugin { "VST3", TOVREL_VST3_BUNDLE }, BuiltPlugin { "LV2", TOVREL_LV2_BUNDLE });
}

inline std::string formatName (const ::testing::TestParamInfo<BuiltPlugin>& info) { return info.param.format; }

/** Loads the built plug-in through JUCE's own plug-in hosting, as a DAW would. */
class HostedPluginTest : public ::testing::TestWithParam<BuiltPlugin>
{
protected:
    // The plug-in formats outlive every instance they make.
    static void SetUpTestSuite()
    {
        onMessageThread ([] {
            formats = std::make_unique<juce::AudioPluginFormatManager>();
            formats->addFormat (new juce::VST3PluginFormat());
            formats->addFormat (new juce::LV2PluginFormat());
        });
    }

    static void TearDownTestSuite()
    {
        onMessageThread ([] { formats = nullptr; });
    }

    /** A new instance of the plug-in in the format under test, prepared for stereo. */
    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate = 48000.0, int blockSize = 512)
    {
        return onMessageThread ([&] {
            juce::OwnedArray<juce::PluginDescription> found;

            for (auto* format : formats->getFormats())
                if (format->getName() == GetParam().format)
                    format->findAllTypesForFile (found, GetParam().bundle);

            EXPECT_EQ (found.size(), 1) << "no " << GetParam().format << " plug-in at " << GetParam().bundle;
            if (found.isEmpty())
                return std::unique_ptr<juce::AudioPluginInstance>();

            juce::String error;
            auto instance = formats->createPluginInstance (*found[0], sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
            {
                instance->enableAllBuses();
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        });
    }

    static juce::HostedAudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        return nullptr;
    }

    /** Sets a parameter to a plain value, written as the renderer's --set takes it. */
    static void set (juce::AudioPluginInstance& instance, Parameters::Index parameter, const char* text)
    {
        onMessageThread ([&] {
            auto* hosted = parameterNamed (instance, Parameters::all[parameter].name);
            ASSERT_NE (hosted, nullptr) << Parameters::all[parameter].name;
            hosted->setValueNotifyingHost (ParameterText::rangeOf (parameter).convertTo0to1 (*ParameterText::read (parameter, text).plainValue));
        });
    }

    static inline std::unique_ptr<juce::AudioPluginFormatManager> formats;
};

} // namespace test
