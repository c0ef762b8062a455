// The real editor in the real web view (WebKitGTK, under Xvfb in CI), talking to the page
// through JUCE's own bridge.

#include "plugin/PluginEditor.h"
#include "support/MessageThread.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
/** A processor with its editor open in a window, driven from the test thread. */
class LiveEditor
{
public:
    LiveEditor()
    {
        test::onMessageThread ([this] {
            processor = std::make_unique<TovrelAudioProcessor>();
            editor.reset (dynamic_cast<TovrelAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            editor->setVisible (true);
            editor->addToDesktop (0);
        });
    }

    ~LiveEditor()
    {
        test::onMessageThread ([this] {
            editor = nullptr;
            processor = nullptr;
        });
    }

    /** Runs `script` in the page and returns its value (or "error: ..."). */
    juce::var evaluate (const juce::String& script, std::chrono::milliseconds timeout = 10s)
    {
        auto result = std::make_shared<std::promise<juce::var>>();
        auto future = result->get_future();

        test::onMessageThread ([&] {
            editor->getWebView().evaluateJavascript (script, [result] (juce::WebBrowserComponent::EvaluationResult r) {
                if (const auto* value = r.getResult())
                    result->set_value (*value);
                else
                    result->set_value ("error: " + r.getError()->message);
            });
        });

        if (future.wait_for (timeout) != std::future_status::ready)
            return "error: no answer";

        return future.get();
    }

    /** Evaluates `script` until it yields `expected` or the time is up; returns the last value. */
    juce::String waitForPage (const juce::String& script, const juce::String& expected, std::chrono::milliseconds timeout = 30s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        juce::String last;

        while (std::chrono::steady_clock::now() < deadline)
        {
            last = evaluate (script).toString();
            if (last == expected)
                break;
            std::this_thread::sleep_for (100ms);
        }

        return last;
    }

    /** Waits until the page shows the parameters: Mix reads 50 % and its vine has glided to
        half way, which needs the parameter's range as well as its value. */
    void waitUntilLoaded()
    {
        ASSERT_EQ (waitForPage ("document.getElementById('mix_value') ? document.getElementById('mix_value').textContent : ''", "50%", 60s), "50%");
        ASSERT_EQ (waitForPage ("String (Math.abs (parseFloat (document.getElementById('mix_vine').style.strokeDashoffset "
                                "|| document.getElementById('mix_vine').getAttribute('stroke-dashoffset')) - 63.62) < 0.5)", "true", 30s), "true");
    }

    /** Calls a native function from the page the way the preset module does, and returns its
        answer as JSON text ("pending" if none came). */
    juce::String callNative (const juce::String& name, const juce::String& argumentsJson = "[]", std::chrono::milliseconds timeout = 10s)
    {
        const auto key = "call" + juce::String (++calls);
        startNative (key, name, argumentsJson);
        return answerOf (key, timeout);
    }

    void startNative (const juce::String& key, const juce::String& name, const juce::String& argumentsJson)
    {
        evaluate ("window.__answers = window.__answers || {};"
                  "import('/js/juce/index.js').then (juce => juce.getNativeFunction ('" + name + "') (..." + argumentsJson + "))"
                  ".then (answer => { window.__answers['" + key + "'] = JSON.stringify (answer); });"
                  "true");
    }

    juce::String answerOf (const juce::String& key, std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            const auto answer = evaluate ("(window.__answers && window.__answers['" + key + "']) || 'pending'").toString();
            if (answer != "pending")
                return answer;
            std::this_thread::sleep_for (50ms);
        }

        return "pending";
    }

    float plain (const char* id) { return test::onMessageThread ([&] { return test::plainValue (processor->parameters, id); }); }

    std::unique_ptr<TovrelAudioProcessor> processor;
    std::unique_ptr<TovrelAudioProcessorEditor> editor;
    int calls = 0;
};

juce::File presetsFolder (const char* sub)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Tovrel/Presets").getChildFile (sub);
}
} // namespace

TEST (Editor, IsAFixedSizeWebViewThatLoadsThePageOnce)
{
    LiveEditor live;
    test::onMessageThread ([&] {
        EXPECT_EQ (live.editor->getWidth(), 600);
        EXPECT_EQ (live.editor->getHeight(), 480);
        EXPECT_FALSE (live.editor->isResizable());
        EXPECT_EQ (live.editor->getWebView().getBounds(), juce::Rectangle<int> (0, 0, 600, 480));
    });

    live.waitUntilLoaded();
    EXPECT_EQ (live.evaluate ("document.title").toString(), "Tovrel - Halvorn Audio");
    EXPECT_EQ (live.evaluate ("location.href").toString(), juce::WebBrowserComponent::getResourceProviderRoot());

    // Hiding and showing again does not navigate again: a marker set on the page survives.
    live.evaluate ("window.__marker = 'still here'; true");
    test::onMessageThread ([&] { live.editor->setVisible (false); live.editor->setVisible (true); });
    std::this_thread::sleep_for (500ms);
    EXPECT_EQ (live.waitForPage ("window.__marker || 'reloaded'", "still here", 5s), "still here");

    // Keep a picture of the editor as it runs.
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("TOVREL_SCREENSHOT_DIR", {}); folder.isNotEmpty())
    {
        juce::File (folder).createDirectory();
        const auto bounds = test::onMessageThread ([&] { return live.editor->getScreenBounds(); });
        const auto command = "import -window root -crop " + juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight())
                             + "+" + juce::String (bounds.getX()) + "+" + juce::String (bounds.getY()) + " '"
                             + juce::File (folder).getChildFile ("editor.png").getFullPathName() + "'";
        EXPECT_EQ (std::system (command.toRawUTF8()), 0);
    }
}

