#pragma once

#include "plugin/PluginProcessor.h"
#include "presets/HalvornPresetManager.h"

#include <gtest/gtest.h>

namespace test
{
/** Starts every test with no preset folders at all, in the scratch home the test main set up. */
class FreshPresetFolders : public ::testing::Test
{
protected:
    void SetUp() override { presetsRoot().deleteRecursively(); }
    void TearDown() override { presetsRoot().deleteRecursively(); }

    static juce::File presetsRoot()
    {
        const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        return juce::File (dataHome).getChildFile ("Tovrel/Presets");
    }

    static juce::File factoryFolder() { return presetsRoot().getChildFile ("Factory"); }
    static juce::File userFolder() { return presetsRoot().getChildFile ("User"); }
};

/** A processor made once the folders are cleared, so it has just written the factory presets. */
class ProcessorWithFreshPresetFolders : public FreshPresetFolders
{
protected:
    void SetUp() override
    {
        FreshPresetFolders::SetUp();
        processor = std::make_unique<TovrelAudioProcessor>();
    }

    HalvornPresetManager& presetManager() { return processor->presetManager; }

    std::unique_ptr<TovrelAudioProcessor> processor;
};

/** Collects what the code under test writes to standard error. */
class StandardErrorCapture
{
public:
    StandardErrorCapture() { ::testing::internal::CaptureStderr(); }
    ~StandardErrorCapture() { if (! taken) ::testing::internal::GetCapturedStderr(); }

    std::string text()
    {
        taken = true;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool taken = false;
};
} // namespace test
