// The built CLAP plug-in under a CLAP host of the test's own: what it lists, its parameters'
// texts as the VST3 shows them, events and modulation at their own sample, sessions that the
// VST3 and the CLAP read from each other, every rate and block size, and its editor.

#include "host/ClapDirectHost.h"
#include "host/Vst3DirectHost.h"
#include "parameters/Parameters.h"
#include "support/Signals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gtest/gtest.h>

namespace
{
// Loads the built CLAP and VST3 once for the whole suite, then lets each test create its own
// instances from those two shared modules. In most tests the VST3 is the reference: both plug-ins
// get the same input blocks and settings, and their texts, values or samples are compared, audio
// mostly to an exact difference of zero. The CLAP is addressed in plain values and the VST3 in
// normalised ones from 0 to 1, so tests convert between the two. The editor test works on a real X
// window instead, reading its pixels and dragging with the pointer. Instances must be gone before
// the modules they came from, which holds because tests keep them in locals.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// GoogleTest builds a new fixture object for each test, so what has to last across tests is static
// here.
class Clap : public ::testing::Test
{
protected:
    // Runs once before the first test. A load that fails is only recorded in the module's error,
    // which SetUp then checks.
    static void SetUpTestSuite()
    {
        test::onMessageThread ([] {
            module = std::make_unique<test::clap::Module> (TOVREL_CLAP_MODULE);
            vst3Module = std::make_unique<test::vst3::Module> (TOVREL_VST3_BUNDLE);
        });
    }

    static void TearDownTestSuite()
    {
        // By now each test's local instances are destroyed, so nothing still uses the libraries.
        // Resetting the pointers here also keeps the unloading on the message thread, instead of
        // leaving it to static destruction at exit.
        test::onMessageThread ([] {
            module = nullptr;
            vst3Module = nullptr;
        });
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a
        // module that failed to load.
        ASSERT_TRUE (module->error.isEmpty()) << module->error;
        ASSERT_TRUE (vst3Module->error.isEmpty()) << vst3Module->error;
    }

    // Returns null when the instance reports an error, after recording the failure. The check is
    // an EXPECT because ASSERT can only be used in functions returning void; callers therefore
    // have to test the pointer themselves before using it.
    static std::unique_ptr<test::clap::Instance> clapInstance (double rate = sampleRate, int maxFrames = blockSize)
    {
        auto instance = std::make_unique<test::clap::Instance> (*module, rate, (uint32_t) maxFrames);
        EXPECT_TRUE (instance->error.isEmpty()) << instance->error;
        return instance->error.isEmpty() ? std::move (instance) : nullptr;
    }

    // The same contract as clapInstance: null on error, to be tested by the caller.
    static std::unique_ptr<test::vst3::Instance> vst3Instance (double rate = sampleRate, int maxFrames = blockSize)
    {
        auto instance = std::make_unique<test::vst3::Instance> (*vst3Module, rate, maxFrames);
        EXPECT_TRUE (instance->error.isEmpty()) << instance->error;
        return instance->error.isEmpty() ? std::move (instance) : nullptr;
    }

    // Set in SetUpTestSuite and cleared in TearDownTestSuite; the instance helpers dereference
    // them without a check.
    static inline std::unique_ptr<test::clap::Module> module;
    static inline std::unique_ptr<test::vst3::Module> vst3Module;
};

/** The VST3's text for a parameter at a normalised value. */
juce::String vst3Text (test::vst3::Instance& instance, Steinberg::Vst::ParamID id, double normalised)
{
    Steinberg::Vst::String128 text {};
    instance.getController().getParamStringByValue (id, normalised, text);
    // Steinberg's and JUCE's 16-bit character types are distinct, hence the cast. The text has to
    // end in a zero, which the zeroed array provides if nothing is written.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

/** What an X11 window shows. */
juce::Image capture (Display* display, Window window)
{
    // Zeroed first, so a failed query leaves a size of 0 by 0, which the next lines raise to 1 by
    // 1, since an image needs at least one pixel each way.
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, window, &attributes);
    juce::Image shot (juce::Image::RGB, juce::jmax (1, attributes.width), juce::jmax (1, attributes.height), true);

    if (auto* image = XGetImage (display, window, 0, 0, (unsigned) shot.getWidth(), (unsigned) shot.getHeight(), AllPlanes, ZPixmap))
    {
        // Each pixel is taken as 0xRRGGBB, as a 24-bit TrueColor visual delivers it. The OR fills
        // in the alpha byte: 0x00ffffff becomes 0xffffffff, opaque white.
        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                shot.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (image, x, y) | 0xff000000u));
        // XGetImage allocates the image for its caller, so each capture has to free it; the editor
        // test captures many times while it waits.
        XDestroyImage (image);
    }

    return shot;
}

