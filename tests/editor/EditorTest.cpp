// The real editor in the real web view (WebKitGTK, under Xvfb in CI), talking to the page
// through JUCE's own bridge.

// Before X11's headers, whose macros (None, Bool) clash with names of their own.
#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

// JUCE's X11 window system, to play a host that handles X11 events itself.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugin/PluginEditor.h"
#include "support/GestureCounter.h"
#include "support/MessageThread.h"
#include "support/ProcessorHarness.h"
#include "support/ThreadWakeups.h"

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <csignal>
#include <dlfcn.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
/** A processor with its editor open in a window, driven from the test thread. */
class LiveEditor
{
public:
    explicit LiveEditor (float scale = 1.0f)
    {
        test::onMessageThread ([this, scale] {
            processor = std::make_unique<TovrelAudioProcessor>();
            processor->setEditorScale (scale);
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

    /** Waits until the editor shows the page, drawn from the parameters: Mix reads 50 % and
        its vine sweeps half its arc, which needs the parameter's range as well as its value. */
    void waitUntilLoaded()
    {
        ASSERT_TRUE (test::eventually ([this] { return editor->isPageShown(); }, 60s));
        ASSERT_EQ (waitForPage ("document.getElementById('mix_value').textContent", "50%", 30s), "50%");
        ASSERT_EQ (waitForPage ("document.getElementById('mix_vine').getAttribute('stroke-dasharray').split(' ')[0]", "63.62", 30s), "63.62");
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

/** The lines of `captured` that the plug-in wrote: GTK and WebKit may write their own
    warnings to the same stream at any time. */
std::string linesOfOurs (const std::string& captured)
{
    std::string ours;
    std::istringstream lines (captured);
    for (std::string line; std::getline (lines, line);)
        if (line.rfind ("[PresetManager] ", 0) == 0 || line.rfind ("Resource not found: ", 0) == 0)
            ours += line + "\n";
    return ours;
}

/** This process's living children that run JUCE's web-view helper. */
juce::Array<int> webViewHelpers()
{
    juce::Array<int> found;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = entry.getFile().getFileName().getIntValue();
        const auto status = entry.getFile().getChildFile ("status").loadFileAsString();
        const auto parent = status.fromFirstOccurrenceOf ("PPid:", false, false).trim().getIntValue();

        std::ifstream cmdline (entry.getFile().getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);
        const std::string arguments ((std::istreambuf_iterator<char> (cmdline)), std::istreambuf_iterator<char>());

        if (pid > 0 && parent == (int) getpid() && arguments.find ("--juce-gtkwebkitfork-child") != std::string::npos)
            found.add (pid);
    }

    return found;
}

/** The size of the X11 window the web view's process draws into (the embedded client), or
    (-1, -1) if it has none yet. */
juce::Point<int> embeddedWebViewSize (juce::WebBrowserComponent& webView)
{
    for (auto* child : webView.getChildren())
    {
        auto* embedding = dynamic_cast<juce::XEmbedComponent*> (child);
        if (embedding == nullptr)
            continue;

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        ::Window root = 0, parent = 0, *clients = nullptr;
        unsigned int count = 0;
        juce::Point<int> size (-1, -1);

        if (XQueryTree (display, (::Window) embedding->getHostWindowID(), &root, &parent, &clients, &count) != 0 && count == 1)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes (display, clients[0], &attributes) != 0)
                size = { attributes.width, attributes.height };
        }

        if (clients != nullptr)
            XFree (clients);

        return size;
    }

    return { -1, -1 };
}

/** The web-view helper process that started since `before` was taken, or 0 if none did
    within 10 s. */
int newWebViewHelper (const juce::Array<int>& before)
{
    int helper = 0;
    test::eventually ([&] {
        for (const auto pid : webViewHelpers())
            if (! before.contains (pid))
                helper = pid;
        return helper != 0;
    }, 10s);
    return helper;
}

/** What the X server shows of a window, read over a connection of the test thread's own. */
class ScreenOfWindow
{
public:
    explicit ScreenOfWindow (::Window windowToRead) : display (XOpenDisplay (nullptr)), window (windowToRead) {}
    ~ScreenOfWindow() { XCloseDisplay (display); }

    /** The pixels of `area` as 0xRRGGBB, row by row; empty while the window is not viewable. */
    std::vector<juce::uint32> pixels (juce::Rectangle<int> area)
    {
        std::vector<juce::uint32> found;

        if (auto* image = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                    found.push_back ((juce::uint32) XGetPixel (image, x, y) & 0xffffffu);
            XDestroyImage (image);
        }

        return found;
    }

    /** How many pixels of `area` are dark enough to be the editor's ink on its paper. */
    int inkIn (juce::Rectangle<int> area)
    {
        const auto all = pixels (area);
        return (int) std::count_if (all.begin(), all.end(), [] (juce::uint32 rgb) {
            return ((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff) < 3 * 128;
        });
    }

private:
    ::Display* display;
    ::Window window;
};

juce::File presetsFolder (const char* sub)
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {})).getChildFile ("Tovrel/Presets").getChildFile (sub);
}
} // namespace