TEST (Editor, PageAndParametersFollowEachOther)
{
    LiveEditor live;
    live.waitUntilLoaded();

    // A drag on the Mix knob, 50 px up from 50 %: the page asks for 75 %, the processor takes it.
    live.evaluate (R"((() => {
        const knob = document.querySelector('#mix_knob .knob-visual');
        const box = knob.getBoundingClientRect();
        const x = box.left + box.width / 2, y = box.top + box.height / 2;
        knob.dispatchEvent (new MouseEvent ('mousedown', { bubbles: true, clientX: x, clientY: y, button: 0 }));
        document.dispatchEvent (new MouseEvent ('mousemove', { bubbles: true, clientX: x, clientY: y - 50 }));
        document.dispatchEvent (new MouseEvent ('mouseup', { bubbles: true, clientX: x, clientY: y - 50 }));
        return true;
    })())");
    EXPECT_TRUE (test::eventually ([&] { return std::abs (test::plainValue (live.processor->parameters, Parameters::id (Parameters::mix)) - 75.0f) < 0.01f; }));
    EXPECT_EQ (live.waitForPage ("document.getElementById('mix_value').textContent", "75%"), "75%");

    // A menu choice on the page reaches the choice parameter.
    live.evaluate ("const menu = document.getElementById('unison_voices'); menu.value = '4'; menu.dispatchEvent (new Event ('change')); true");
    EXPECT_TRUE (test::eventually ([&] { return test::plainValue (live.processor->parameters, Parameters::id (Parameters::unisonVoices)) > 3.5f; }));

    // Host-side changes reach the page, including one without a control there.
    test::onMessageThread ([&] {
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::mix), 20.0f);
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::unisonDist), 2.0f);
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::focusLow), 300.0f);
    });
    EXPECT_EQ (live.waitForPage ("document.getElementById('mix_value').textContent", "20%"), "20%");
    EXPECT_EQ (live.waitForPage ("document.getElementById('random_amt_container').classList.contains('visible')", "1"), "1");
    EXPECT_EQ (live.waitForPage ("import('/js/juce/index.js').then (juce => window.__low = juce.getSliderState ('focus_low').getScaledValue()); String (window.__low)", "300"), "300");
}

TEST (Editor, ResourcesAreServedFromMemory)
{
    LiveEditor live;
    live.waitUntilLoaded();

    // Every image the page shows arrived.
    EXPECT_EQ (live.waitForPage ("String (document.querySelector('#botanical-overlay img').naturalWidth)", "516"), "516");
    EXPECT_EQ (live.waitForPage ("(() => { const img = new Image(); img.src = 'assets/paper1.jpg'; window.__paper = img; return true; })() && String (window.__paper.naturalWidth)", "964"), "964");
}

TEST (Editor, ClosingItEndsTheWebViewProcesses)
{
    auto webViewChildren = [] {
        juce::Array<int> found;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            const auto status = entry.getFile().getChildFile ("status").loadFileAsString();
            const auto parent = status.fromFirstOccurrenceOf ("PPid:", false, false).trim().getIntValue();
            if (pid > 0 && parent == (int) getpid()
                && entry.getFile().getChildFile ("cmdline").loadFileAsString().isNotEmpty())
                found.add (pid);
        }
        return found;
    };

    const auto before = webViewChildren();
    {
        LiveEditor live;
        live.waitUntilLoaded();
        EXPECT_GT (webViewChildren().size(), before.size());
    }

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (webViewChildren().size() > before.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (100ms);
    EXPECT_EQ (webViewChildren().size(), before.size());
}