/** How many pixels are ink-dark, as the page's text and rules are and its paper is not. */
int darkPixelsOf (const juce::Image& image)
{
    // Perceived brightness runs from 0 for black to 1 for white, so a white window background adds
    // nothing to the count.
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.43f)
                ++count;
    return count;
}

juce::String clapText (const test::clap::Instance& instance, clap_id id, double value)
{
    // Zeroed, so a call that writes nothing gives an empty string and not stray bytes.
    char text[CLAP_NAME_SIZE] {};
    EXPECT_TRUE (instance.params().value_to_text (&instance.getPlugin(), id, value, text, sizeof (text)));
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST_F (Clap, ListsAStereoEffectWithItsParametersAndTheHostsBypass)
{
    auto clap = clapInstance();
    auto vst3 = vst3Instance();
    ASSERT_TRUE (clap && vst3);

    const auto& plugin = clap->getPlugin();
    EXPECT_STREQ (plugin.desc->name, "Tovrel");
    EXPECT_STREQ (plugin.desc->vendor, "Halvorn Audio");
    juce::StringArray features;
    // CLAP ends the feature list with a null pointer and gives no count.
    for (auto** feature = plugin.desc->features; *feature != nullptr; ++feature)
        features.add (*feature);
    // StringArray compares element by element, so the order of the features matters as well.
    EXPECT_EQ (features, juce::StringArray ({ "audio-effect", "chorus", "stereo" }));

    const auto* ports = clap->extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    // Input and output ports are listed separately; each side must have exactly one stereo port.
    for (const bool isInput : { true, false })
    {
        clap_audio_port_info_t port {};
        ASSERT_EQ (ports->count (&plugin, isInput), 1u);
        ASSERT_TRUE (ports->get (&plugin, 0, isInput, &port));
        EXPECT_EQ (port.channel_count, 2u);
        EXPECT_STREQ (port.port_type, CLAP_PORT_STEREO);
    }

    // The eighteen, under the VST3's IDs and names, stepped where they take steps, modulatable
    // where they have a continuous range; and the bypass.
    ASSERT_EQ (clap->params().count (&plugin), (uint32_t) Parameters::count + 1);
    for (uint32_t index = 0; index < Parameters::count; ++index)
    {
        const auto& description = Parameters::all[index];
        SCOPED_TRACE (description.name);
        clap_param_info_t info {};
        ASSERT_TRUE (clap->params().get_info (&plugin, index, &info));
        EXPECT_STREQ (info.name, description.name);
        // Comparing optionals makes a name the VST3 lacks a plain failure, with no empty optional
        // dereferenced. Equal IDs are also what lets the later tests use one ID for both plug-ins.
        EXPECT_EQ (vst3->idOf (description.name), std::optional<Steinberg::Vst::ParamID> (info.id));
        // The CLAP publishes the plain range, not 0 to 1, so these must equal the table's own
        // figures exactly.
        EXPECT_EQ (info.min_value, description.start);
        EXPECT_EQ (info.max_value, description.end);
        EXPECT_EQ (info.default_value, description.defaultValue);
        const bool continuous = description.kind == Parameters::Kind::continuous;
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, ! continuous);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_MODULATABLE) != 0, continuous);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
    }

    clap_param_info_t bypass {};
    // The bypass comes right after the table's parameters, so its index equals their count.
    ASSERT_TRUE (clap->params().get_info (&plugin, Parameters::count, &bypass));
    EXPECT_NE (bypass.flags & CLAP_PARAM_IS_BYPASS, 0u);
    EXPECT_EQ (clap->extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY)->get (&plugin), 0u);
}