TEST (Editor, OpensAtItsSessionsSizeAndLoadsThePageOnce)
{
    LiveEditor live;
    test::onMessageThread ([&] {
        EXPECT_EQ (live.editor->getWidth(), 600);
        EXPECT_EQ (live.editor->getHeight(), 480);
        EXPECT_TRUE (live.editor->isResizable());
    });

    live.waitUntilLoaded();
    test::onMessageThread ([&] { EXPECT_EQ (live.editor->getWebView().getBounds(), juce::Rectangle<int> (0, 0, 600, 480)); });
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

TEST (Editor, ResizesInProportionAndTheSessionRemembersTheSize)
{
    LiveEditor live (1.5f);
    const auto pageStyle = [&] (const char* property, const char* expected) {
        return live.waitForPage (juce::String ("getComputedStyle (document.documentElement).getPropertyValue ('") + property + "').trim()", expected);
    };
    test::onMessageThread ([&] {
        EXPECT_EQ (live.editor->getWidth(), 900);
        EXPECT_EQ (live.editor->getHeight(), 720);
    });
    live.waitUntilLoaded();
    EXPECT_EQ (pageStyle ("--page-scale", "1.5"), "1.5");

    // The page's corner grip asks for a size; the editor keeps it within 75 % to 200 %.
    EXPECT_EQ (live.callNative ("setEditorScale", "[3]"), "2");
    test::onMessageThread ([&] { EXPECT_EQ (live.editor->getBounds().getBottomRight(), juce::Point<int> (1200, 960)); });
    EXPECT_EQ (pageStyle ("--page-scale", "2"), "2");

    // A host's window out of proportion, or larger than 200 %, is taken as it is (only the
    // smallest size is a limit); the page fits inside it, at most at 200 %.
    test::onMessageThread ([&] {
        live.editor->setBoundsConstrained ({ 0, 0, 100, 80 });
        EXPECT_EQ (live.editor->getBounds().getBottomRight(), juce::Point<int> (450, 360));
        live.editor->setBoundsConstrained ({ 0, 0, 840, 480 });
        EXPECT_EQ (live.editor->getBounds().getBottomRight(), juce::Point<int> (840, 480));
    });
    EXPECT_EQ (pageStyle ("--page-scale", "1"), "1");
    EXPECT_EQ (pageStyle ("--page-left", "120px"), "120px");

    test::onMessageThread ([&] {
        live.editor->setBoundsConstrained ({ 0, 0, 1300, 480 });
        EXPECT_EQ (live.editor->getBounds().getBottomRight(), juce::Point<int> (1300, 480));
    });
    EXPECT_EQ (pageStyle ("--page-left", "350px"), "350px");

    test::onMessageThread ([&] { live.editor->setBoundsConstrained ({ 0, 0, 1500, 1000 }); });
    EXPECT_EQ (pageStyle ("--page-scale", "2"), "2");
    EXPECT_EQ (pageStyle ("--page-left", "150px"), "150px");

    test::onMessageThread ([&] { live.editor->setSize (750, 600); });
    EXPECT_EQ (pageStyle ("--page-scale", "1.25"), "1.25");

    juce::MemoryBlock session;
    test::onMessageThread ([&] { live.processor->getStateInformation (session); });
    TovrelAudioProcessor restored;
    restored.setStateInformation (session.getData(), (int) session.getSize());
    EXPECT_FLOAT_EQ (restored.getEditorScale(), 1.25f);
}

TEST (Editor, ClosingRightAfterAResizeIsSafe)
{
    // A host can handle the X11 events of a resize and close the editor before JUCE's own
    // queued messages run. The embedded web view answers the resize of its window with such a
    // message, which must then find the editor gone rather than touch it (under
    // AddressSanitizer, a use after free).
    LiveEditor live;
    live.waitUntilLoaded();

    test::onMessageThread ([&] {
        live.editor->setSize (750, 600);
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        XSync (display, False);
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
        live.editor = nullptr;
    });

    std::this_thread::sleep_for (300ms);
    test::onMessageThread ([] {});
}

TEST (Editor, NeverLeavesItsPageAndShowsNoBrowserMenu)
{
    LiveEditor live;
    live.waitUntilLoaded();
    live.evaluate ("window.__marker = 'still here'; true");

    // The browser's own menu (with Back in it) never opens on the page.
    EXPECT_EQ (live.evaluate ("String (! document.getElementById ('mix_knob').dispatchEvent ("
                              "new MouseEvent ('contextmenu', { bubbles: true, cancelable: true, button: 2 })))").toString(), "true");

    // Neither history nor a script takes the web view anywhere else.
    for (const auto* away : { "history.back()", "location.href = 'about:blank'", "location.href = 'https://example.com/'" })
    {
        SCOPED_TRACE (away);
        live.evaluate (juce::String (away) + "; true");
        std::this_thread::sleep_for (1s);
        EXPECT_EQ (live.waitForPage ("window.__marker || 'left'", "still here", 5s), "still here");
    }
}

TEST (Editor, ShowsThePageOnlyOnceItIsDrawnFromTheParameters)
{
    // Away from the defaults, so a page that showed its placeholders would show other texts.
    LiveEditor live;
    test::onMessageThread ([&] {
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::mix), 80.0f);
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::wobbleRate), 4.0f);
        // Loading, but not yet in the window: the editor shows its paper.
        EXPECT_FALSE (live.editor->isPageShown());
        EXPECT_EQ (live.editor->getWebView().getParentComponent(), nullptr);
    });

    ASSERT_TRUE (test::eventually ([&] { return live.editor->isPageShown(); }, 60s));
    test::onMessageThread ([&] { EXPECT_EQ (live.editor->getWebView().getParentComponent(), live.editor.get()); });
    EXPECT_EQ (live.evaluate ("document.getElementById ('mix_value').textContent + ' ' + document.getElementById ('wobble_rate_value').textContent")
                   .toString(),
               "80% 4.0 Hz");
    EXPECT_EQ (live.evaluate ("document.getElementById('mix_vine').getAttribute('stroke-dasharray').split(' ')[0]").toString(), "101.79");
}