TEST (EditorPresetFunctions, PlainFunctionsAnswerThroughTheBridge)
{
    presetsFolder ("User").deleteRecursively();
    LiveEditor live;
    live.waitUntilLoaded();

    EXPECT_EQ (live.callNative ("getPresetList"),
               R"(["70s Tape Wobble","Cassette Lo-Fi","Default","Hybrid Wobble Unison","Supersaw Synth","Thick Vocals"])");
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Default")");
    EXPECT_EQ (live.callNative ("selectNextPreset"), R"("Hybrid Wobble Unison")");
    EXPECT_EQ (live.callNative ("selectNextPreset"), R"("Hybrid Wobble Unison")");
    EXPECT_EQ (live.callNative ("selectPreviousPreset"), R"("Cassette Lo-Fi")");
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Default")");
    EXPECT_EQ (live.callNative ("isFactoryPreset", R"(["Supersaw Synth"])"), "true");
    EXPECT_EQ (live.callNative ("isFactoryPreset", R"([""])"), "false");

    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ (live.callNative ("loadPreset"), "false");
        EXPECT_EQ (::testing::internal::GetCapturedStderr(), "");
    }

    EXPECT_EQ (live.callNative ("loadPreset", R"(["Cassette Lo-Fi"])"), "true");
    EXPECT_FLOAT_EQ (live.plain (Parameters::id (Parameters::focusHigh)), 10000.0f);
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Cassette Lo-Fi")");
    EXPECT_EQ (live.waitForPage ("document.getElementById('unison_voices').value", "0"), "0");

    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ (live.callNative ("savePreset", R"(["Default"])"), "false");
        EXPECT_EQ (::testing::internal::GetCapturedStderr(), "[PresetManager] Cannot overwrite factory preset: Default\n");
    }

    EXPECT_EQ (live.callNative ("savePreset", R"(["Mine", "ignored"])"), "true");
    EXPECT_TRUE (presetsFolder ("User").getChildFile ("Mine.json").existsAsFile());
    EXPECT_EQ (live.callNative ("deletePreset", R"(["Mine"])"), "true");
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Default")");
    EXPECT_EQ (live.callNative ("deletePreset", R"(["Thick Vocals"])"), "false");
    EXPECT_EQ (live.callNative ("deletePreset"), "false");
}

TEST (EditorPresetFunctions, DialogsAnswerWhenTheyClose)
{
    presetsFolder ("User").deleteRecursively();
    LiveEditor live;
    live.waitUntilLoaded();

    // Stand in for the platform dialog: remember how each was opened and how to close it.
    struct Dialog
    {
        int flags;
        std::function<void (const juce::File&)> close;
    };
    std::vector<Dialog> dialogs;
    test::onMessageThread ([&] {
        live.editor->setFileDialogLauncher ([&dialogs] (juce::FileChooser&, int flags, std::function<void (const juce::File&)> onClosed) {
            dialogs.push_back ({ flags, std::move (onClosed) });
        });
    });

    auto closeLast = [&] (const juce::File& result) { test::onMessageThread ([&] { dialogs.back().close (result); }); };
    auto dialogOpened = [&] (size_t count) { return test::eventually ([&] { return dialogs.size() == count; }); };

    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tovrel-elsewhere");
    elsewhere.createDirectory();

    // Cancelled save.
    live.startNative ("s1", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (1));
    EXPECT_EQ (dialogs[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    closeLast (juce::File());
    EXPECT_EQ (live.answerOf ("s1"), R"({"success":false,"name":""})");

    // A name typed in another folder still lands in the user folder.
    live.startNative ("s2", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (2));
    closeLast (elsewhere.getChildFile ("Warm Room.json"));
    EXPECT_EQ (live.answerOf ("s2"), R"({"success":true,"name":"Warm Room"})");
    EXPECT_TRUE (presetsFolder ("User").getChildFile ("Warm Room.json").existsAsFile());
    EXPECT_FALSE (elsewhere.getChildFile ("Warm Room.json").exists());

    // A factory name is refused.
    live.startNative ("s3", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (3));
    ::testing::internal::CaptureStderr();
    closeLast (elsewhere.getChildFile ("Default.json"));
    EXPECT_EQ (live.answerOf ("s3"), R"({"success":false,"name":""})");
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "[PresetManager] Cannot overwrite factory preset: Default\n");

    // Loading a file from outside the preset folders.
    const auto outside = elsewhere.getChildFile ("Night Drive.json");
    outside.replaceWithText (R"({"parameters": {"mix": 0.3}})");
    live.startNative ("l1", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (4));
    EXPECT_EQ (dialogs[3].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    closeLast (outside);
    EXPECT_EQ (live.answerOf ("l1"), R"({"success":true,"name":"Night Drive"})");
    EXPECT_FLOAT_EQ (live.plain (Parameters::id (Parameters::mix)), 30.0f);
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Night Drive")");

    // A file that is not JSON.
    const auto notJson = elsewhere.getChildFile ("notes.json");
    notJson.replaceWithText ("these are not settings");
    live.startNative ("l2", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (5));
    ::testing::internal::CaptureStderr();
    closeLast (notJson);
    EXPECT_EQ (live.answerOf ("l2"), R"({"success":false,"name":""})");
    EXPECT_EQ (::testing::internal::GetCapturedStderr(), "[PresetManager] Failed to parse preset file: " + notJson.getFullPathName().toStdString() + "\n");

    // A dialog replaced by a newer one never answers.
    live.startNative ("s4", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (6));
    live.startNative ("l3", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (7));
    test::onMessageThread ([&] { dialogs[5].close (elsewhere.getChildFile ("Too Late.json")); });
    closeLast (juce::File());
    EXPECT_EQ (live.answerOf ("l3"), R"({"success":false,"name":""})");
    EXPECT_EQ (live.answerOf ("s4", 1s), "pending");
    EXPECT_FALSE (presetsFolder ("User").getChildFile ("Too Late.json").exists());

    elsewhere.deleteRecursively();
}