TEST_F (Clap, EveryParametersTextReadsAsInTheVst3AndBack)
{
    auto clap = clapInstance();
    auto vst3 = vst3Instance();
    ASSERT_TRUE (clap && vst3);

    for (uint32_t index = 0; index < Parameters::count; ++index)
    {
        const auto& description = Parameters::all[index];
        const auto id = *clap->idOf (description.name);
        // The interval of 0 means no snapping; the skew bends the proportion as the parameter's
        // own scale does.
        const auto range = juce::NormalisableRange<double> (description.start, description.end, 0.0, description.skew);

        for (const double proportion : { 0.0, 0.137, 0.5, 0.9, 1.0 })
        {
            // Stepped parameters need whole values. With an end of 3, the proportions 0.137, 0.5
            // and 0.9 give 0.411, 1.5 and 2.7, rounded to 0, 2 and 3.
            const auto plain = description.kind == Parameters::Kind::continuous ? range.convertFrom0to1 (proportion)
                                                                               : std::round (proportion * description.end);
            SCOPED_TRACE (juce::String (description.name) + " at " + juce::String (plain));
            const auto text = clapText (*clap, id, plain);
            // The same value in each format's units: plain for the CLAP, turned back into a
            // proportion for the VST3.
            EXPECT_EQ (text, vst3Text (*vst3, id, range.convertTo0to1 (plain)));

            // Read back, the text names the value it was written from.
            double readBack = 0.0;
            // The texts are compared, not the numbers, because a text may show fewer digits than
            // the value has. What counts is that the value read back is written the same way
            // again.
            ASSERT_TRUE (clap->params().text_to_value (&clap->getPlugin(), id, text.toRawUTF8(), &readBack));
            EXPECT_EQ (clapText (*clap, id, readBack), text);
        }
    }
}

TEST_F (Clap, AnEventSoundsFromItsOwnSampleAsInTheVst3)
{
    const auto input = test::noise (2, 8 * blockSize, 0.5f, 9);

    // The first, second, an inner and the last sample of a block. Each offset gets new instances,
    // so no settings or audio history carry over from the one before.
    for (const int offset : { 0, 1, 37, blockSize - 1 })
    {
        SCOPED_TRACE (offset);
        auto clap = clapInstance();
        auto vst3 = vst3Instance();
        ASSERT_TRUE (clap && vst3);

        const auto mix = *clap->idOf ("Mix"), width = *clap->idOf ("Width"), monoSafe = *clap->idOf ("Mono Safe");
        juce::AudioBuffer<float> fromClap (2, input.getNumSamples()), fromVst3 (2, input.getNumSamples());

        for (int block = 0; block < 8; ++block)
        {
            const int start = block * blockSize;
            // The full width from the start; in the fourth block Mix and Width move at the offset.
            std::vector<test::clap::Event> events;
            std::vector<test::vst3::Point> points;
            if (block == 0)
            {
                // Sent in both formats at sample 0 of the first block, so the two plug-ins share
                // their settings from the start.
                events.push_back ({ test::clap::Event::value, monoSafe, 0, 0.0 });
                points.push_back ({ monoSafe, 0, 0.0 });
            }
            if (block == 3)
            {
                // The same two moves in each format's units: 90 and 180 plain for the CLAP are
                // both 0.9 normalised for the VST3. The fourth block starts at sample 1536, so an
                // offset of 37 means sample 1573 of the whole run.
                events.push_back ({ test::clap::Event::value, mix, (uint32_t) offset, 90.0 });
                events.push_back ({ test::clap::Event::value, width, (uint32_t) offset, 180.0 });
                points.push_back ({ mix, offset, 0.9 });
                points.push_back ({ width, offset, 0.9 });
            }

            ASSERT_EQ (clap->process (input, fromClap, start, blockSize, 48000 + start, events), CLAP_PROCESS_CONTINUE);
            // Handed over by pointer, so it has to live until process returns.
            test::vst3::ParameterChanges changes (points);
            ASSERT_EQ (vst3->process (input, fromVst3, start, blockSize, 48000 + start, &changes), Steinberg::kResultOk);
        }

        // Exact equality, over the blocks before the change as well as after it. A plug-in that
        // moved a parameter at the block's start, or one sample off, would part from the other
        // here.
        EXPECT_EQ (test::largestDifference (fromClap, fromVst3), 0.0f);
    }
}