TEST (Editor, AStalledPageIsNeverShownHalfDrawn)
{
    // A loaded machine can hold the web process up for seconds: the editor keeps its paper
    // (and a loading line) however long that takes, and shows the page once it has drawn.
    const auto before = webViewHelpers();
    LiveEditor live;

    int helper = 0;
    ASSERT_TRUE (test::eventually ([&] {
        for (const auto pid : webViewHelpers())
            if (! before.contains (pid))
                helper = pid;
        return helper != 0;
    }, 10s));
    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    ASSERT_FALSE (test::onMessageThread ([&] { return live.editor->isPageShown(); })) << "the page came up before it could be stalled";

    std::this_thread::sleep_for (3s);
    test::onMessageThread ([&] {
        EXPECT_FALSE (live.editor->isPageShown());
        EXPECT_EQ (live.editor->getWebView().getParentComponent(), nullptr);
        // The page lays itself out for the editor's size while it waits: a web view resized
        // as it appears shows black until it has drawn again.
        EXPECT_EQ (embeddedWebViewSize (live.editor->getWebView()).toString(), live.editor->getLocalBounds().getBottomRight().toString());
    });

    ASSERT_EQ (kill (helper, SIGCONT), 0);
    live.waitUntilLoaded();
}

TEST (Editor, RepaintsAtOnceAfterIdling)
{
    // A window with nothing to paint stops its frame clock once it has let go of its last drawn
    // image (3 s after drawing it), and a repaint must start the clock again: else what JUCE
    // paints itself while the page is not shown (the paper, the loading line, a problem notice)
    // would stay on screen as it was. The page is held up here, so the editor shows its paper,
    // and after a second its loading line.
    using Clock = std::chrono::steady_clock;
    const auto within = [] (std::chrono::milliseconds timeout, auto&& condition) -> std::optional<Clock::time_point> {
        for (const auto deadline = Clock::now() + timeout; Clock::now() < deadline; std::this_thread::sleep_for (1ms))
            if (condition())
                return Clock::now();
        return {};
    };

    struct Mark final : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff00ff00)); }
    };
    auto mark = std::make_unique<Mark>();

    const auto before = webViewHelpers();
    LiveEditor live;
    const auto helper = newWebViewHelper (before);
    ASSERT_NE (helper, 0);
    ASSERT_EQ (kill (helper, SIGSTOP), 0);
    ASSERT_FALSE (test::onMessageThread ([&] { return live.editor->isPageShown(); })) << "the page came up before it could be stalled";

    ScreenOfWindow screen (test::onMessageThread ([&] { return (::Window) (juce::pointer_sized_uint) live.editor->getPeer()->getNativeHandle(); }));
    const juce::Rectangle<int> lineArea (200, 225, 200, 30); // the middle of the 600 x 480 editor
    EXPECT_TRUE (within (5s, [&] { return screen.inkIn (lineArea) > 20; })) << "the loading line never reached the screen";

    // Then 4 s with nothing to paint, and one more thing to paint.
    std::this_thread::sleep_for (4s);
    const auto asked = test::onMessageThread ([&] {
        mark->setBounds (10, 10, 20, 20);
        live.editor->addAndMakeVisible (*mark);
        return Clock::now();
    });
    const auto shown = within (1s, [&] { return screen.pixels ({ 20, 20, 1, 1 }) == std::vector<juce::uint32> { 0x00ff00 }; });
    EXPECT_TRUE (shown.has_value()) << "a repaint asked for after idling never reached the screen";
    if (shown.has_value())
    {
        EXPECT_LT (*shown - asked, 100ms) << std::chrono::duration_cast<std::chrono::milliseconds> (*shown - asked).count() << " ms";
    }

    test::onMessageThread ([&] { mark = nullptr; });
    ASSERT_EQ (kill (helper, SIGCONT), 0);
    live.waitUntilLoaded();
}

