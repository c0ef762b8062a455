// The built VST3 under a host that restores a session or a preset as DAWs do: the component's
// state, then the controller's, on the message thread, with the host's own lock held around each
// call (Ardour 7.3 holds its process lock there). The plug-in must not call back into the host
// before those calls return.

#include "host/Vst3DirectHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using namespace test::vst3;

TEST (Vst3State, ARestoreTellsTheHostOnlyOnceItsCallsHaveReturned)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    std::unique_ptr<Module> module;
    test::onMessageThread ([&] { module = std::make_unique<Module> (TOVREL_VST3_BUNDLE); });
    ASSERT_TRUE (module->error.isEmpty()) << module->error;

    {
        Instance saved (*module, sampleRate, blockSize), restored (*module, sampleRate, blockSize);
        ASSERT_TRUE (saved.error.isEmpty()) << saved.error;
        ASSERT_TRUE (restored.error.isEmpty()) << restored.error;

        // A session whose settings differ from the defaults the other instance has.
        const auto input = test::noise (2, blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        ParameterChanges changes ({ { *saved.idOf ("Mix"), 0, 0.9 }, { *saved.idOf ("Unison Voices"), 0, 1.0 } });
        ASSERT_EQ (saved.process (input, output, 0, blockSize, 0, &changes), kResultOk);

        restored.restoreState (saved.saveState());
        EXPECT_TRUE (restored.handler.calledBackFromInside.isEmpty()) << restored.handler.calledBackFromInside.joinIntoString (", ");

        // What it has to tell the host still reaches it, from the message loop.
        EXPECT_TRUE (test::eventually ([&] { return (restored.handler.restartFlags & Vst::kParamValuesChanged) != 0; }));

        Vst::ParamValue mix = 0.0;
        test::onMessageThread ([&] { mix = restored.getController().getParamNormalized (*restored.idOf ("Mix")); });
        EXPECT_NEAR (mix, 0.9, 1.0e-6);
    }

    test::onMessageThread ([&] { module = nullptr; });
}
