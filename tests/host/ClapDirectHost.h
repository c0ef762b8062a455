/*
 * Loads a plug-in module, drives an instance through its life and records what it sends back for a
 * test to inspect. Module opens the library and finds its factory; Instance creates and activates
 * the plug-in from it. Both report failure through their error string, so a test checks that
 * before using either. The plug-in calls back through tables of plain functions, which find the
 * Instance again by host_data or ctx and update its counters, lists and timers. A Module must
 * outlive the Instances made from it, because the plug-in's code is in the library it closes.
 */
#pragma once

// A CLAP host of the test's own, talking to the built plug-in through the CLAP interfaces alone
// (the headers Debian's dpf-source package carries): the module's entry and factory, an
// instance's parameters, events timed inside a block, state and editor. The host's main thread
// is the test's message thread, whose loop also runs the timers the plug-in registers.

#include "support/MessageThread.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace test::clap
{
/** The plug-in's module, loaded as a host loads it: its entry initialised with its path. */
class Module
{
public:
    explicit Module (const juce::String& path)
    {
        // RTLD_NOW resolves the symbols here, so a missing one is a load error with its text from
        // dlerror instead of a crash at the first call.
        handle = dlopen (path.toRawUTF8(), RTLD_LOCAL | RTLD_NOW);
        if (handle == nullptr)
        {
            error = "cannot load " + path + ": " + juce::String (dlerror());
            return;
        }

        entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
        if (entry == nullptr || ! entry->init (path.toRawUTF8()))
        {
            error = "no CLAP entry in " + path;
            // Cleared so that the destructor does not call deinit on an entry whose init failed;
            // the library is still closed.
            entry = nullptr;
            return;
        }

        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        if (factory == nullptr)
            error = "no plug-in factory in " + path;
    }

    ~Module()
    {
        // deinit is code inside the library, so it has to run before dlclose can unmap it.
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            dlclose (handle);
    }

    /** Why the module could not be used; empty when it can. */
    juce::String error;

    // Needs an empty error: after a failed load the pointer is null.
    const clap_plugin_factory_t& getFactory() const { return *factory; }

    /** An address inside the module. */
    const void* getEntryPoint() const { return entry; }

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;

    // A copy would call deinit and dlclose a second time for the same handle.
    JUCE_DECLARE_NON_COPYABLE (Module)
};

/** One automation event a host sends inside a block. */
struct Event
{
    enum Kind { value, modulation };
    Kind kind;
    clap_id parameter;
    // In samples from the start of the block.
    uint32_t offset;
    double amount; // the value, or the modulation's offset
};

/** A DAW's transport, playing at a steady tempo in 4/4: where a block at `position` starts. */
inline clap_event_transport_t playingAt (juce::int64 position, double sampleRate, double bpm = 120.0)
{
    clap_event_transport_t transport {};
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
                    | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    // For example, position 120000 at 48 kHz and 120 bpm is 2.5 seconds or 5 beats: floor (5 / 4)
    // gives bar 1, which starts at beat 4.
    const double seconds = (double) position / sampleRate, beats = seconds * bpm / 60.0;
    // CLAP carries seconds and beats as fixed-point integers, hence the factors and the rounding.
    transport.song_pos_seconds = std::llround (seconds * (double) CLAP_SECTIME_FACTOR);
    transport.song_pos_beats = std::llround (beats * (double) CLAP_BEATTIME_FACTOR);
    transport.tempo = bpm;
    transport.bar_number = (int32_t) std::floor (beats / 4.0);
    transport.bar_start = std::llround (transport.bar_number * 4.0 * (double) CLAP_BEATTIME_FACTOR);
    transport.tsig_num = transport.tsig_denom = 4;
    return transport;
}

/** One instance of the plug-in, with the host around it: made, activated and ended on the
    message thread; process() runs on the calling thread, the host's audio thread. */
class Instance
{
public:
    // The host table must be complete before create() runs, since the plug-in gets a pointer to it
    // and may call back while it initialises.
    Instance (const Module& module, double sampleRateToUse, uint32_t maxFrames) : sampleRate (sampleRateToUse)
    {
        host.host_data = this;
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void* { return static_cast<Instance*> (h->host_data)->hostExtension (id); };
        // These three requests are ignored: create() activates the plug-in once, the test itself
        // calls process(), and nothing here calls the plug-in's on_main_thread.
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        host.request_callback = [] (const clap_host_t*) {};

        error = onMessageThread ([&] { return create (module, maxFrames); });
    }

    ~Instance()
    {
        // The tickers fire on the message thread too, so none can run between the end of the
        // plug-in and the clearing of the map.
        onMessageThread ([&] {
            if (plugin != nullptr)
            {
                // The editor belongs to the plug-in, so it has to go while the plug-in still
                // exists.
                if (hasGui)
                    destroyGui();
                plugin->stop_processing (plugin);
                plugin->deactivate (plugin);
                plugin->destroy (plugin);
            }
            // Timers the plug-in did not unregister itself would otherwise call on_timer on an
            // instance that is gone.
            tickers.clear();
        });
    }

    /** Why the instance could not be made and activated; empty when it is ready to play. */
    juce::String error;

    const clap_plugin_t& getPlugin() const { return *plugin; }
    const clap_plugin_params_t& params() const { return *extension<clap_plugin_params_t> (CLAP_EXT_PARAMS); }

    // Null when the plug-in lacks the extension. The id has to match the type, as a cast from void
    // cannot check it.
    template <typename Extension>
    const Extension* extension (const char* id) const { return static_cast<const Extension*> (plugin->get_extension (plugin, id)); }

    /** The parameter the plug-in lists under this name. */
    std::optional<clap_id> idOf (const juce::String& name) const
    {
        // An entry that get_info refuses is passed over, and if two share a name the first one
        // wins.
        for (uint32_t i = 0; i < params().count (plugin); ++i)
        {
            clap_param_info_t info {};
            if (params().get_info (plugin, i, &info) && name == info.name)
                return info.id;
        }
        return std::nullopt;
    }

    double valueOf (clap_id id) const
    {
        // If the plug-in writes nothing for this id, the result stays NaN, which equals no number,
        // so a test comparing it fails instead of accepting a plausible 0.
        double value = std::nan ("");
        params().get_value (plugin, id, &value);
        return value;
    }

    /** Plays `numSamples` of `input` from `start` into the same place in `output`, the host's
        transport at `position`, with `events` inside the block. */
    clap_process_status process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int start, int numSamples,
                                 juce::int64 position, const std::vector<Event>& events = {})
    {
        // Both buffers need two channels and at least start + numSamples samples. `start` only
        // picks the place in the buffers; the place in the song comes from `position`.
        const float* inputs[] { input.getReadPointer (0, start), input.getReadPointer (1, start) };
        float* outputs[] { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        // CLAP uses one buffer type with non-const samples for both directions, hence the cast.
        // The null is the unused 64-bit data.
        clap_audio_buffer_t inputBus { const_cast<float**> (inputs), nullptr, 2, 0, 0 };
        clap_audio_buffer_t outputBus { outputs, nullptr, 2, 0, 0 };

        // The queue is filled before the plug-in is called, because the plug-in gets pointers into
        // it that a later push_back could invalidate. Events go out in the order given, and CLAP
        // expects them sorted by time, so the caller has to pass them by rising offset.
        queued.clear();
        for (const auto& event : events)
        {
            if (event.kind == Event::value)
            {
                clap_event_param_value_t value {};
                value.header = { sizeof (value), event.offset, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                value.param_id = event.parameter;
                // In CLAP, -1 is a wildcard: the event addresses the parameter as a whole, not one
                // note, port, channel or key.
                value.note_id = -1;
                value.port_index = value.channel = value.key = -1;
                value.value = event.amount;
                queued.push_back ({ value.header, {}, {} });
                queued.back().value = value;
            }
            else
            {
                // A modulation shifts the parameter without changing its base value, so it travels
                // as an event type of its own.
                clap_event_param_mod_t modulation {};
                modulation.header = { sizeof (modulation), event.offset, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0 };
                modulation.param_id = event.parameter;
                modulation.note_id = -1;
                modulation.port_index = modulation.channel = modulation.key = -1;
                modulation.amount = event.amount;
                queued.push_back ({ modulation.header, {}, {} });
                queued.back().modulation = modulation;
            }
        }

        const clap_input_events_t in { this, [] (const clap_input_events_t* list) { return (uint32_t) static_cast<Instance*> (list->ctx)->queued.size(); },
                                       [] (const clap_input_events_t* list, uint32_t index) -> const clap_event_header_t* {
                                           auto& event = static_cast<Instance*> (list->ctx)->queued[index];
                                           // The plug-in must get the header inside the filled
                                           // payload, not the separate copy, because it casts the
                                           // pointer to the full event and reads on past the
                                           // header.
                                           return event.header.type == CLAP_EVENT_PARAM_VALUE ? &event.value.header : &event.modulation.header;
                                       } };

        // To play on without a jump, the caller advances `position` by numSamples each time: 0,
        // 256, 512 for blocks of 256.
        auto transport = playingAt (position, sampleRate);
        clap_process_t process {};
        process.steady_time = position;
        process.frames_count = (uint32_t) numSamples;
        process.transport = &transport;
        process.audio_inputs = &inputBus;
        process.audio_outputs = &outputBus;
        process.audio_inputs_count = process.audio_outputs_count = 1;
        process.in_events = &in;
        process.out_events = &outputEvents;
        return plugin->process (plugin, &process);
    }

    /** The event types the plug-in has sent the host, in order, and the values it sent. */
    std::vector<uint16_t> sent;
    // Both lists grow with process() and flush() and are not cleared by either, so a test that
    // wants the events of one block clears them first.
    std::vector<std::pair<clap_id, double>> sentValues;

    /** Asks the plug-in, outside a block, for what it has to tell the host, as a host does on
        its main thread when the plug-in requests a flush. */
    void flush()
    {
        // CLAP wants a valid list even when there is nothing to send. The answers arrive through
        // the same outputEvents as during a block.
        const clap_input_events_t none { nullptr, [] (const clap_input_events_t*) { return 0u; },
                                         [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; } };
        params().flush (plugin, &none, &outputEvents);
    }

    /** The state a host saves with its session. */
    juce::MemoryBlock saveState()
    {
        return onMessageThread ([&] {
            juce::MemoryOutputStream saved;
            const clap_ostream_t stream { &saved, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t {
                                             static_cast<juce::MemoryOutputStream*> (s->ctx)->write (data, (size_t) size);
                                             return (int64_t) size;
                                         } };
            // A failed save marks the test as failed but does not stop it; the block returned then
            // holds whatever was written so far.
            EXPECT_TRUE (extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (plugin, &stream));
            return saved.getMemoryBlock();
        });
    }

    /** Restores a saved state, handed over in small pieces as a host's stream may. */
    bool loadState (const juce::MemoryBlock& state)
    {
        return onMessageThread ([&] {
            juce::MemoryInputStream source (state, false);
            const clap_istream_t stream { &source, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                                             // To a plug-in asking for more each time, a state of
                                             // 250 bytes arrives as 100, 100 and 50, and the next
                                             // read returns 0, CLAP's end of stream. One that took
                                             // the first read for the whole state would lose the
                                             // rest.
                                             return static_cast<juce::MemoryInputStream*> (s->ctx)->read (buffer, (int) std::min<uint64_t> (size, 100));
                                         } };
            return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (plugin, &stream);
        });
    }

    /** The editor, in an X11 window of the host's. */
    bool createGui (unsigned long parentWindow)
    {
        return onMessageThread ([&] {
            const auto* gui = extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
            clap_window_t window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = parentWindow;
            // Stops at the first step that fails, leaving hasGui false. The `false` asks for an
            // embedded editor, not a floating one, so it needs its parent window before it is
            // shown.
            hasGui = gui != nullptr && gui->create (plugin, CLAP_WINDOW_API_X11, false) && gui->set_parent (plugin, &window) && gui->show (plugin);
            return hasGui;
        });
    }

    void destroyGui()
    {
        onMessageThread ([&] {
            extension<clap_plugin_gui_t> (CLAP_EXT_GUI)->destroy (plugin);
            // Keeps the destructor from destroying an editor that a test has already closed.
            hasGui = false;
        });
    }

    /** How often the plug-in's timers have ticked, and its requests to the host. */
    int ticks = 0, flushRequests = 0, rescans = 0;
    // Width and height of each request, in order. The host agrees to the size but resizes no
    // window, so that is left to the test.
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

private:
    struct QueuedEvent
    {
        clap_event_header_t header;
        clap_event_param_value_t value;
        clap_event_param_mod_t modulation;
    };

    struct Ticker final : juce::Timer
    {
        Ticker (Instance& owner, clap_id timerId, int milliseconds) : instance (owner), id (timerId) { startTimer (milliseconds); }
        // Stopped here because a JUCE timer must not fire on an object that is being destroyed.
        ~Ticker() override { stopTimer(); }
        void timerCallback() override
        {
            // Counted first, as on_timer may unregister this very timer, which destroys this
            // Ticker.
            ++instance.ticks;
            instance.extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT)->on_timer (instance.plugin, id);
        }
        Instance& instance;
        clap_id id;
    };

    juce::String create (const Module& module, uint32_t maxFrames)
    {
        // Comes first because getFactory() dereferences a pointer that is null after a failed
        // load.
        if (module.error.isNotEmpty())
            return module.error;

        const auto& factory = module.getFactory();
        if (factory.get_plugin_count (&factory) != 1)
            return "the factory should make one plug-in";

        const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
        plugin = factory.create_plugin (&factory, &host, descriptor->id);
        if (plugin == nullptr || ! plugin->init (plugin))
            return "the plug-in would not start";

        // Sets the range of block lengths: process() may then be given from 1 to maxFrames
        // samples.
        if (! plugin->activate (plugin, sampleRate, 1, maxFrames) || ! plugin->start_processing (plugin))
            return "the plug-in would not activate";

        return {};
    }

    const void* hostExtension (const char* id)
    {
        // Ids are compared by content, since the plug-in's strings sit at other addresses than the
        // host's. The null at the end tells the plug-in that this host lacks the extension.
        if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0)
            return &threadCheck;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timerSupport;
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &hostParams;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &hostGui;
        return nullptr;
    }

    static Instance& of (const clap_host_t* h) { return *static_cast<Instance*> (h->host_data); }

    // The first function answers for the main thread, the second for the audio thread. Every
    // thread but the message thread counts as audio, so process() has to be called off the message
    // thread to satisfy a plug-in that checks.
    const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t*) { return juce::MessageManager::existsAndIsCurrentThread(); },
        [] (const clap_host_t*) { return ! juce::MessageManager::existsAndIsCurrentThread(); },
    };

    // Ids count up from 1 and are not reused, so an old id cannot reach a newer timer.
    // Unregistering destroys the Ticker, which stops it, and returns false for an id not in the
    // map.
    const clap_host_timer_support_t timerSupport {
        [] (const clap_host_t* h, uint32_t milliseconds, clap_id* id) {
            auto& instance = of (h);
            *id = instance.nextTimer++;
            instance.tickers[*id] = std::make_unique<Ticker> (instance, *id, (int) milliseconds);
            return true;
        },
        [] (const clap_host_t* h, clap_id id) { return of (h).tickers.erase (id) == 1; },
    };

    // Requests are only counted: when flushRequests rises, it is up to the test to call flush().
    const clap_host_params_t hostParams {
        [] (const clap_host_t* h, clap_param_rescan_flags) { ++of (h).rescans; },
        [] (const clap_host_t*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host_t* h) { ++of (h).flushRequests; },
    };

    const clap_host_gui_t hostGui {
        [] (const clap_host_t*) {},
        [] (const clap_host_t* h, uint32_t width, uint32_t height) {
            of (h).resizeRequests.emplace_back (width, height);
            return true;
        },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*, bool) {},
    };

    // Copies out the type and value, as the event belongs to the plug-in and need not outlast the
    // call. Returning true tells the plug-in that the event was taken.
    const clap_output_events_t outputEvents { this, [] (const clap_output_events_t* list, const clap_event_header_t* event) {
                                                 auto& instance = *static_cast<Instance*> (list->ctx);
                                                 instance.sent.push_back (event->type);
                                                 if (event->type == CLAP_EVENT_PARAM_VALUE)
                                                 {
                                                     // The cast relies on the header being the first
                                                     // member of a CLAP event, and on the type checked
                                                     // just before.
                                                     const auto& value = reinterpret_cast<const clap_event_param_value_t&> (*event);
                                                     instance.sentValues.emplace_back (value.param_id, value.value);
                                                 }
                                                 return true;
                                             } };

    double sampleRate;
    // The first null is host_data and the last four are the callbacks; the constructor fills them
    // in.
    clap_host_t host { CLAP_VERSION_INIT, nullptr, "Tovrel's test host", "Halvorn Audio", "", "1", nullptr, nullptr, nullptr, nullptr };
    const clap_plugin_t* plugin = nullptr;
    std::vector<QueuedEvent> queued;
    std::map<clap_id, std::unique_ptr<Ticker>> tickers;
    clap_id nextTimer = 1;
    bool hasGui = false;

    // host and outputEvents hold pointers to this object, and in a copy they would still point to
    // the original.
    JUCE_DECLARE_NON_COPYABLE (Instance)
};
} // namespace test::clap