TEST (Editor, SleepsWhileNothingHappens)
{
    // An open editor with nothing new to show leaves the host's machine alone: its threads wait
    // for work. Its own look at the preset name and tempo (20 Hz) wakes the message thread 20
    // times a second; a frame clock left running (100 Hz under Xvfb) or a web-view reader
    // polling every 10 ms would add a hundred. JUCE's timer thread, which wakes for every timer
    // callback it hands the message thread, is left out: a timer of the test's own starts it
    // before the editor, whose threads (and the message thread) are the ones counted.
    juce::TimedCallback startsTheTimerThread ([] {});
    test::onMessageThread ([&] {
        startsTheTimerThread.startTimer (1000);
        startsTheTimerThread.stopTimer();
    });
    const auto before = test::contextSwitchesByThread();

    LiveEditor live;
    live.waitUntilLoaded();
    // The window keeps its last drawn image for 3 s, and its frame clock runs till it lets go.
    std::this_thread::sleep_for (4s);

    auto threads = test::wakeupsOver (3s);
    threads.erase (std::remove_if (threads.begin(), threads.end(), [&] (const test::ThreadWakeups& thread) {
        return thread.id != (int) getpid() && before.count (thread.id) > 0;
    }), threads.end());
    for (auto& thread : threads)
        thread.name = thread.id == (int) getpid() ? "message thread" : "the editor's";
    EXPECT_LT (threads.front().perSecond, 50.0) << test::describe (threads);
}

