#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <unistd.h>

// Every processor writes its factory presets into the user's data folder. Point the home
// and data folders at a scratch folder so a test run never touches the real user's files.
static juce::File isolateUserFolders()
{
    // Named after the process: ctest may start many test processes at once.
    auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("tovrel-tests-home-" + juce::String ((int) getpid()));
    scratch.createDirectory();
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", scratch.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
    return scratch;
}

// JUCE objects such as the parameter state start timers and need the message system.
int main (int argc, char** argv)
{
    const auto scratchHome = isolateUserFolders();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    scratchHome.deleteRecursively();
    return result;
}
