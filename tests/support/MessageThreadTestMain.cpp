#include "MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
// A bare X server (Xvfb without a window manager) lacks the atoms a window manager would
// create, and JUCE looks several of them up without creating them. Create them, and keep
// this connection open: the server forgets its atoms when its last client leaves.
void prepareBareDisplay()
{
    static Display* keepAlive = XOpenDisplay (nullptr);

    if (keepAlive != nullptr)
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (keepAlive, name, False);
}

/** Runs the tests on a worker thread while JUCE's message loop runs on the main thread, the
    way a host runs an editor. Being a JUCE application also lets the web view start its
    helper process from this executable. */
class TestApplication final : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "TovrelEditorTests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        // Named after the process: ctest may start several test programs at once. A script
        // that runs the program more than once can give them all one home (its own to clear).
        const auto givenHome = juce::SystemStats::getEnvironmentVariable ("TOVREL_TEST_HOME", {});
        homeIsGiven = givenHome.isNotEmpty();
        scratchHome = homeIsGiven ? juce::File (givenHome)
                                  : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tovrel-editor-home-" + juce::String ((int) getpid()));
        scratchHome.createDirectory();
        setenv ("HOME", scratchHome.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", scratchHome.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        prepareBareDisplay();

        auto arguments = getCommandLineParameterArray();
        argumentStorage.push_back ("TovrelEditorTests");
        for (const auto& argument : arguments)
            argumentStorage.push_back (argument.toStdString());
        for (auto& argument : argumentStorage)
            argv.push_back (argument.data());

        // As in C's own argv, a null entry ends the list: GoogleTest reads it when it takes
        // its flags out.
        int argc = (int) argv.size();
        argv.push_back (nullptr);
        ::testing::InitGoogleTest (&argc, argv.data());

        tests = std::thread ([this] {
            const int result = RUN_ALL_TESTS();
            juce::MessageManager::callAsync ([this, result] {
                setApplicationReturnValue (result);
                quit();
            });
        });
    }

    void shutdown() override
    {
        tests.join();

        if (! homeIsGiven)
            scratchHome.deleteRecursively();
    }

private:
    juce::File scratchHome;
    bool homeIsGiven = false;
    std::vector<std::string> argumentStorage;
    std::vector<char*> argv;
    std::thread tests;
};
} // namespace

// What START_JUCE_APPLICATION does, spelt out: the plug-in's settings forbid the macro here.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new TestApplication(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