TEST (Editor, LoadsItsPageWithTheRuntimeLibrariesAlone)
{
    // A user's machine has the runtime packages of WebKitGTK, GTK and GLib, whose files go by
    // versioned names (libgtk-3.so.0): the unversioned ones come with the -dev packages only.
    // ctest runs this as EditorWithRuntimeLibrariesOnly, with a library preloaded that refuses
    // those names as such a machine does, here and in the web view's own process.
    if (juce::SystemStats::getEnvironmentVariable ("TOVREL_RUNTIME_LIBRARIES_ONLY", {}).isEmpty())
        GTEST_SKIP() << "run by ctest as EditorWithRuntimeLibrariesOnly";

    ASSERT_EQ (dlopen ("libgtk-3.so", RTLD_LAZY), nullptr) << "the development names are not refused";
    LiveEditor live;
    live.waitUntilLoaded();
}

TEST (Editor, ThePageFollowsThePresetNameAndTheTempoDivision)
{
    LiveEditor live;
    live.waitUntilLoaded();

    // A host restores a session with another preset while the editor is open.
    juce::MemoryBlock session;
    test::onMessageThread ([&] {
        live.processor->presetManager.setCurrentPresetName ("Thick Vocals");
        live.processor->getStateInformation (session);
        live.processor->presetManager.setCurrentPresetName ("Default");
    });
    EXPECT_EQ (live.waitForPage ("document.querySelector ('#presetName .preset-name-text').textContent", "Default"), "Default");
    test::onMessageThread ([&] { live.processor->setStateInformation (session.getData(), (int) session.getSize()); });
    EXPECT_EQ (live.waitForPage ("document.querySelector ('#presetName .preset-name-text').textContent", "Thick Vocals"), "Thick Vocals");

    // Synced, 5 Hz at 120 bpm plays eighth notes (4 Hz).
    test::onMessageThread ([&] {
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::wobbleRate), 5.0f);
        test::setPlain (live.processor->parameters, Parameters::id (Parameters::wobbleSync), 1.0f);
    });
    EXPECT_EQ (live.waitForPage ("document.getElementById('wobble_rate_value').textContent", "1/8"), "1/8");
}