TEST_F (Clap, ModulationPlaysOnTopOfTheSetValueAndLeavesItAlone)
{
    const auto input = test::noise (2, 16 * blockSize, 0.5f, 10);
    // Two instances with the same input and settings; only the first gets modulation, so whatever
    // differs between the outputs comes from it.
    auto modulated = clapInstance();
    auto plain = clapInstance();
    ASSERT_TRUE (modulated && plain);
    const auto mix = *modulated->idOf ("Mix");

    juce::AudioBuffer<float> withModulation (input), without (input);
    for (int block = 0; block < 16; ++block)
    {
        // Mix up by 40 % in the fourth block, back to nothing in the eighth.
        std::vector<test::clap::Event> events;
        // Modulation is an offset that holds until the next such event, so with Mix at 50 the
        // plug-in plays at 90 from sample 3 * 512 + 100 = 1636 until the amount returns to 0 at
        // sample 3684.
        if (block == 3)
            events.push_back ({ test::clap::Event::modulation, mix, 100, 40.0 });
        if (block == 7)
            events.push_back ({ test::clap::Event::modulation, mix, 100, 0.0 });

        modulated->process (input, withModulation, block * blockSize, blockSize, block * blockSize, events);
        plain->process (input, without, block * blockSize, blockSize, block * blockSize);

        // No value event is sent in this test, so 50 is Mix's default; it has to read the same in
        // each block, modulated or not.
        EXPECT_EQ (modulated->valueOf (mix), 50.0) << "the set value stays as it is";
    }

    // Heard while it lasts, and gone once Mix has glided back (50 ms).
    float during = 0.0f;
    // Looks only at blocks 4 to 6, samples 2048 to 3583, which lie wholly within the modulated
    // stretch.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 4 * blockSize; i < 7 * blockSize; ++i)
            during = std::max (during, std::abs (withModulation.getSample (ch, i) - without.getSample (ch, i)));
    EXPECT_GT (during, 0.01f);
    // 50 ms at 48 kHz are 2400 samples, so the comparison starts at 3584 + 100 + 2400 + 1 = 6085
    // of 8192. From there the outputs must match exactly, with no trace of the modulation left.
    EXPECT_EQ (test::largestDifference (withModulation, without, 7 * blockSize + 100 + 2400 + 1), 0.0f);
}

TEST_F (Clap, ASessionReadsIntoTheVst3AndBack)
{
    auto clap = clapInstance();
    auto vst3 = vst3Instance();
    ASSERT_TRUE (clap && vst3);
    const auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> output (2, blockSize);

    // Settings made in the CLAP, a session saved there and opened in the VST3.
    clap->process (input, output, 0, blockSize, 0, { { test::clap::Event::value, *clap->idOf ("Mix"), 0, 20.0 },
                                                     { test::clap::Event::value, *clap->idOf ("Unison Voices"), 0, 4.0 },
                                                     { test::clap::Event::value, *clap->idOf ("Focus High"), 0, 7000.0 } });
    // The CLAP's saved bytes go to the VST3 unchanged, with no conversion in between.
    vst3->restoreState (clap->saveState());
    for (const auto& description : Parameters::all)
    {
        const auto id = *clap->idOf (description.name);
        double fromVst3 = 0.0;
        test::onMessageThread ([&] { fromVst3 = vst3->getController().getParamNormalized (id); });
        const auto range = juce::NormalisableRange<double> (description.start, description.end, 0.0, description.skew);
        // The VST3 reports a normalised value, so the way back to plain can round. The tolerance
        // is a thousandth of the range: 0.1 for a range of 0 to 100.
        EXPECT_NEAR (range.convertFrom0to1 (fromVst3), clap->valueOf (id), 1.0e-3 * (description.end - description.start)) << description.name;
    }

    // And back: the VST3's session, wrapper's data and all, read by a new CLAP instance.
    auto reopened = clapInstance();
    // A new instance starts from the defaults, so the changed settings can only have come from the
    // loaded session. The null test comes first and guards the call.
    ASSERT_TRUE (reopened && reopened->loadState (vst3->saveState()));
    for (const auto& description : Parameters::all)
    {
        const auto id = *clap->idOf (description.name);
        // Exact here, unlike above: both sides are plain CLAP values, so the round trip through
        // the VST3's session must lose nothing.
        EXPECT_EQ (reopened->valueOf (id), clap->valueOf (id)) << description.name;
    }
    EXPECT_GE (reopened->rescans, 1) << "the host is told the values changed";
}

TEST_F (Clap, PlaysAsTheVst3AtEveryRateAndBlockSize)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int length : { 1, 7, 512 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (length));
            // Prepared for just this block length, so each full block is as long as the instance
            // was told to expect.
            auto clap = clapInstance (rate, length);
            auto vst3 = vst3Instance (rate, length);
            ASSERT_TRUE (clap && vst3);

            // The 7 extra samples make the last block a short one for the longer lengths: 4103
            // samples are 8 blocks of 512 and one of 7, or 586 blocks of 7 and one of 1.
            const auto input = test::noise (2, 4096 + 7, 0.5f, 11);
            juce::AudioBuffer<float> fromClap (2, input.getNumSamples()), fromVst3 (2, input.getNumSamples());
            for (int start = 0; start < input.getNumSamples(); start += length)
            {
                const int n = std::min (length, input.getNumSamples() - start);
                clap->process (input, fromClap, start, n, start);
                vst3->process (input, fromVst3, start, n, start);
            }
            EXPECT_EQ (test::largestDifference (fromClap, fromVst3), 0.0f);
        }
    }
}