TEST (Editor, PageAndParametersFollowEachOther)
{
    LiveEditor live;
    live.waitUntilLoaded();

    // A real drag (X's own pointer, as a user's) on the Mix knob, 50 px up from 50 %: the page
    // asks for 75 %, the processor takes it.
    const auto knob = live.evaluate ("(() => { const box = document.querySelector ('#mix_knob .knob-visual').getBoundingClientRect();"
                                     " return Math.round (box.left + box.width / 2) + ' ' + Math.round (box.top + box.height / 2); })()")
                          .toString();
    const auto screen = test::onMessageThread ([&] { return live.editor->getScreenPosition(); });
    const auto x = screen.x + knob.upToFirstOccurrenceOf (" ", false, false).getIntValue();
    const auto y = screen.y + knob.fromFirstOccurrenceOf (" ", false, false).getIntValue();
    const auto drag = "xdotool mousemove " + juce::String (x) + " " + juce::String (y) + " sleep 0.2 mousedown 1 sleep 0.1"
                      " mousemove " + juce::String (x) + " " + juce::String (y - 25) + " sleep 0.1"
                      " mousemove " + juce::String (x) + " " + juce::String (y - 50) + " sleep 0.1 mouseup 1";
    ASSERT_EQ (std::system (drag.toRawUTF8()), 0);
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
    const auto before = webViewHelpers();
    juce::Array<int> started;
    {
        LiveEditor live;
        live.waitUntilLoaded();

        for (const auto pid : webViewHelpers())
            if (! before.contains (pid))
                started.add (pid);

        EXPECT_FALSE (started.isEmpty());
    }

    const auto stillRunning = [&] {
        const auto helpers = webViewHelpers();
        return std::any_of (started.begin(), started.end(), [&] (int pid) { return helpers.contains (pid); });
    };

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (stillRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (100ms);
    EXPECT_FALSE (stillRunning());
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
        EXPECT_EQ (live.callNative ("loadPreset"), R"({"success":false,"name":"","error":"no preset of that name"})");
        EXPECT_EQ (linesOfOurs (::testing::internal::GetCapturedStderr()), "");
    }

    EXPECT_EQ (live.callNative ("loadPreset", R"(["Cassette Lo-Fi"])"), R"({"success":true,"name":"Cassette Lo-Fi","error":""})");
    EXPECT_FLOAT_EQ (live.plain (Parameters::id (Parameters::focusHigh)), 10000.0f);
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Cassette Lo-Fi")");
    EXPECT_EQ (live.waitForPage ("document.getElementById('unison_voices').value", "0"), "0");

    {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ (live.callNative ("savePreset", R"(["Default"])"), R"({"success":false,"name":"","error":"\"Default\" is a factory preset"})");
        EXPECT_EQ (linesOfOurs (::testing::internal::GetCapturedStderr()), "[PresetManager] Cannot save preset \"Default\": \"Default\" is a factory preset\n");
    }

    EXPECT_EQ (live.callNative ("savePreset", R"(["Mine", "ignored"])"), R"({"success":true,"name":"Mine","error":""})");
    EXPECT_TRUE (presetsFolder ("User").getChildFile ("Mine.json").existsAsFile());
    EXPECT_EQ (live.callNative ("renamePreset", R"(["Mine", "Yours"])"), R"({"success":true,"name":"Yours","error":""})");
    EXPECT_EQ (live.callNative ("renamePreset", R"(["Yours"])"), R"({"success":false,"name":"","error":"no name to rename to"})");
    EXPECT_EQ (live.callNative ("deletePreset", R"(["Yours"])"), R"({"success":true,"name":"Yours","error":""})");
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Default")");
    EXPECT_EQ (live.callNative ("deletePreset", R"(["Thick Vocals"])"),
               R"({"success":false,"name":"","error":"\"Thick Vocals\" is a factory preset, which cannot be deleted"})");
    EXPECT_EQ (live.callNative ("deletePreset"), R"({"success":false,"name":"","error":"there is no user preset named \"\""})");

    // A and B, as the page sees them.
    EXPECT_EQ (live.callNative ("getCompareState"), R"({"active":"A"})");
    EXPECT_EQ (live.callNative ("selectCompareSlot", R"(["B"])"), R"({"active":"B"})");
    EXPECT_EQ (live.callNative ("copyCompareSlot"), R"({"active":"B"})");
    EXPECT_EQ (live.callNative ("selectCompareSlot", R"(["C"])"), R"({"active":"B"})");
    EXPECT_EQ (live.callNative ("selectCompareSlot", R"(["A"])"), R"({"active":"A"})");

    // A preset kept before a load comes back, name and all, as the page's undo asks.
    const auto kept = live.callNative ("keepCurrentPreset");
    EXPECT_EQ (live.callNative ("loadPreset", R"(["Supersaw Synth"])"), R"({"success":true,"name":"Supersaw Synth","error":""})");
    EXPECT_EQ (live.callNative ("restoreKeptPreset", "[" + kept + "]"), "true");
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Default")");
    EXPECT_EQ (live.callNative ("restoreKeptPreset", "[99]"), "false");
    EXPECT_EQ (live.callNative ("restoreKeptPreset"), "false");
}

TEST (EditorPresetFunctions, NamesInAnyScriptCrossTheBridgeWhole)
{
    // Each call carries a name outside ASCII both ways; a message cut short would leave the
    // bridge out of step, and every later call unanswered.
    presetsFolder ("User").deleteRecursively();
    LiveEditor live;
    live.waitUntilLoaded();

    for (const auto* name : { "Ch\xc3\xb6rus", "Caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "Wide \xf0\x9f\x8e\xb8 Pad",
                              "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "Cafe\xcc\x81" })
    {
        const juce::String text (juce::CharPointer_UTF8 { name });
        const auto quoted = juce::JSON::toString (text);
        SCOPED_TRACE (text);

        EXPECT_EQ (live.callNative ("savePreset", "[" + quoted + "]"), R"({"success":true,"name":)" + quoted + R"(,"error":""})");
        EXPECT_TRUE (juce::File (presetsFolder ("User").getFullPathName() + "/" + text + ".json").existsAsFile());
        EXPECT_EQ (live.callNative ("getCurrentPreset"), quoted);
        EXPECT_TRUE (live.callNative ("getPresetList").contains (quoted));
        EXPECT_EQ (live.callNative ("loadPreset", "[" + quoted + "]"), R"({"success":true,"name":)" + quoted + R"(,"error":""})");
    }

    // And the bridge is still in step for plain names.
    EXPECT_EQ (live.callNative ("savePreset", R"(["Plain Two"])"), R"({"success":true,"name":"Plain Two","error":""})");
}

TEST (EditorHistory, UndoAndRedoReachTheHostAsOneGesturePerParameter)
{
    LiveEditor live;
    live.waitUntilLoaded();

    // Two steps made on the page: three turns of the Mix knob by key (one burst), and a menu.
    live.evaluate ("(() => { const knob = document.getElementById ('mix_knob'); knob.focus();"
                   "  for (let i = 0; i < 3; ++i) knob.dispatchEvent (new KeyboardEvent ('keydown', { key: 'ArrowUp', bubbles: true }));"
                   "  return true; })()");
    ASSERT_TRUE (test::eventually ([&] { return test::plainValue (live.processor->parameters, Parameters::id (Parameters::mix)) > 50.5f; }));
    std::this_thread::sleep_for (800ms); // the burst ends after half a second of quiet
    live.evaluate ("(() => { const menu = document.getElementById ('unison_voices'); menu.value = '4';"
                   "  menu.dispatchEvent (new Event ('change', { bubbles: true })); return true; })()");
    ASSERT_TRUE (test::eventually ([&] { return juce::exactlyEqual (test::plainValue (live.processor->parameters, Parameters::id (Parameters::unisonVoices)), 4.0f); }));
    const auto turnedMix = live.plain (Parameters::id (Parameters::mix));

    test::GestureCounter host;
    test::onMessageThread ([&] { live.processor->addListener (&host); });
    const auto press = [&] (const char* button) {
        live.evaluate (juce::String ("document.getElementById ('") + button + "').click(), true");
    };

    // Undo the menu, then the knob: each parameter back as one gesture of its own.
    press ("undoButton");
    ASSERT_TRUE (test::eventually ([&] { return juce::exactlyEqual (test::plainValue (live.processor->parameters, Parameters::id (Parameters::unisonVoices)), 1.0f); }));
    press ("undoButton");
    ASSERT_TRUE (test::eventually ([&] { return juce::exactlyEqual (test::plainValue (live.processor->parameters, Parameters::id (Parameters::mix)), 50.0f); }));
    press ("redoButton");
    ASSERT_TRUE (test::eventually ([&] { return juce::exactlyEqual (test::plainValue (live.processor->parameters, Parameters::id (Parameters::mix)), turnedMix); }));
    std::this_thread::sleep_for (300ms);
    test::onMessageThread ([&] { live.processor->removeListener (&host); });

    const std::map<int, int> expected { { (int) Parameters::unisonVoices, 1 }, { (int) Parameters::mix, 2 } };
    EXPECT_EQ (host.begun, expected);
    EXPECT_EQ (host.ended, expected);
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

    const auto elsewhere = presetsFolder ("User").getParentDirectory().getSiblingFile ("elsewhere");
    elsewhere.createDirectory();

    // Cancelled save.
    live.startNative ("s1", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (1));
    EXPECT_EQ (dialogs[0].flags, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    closeLast (juce::File());
    EXPECT_EQ (live.answerOf ("s1"), R"({"success":false,"name":"","error":""})");

    // A name typed in another folder still lands in the user folder.
    live.startNative ("s2", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (2));
    closeLast (elsewhere.getChildFile ("Warm Room.json"));
    EXPECT_EQ (live.answerOf ("s2"), R"({"success":true,"name":"Warm Room","error":""})");
    EXPECT_TRUE (presetsFolder ("User").getChildFile ("Warm Room.json").existsAsFile());
    EXPECT_FALSE (elsewhere.getChildFile ("Warm Room.json").exists());

    // A factory name is refused.
    live.startNative ("s3", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (3));
    ::testing::internal::CaptureStderr();
    closeLast (elsewhere.getChildFile ("Default.json"));
    EXPECT_EQ (live.answerOf ("s3"), R"({"success":false,"name":"","error":"\"Default\" is a factory preset"})");
    EXPECT_EQ (linesOfOurs (::testing::internal::GetCapturedStderr()), "[PresetManager] Cannot save preset \"Default\": \"Default\" is a factory preset\n");

    // Loading a file from outside the preset folders.
    const auto outside = elsewhere.getChildFile ("Night Drive.json");
    outside.replaceWithText (R"({"parameters": {"mix": 0.3}})");
    live.startNative ("l1", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (4));
    EXPECT_EQ (dialogs[3].flags, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    closeLast (outside);
    EXPECT_EQ (live.answerOf ("l1"), R"({"success":true,"name":"Night Drive","error":""})");
    EXPECT_FLOAT_EQ (live.plain (Parameters::id (Parameters::mix)), 30.0f);
    EXPECT_EQ (live.callNative ("getCurrentPreset"), R"("Night Drive")");

    // A file that is not JSON: the answer says why, for the page to tell the user.
    const auto notJson = elsewhere.getChildFile ("notes.json");
    notJson.replaceWithText ("these are not settings");
    live.startNative ("l2", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (5));
    ::testing::internal::CaptureStderr();
    closeLast (notJson);
    EXPECT_EQ (live.answerOf ("l2"), R"({"success":false,"name":"","error":"not a Tovrel preset"})");
    EXPECT_EQ (linesOfOurs (::testing::internal::GetCapturedStderr()), "[PresetManager] Failed to parse preset file: " + notJson.getFullPathName().toStdString() + "\n");

    // A dialog replaced by a newer one never answers.
    live.startNative ("s4", "savePresetWithDialog", "[]");
    ASSERT_TRUE (dialogOpened (6));
    live.startNative ("l3", "loadPresetFromFile", "[]");
    ASSERT_TRUE (dialogOpened (7));
    test::onMessageThread ([&] { dialogs[5].close (elsewhere.getChildFile ("Too Late.json")); });
    closeLast (juce::File());
    EXPECT_EQ (live.answerOf ("l3"), R"({"success":false,"name":"","error":""})");
    EXPECT_EQ (live.answerOf ("s4", 1s), "pending");
    EXPECT_FALSE (presetsFolder ("User").getChildFile ("Too Late.json").exists());

    elsewhere.deleteRecursively();
}