TEST_F (Clap, TheEditorOpensInTheHostsWindowAndClosesRepeatedly)
{
    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X display (run under xvfb-run)";

    // Declared outside the loop so that an instance outlives its round and overlaps with the next
    // one.
    std::unique_ptr<test::clap::Instance> previous;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, WhitePixel (display, DefaultScreen (display)));
        // Only a mapped window can be read back with XGetImage. Xlib queues requests, so the flush
        // makes sure the window exists on the server before the plug-in, given only its ID, looks
        // for it.
        XMapWindow (display, window);
        XFlush (display);

        auto instance = clapInstance();
        ASSERT_TRUE (instance);
        ASSERT_TRUE (instance->createGui (window));

        // The host's timer drives the editor until its page is drawn in the window: its ink
        // (labels, rules, text), which the paper shown before it has none of.
        const auto shot = [&] { return capture (display, window); };
        // Drawing happens some time after createGui returns, so the window is captured again and
        // again, for up to 30 seconds, until enough dark pixels appear.
        const bool drawn = test::eventually ([&] { return darkPixelsOf (shot()) > 800; }, std::chrono::seconds (30));
        EXPECT_TRUE (drawn) << "ticks: " << instance->ticks;
        EXPECT_GT (instance->ticks, 0);

        // The screenshot is optional: it is written only when the variable names a folder, and
        // only in the first round.
        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("TOVREL_SCREENSHOT_DIR", {}); folder.isNotEmpty() && round == 0)
        {
            juce::File (folder).createDirectory();
            juce::FileOutputStream out (juce::File (folder).getChildFile ("clap-editor.png"));
            // FileOutputStream opens an existing file at its end, so without going back and
            // truncating, a second run would append its picture to the old one.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (shot(), out);
        }

        if (round == 0)
        {
            // A drag on the Mix knob (where the page puts it at its own size), 50 px up from
            // 50 %: the host is asked to flush, and hears the gesture and the new value.
            ASSERT_EQ (std::system ("xdotool mousemove 430 385 sleep 0.2 mousedown 1 sleep 0.1 mousemove 430 360 sleep 0.1"
                                    " mousemove 430 335 sleep 0.1 mouseup 1"), 0);
            const auto mix = *instance->idOf ("Mix");
            // The pointer events reach the editor asynchronously, so the value is polled for
            // instead of read once.
            EXPECT_TRUE (test::eventually ([&] { return std::abs (instance->valueOf (mix) - 75.0) < 0.01; }));
            EXPECT_GE (instance->flushRequests, 1);
            // Flushes on each try, since the events come out over time, and stops once the
            // gesture's end is the last one sent. Only then are the lists complete enough to check
            // below.
            EXPECT_TRUE (test::eventually ([&] {
                instance->flush();
                return ! instance->sent.empty() && instance->sent.back() == CLAP_EVENT_PARAM_GESTURE_END;
            }));
            const auto& sent = instance->sent;
            EXPECT_NE (std::find (sent.begin(), sent.end(), CLAP_EVENT_PARAM_GESTURE_BEGIN), sent.end());
            // Guards the two calls of back() below, which are undefined on an empty vector.
            ASSERT_FALSE (instance->sentValues.empty());
            EXPECT_EQ (instance->sentValues.back().first, mix);
            EXPECT_NEAR (instance->sentValues.back().second, 75.0, 0.01);
        }

        uint32_t width = 0, height = 0;
        test::onMessageThread ([&] { instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI)->get_size (&instance->getPlugin(), &width, &height); });
        EXPECT_GE (width, 450u);
        EXPECT_GE (height, 360u);

        // A host resize reaches the editor; closing it leaves the instance playing.
        test::onMessageThread ([&] { instance->extension<clap_plugin_gui_t> (CLAP_EXT_GUI)->set_size (&instance->getPlugin(), 900, 700); });
        // Has to come before XDestroyWindow, which destroys child windows too and would take the
        // editor's window from under it.
        instance->destroyGui();
        const auto input = test::noise (2, blockSize);
        juce::AudioBuffer<float> output (2, blockSize);
        EXPECT_EQ (instance->process (input, output, 0, blockSize, 0), CLAP_PROCESS_CONTINUE);

        // The instance before this one goes while this one lives on.
        previous = std::move (instance);
        XDestroyWindow (display, window);
        XFlush (display);
    }

    // The third round's instance is still held here; it goes before the display is closed and
    // before the suite unloads the modules.
    previous = nullptr;
    XCloseDisplay (display);
}
