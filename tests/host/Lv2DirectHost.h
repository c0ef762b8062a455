#pragma once

// An LV2 host of the test's own, talking to the built plug-in through the LV2 interfaces alone.
// It plays the way Ardour does: the transport's position goes out only when it changes (a
// start, a locate, a new tempo), as the bar, the beat in it and the meter, with no running beat;
// settings go out as patch:Set messages. (lilv, which reads the bundle, and the LV2 headers
// come with JUCE's LV2 hosting, compiled into the shared code the tests link.)

#include "support/MessageThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The LV2 headers, warned about as JUCE's LV2 hosting is not.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses")
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test::lv2
{
/** What a host says of its transport in a time:Position message, as Ardour writes it. */
struct Position
{
    juce::int64 frame = 0;
    float speed = 1.0f;
    juce::int64 bar = 0;  // counted from 0
    float barBeat = 0.0f; // beats into the bar
    float beatsPerBar = 4.0f;
    int beatUnit = 4;
    float beatsPerMinute = 120.0f;
};

/** URIDs for the plug-in, one per URI, for as long as the host lives. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const auto [entry, added] = ids.emplace (uri, (LV2_URID) (ids.size() + 1));
        return entry->second;
    }

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridMap*> (handle)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
};

/** One instance of the built plug-in, stereo, its ports found by their symbols. Made and
    ended on the message thread; run() runs on the calling thread, the host's audio thread. */
class Instance
{
public:
    Instance (const juce::String& bundle, const juce::String& uri, double sampleRate, int maxBlockSizeToUse)
        : maxBlockSize (maxBlockSizeToUse)
    {
        error = onMessageThread ([&] { return create (bundle, uri, sampleRate); });
    }

    ~Instance()
    {
        onMessageThread ([&] {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
            if (world != nullptr)
                lilv_world_free (world);
        });
    }

    /** Why the instance could not be made; empty when it is ready to play. */
    juce::String error;

    /** Sets a parameter to a plain value from the next run on. */
    void set (const juce::String& parameterId, float plainValue)
    {
        const auto property = urids.map ((pluginUri + ":" + parameterId).toRawUTF8());
        pending.emplace_back ([this, property, plainValue] {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, property);
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, plainValue);
            lv2_atom_forge_pop (&forge, &frame);
        });
    }

    /** Reinitialises the instance as hosts do (before an export, say): deactivated, then
        activated again. */
    void reactivate()
    {
        onMessageThread ([&] {
            lilv_instance_deactivate (instance);
            lilv_instance_activate (instance);
        });
    }

    /** The host's bypass: the plug-in off (its lv2:enabled port at 0) from the next run on. */
    void setBypassed (bool bypassed) { enabled = bypassed ? 0.0f : 1.0f; }

    /** Tells the plug-in where the transport stands at the start of the next run. */
    void tell (const Position& position)
    {
        pending.emplace_back ([this, position] {
            LV2_Atom_Forge_Frame frame;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_TIME__Position));
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
            lv2_atom_forge_long (&forge, position.frame);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
            lv2_atom_forge_float (&forge, position.speed);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__bar));
            lv2_atom_forge_long (&forge, position.bar);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__barBeat));
            lv2_atom_forge_float (&forge, position.barBeat);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, position.beatUnit);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, position.beatsPerBar);
            lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, position.beatsPerMinute);
            lv2_atom_forge_pop (&forge, &frame);
        });
    }

    /** Plays `numSamples` (at most the largest block) of `input` from `start` into the same
        place in `output`, with every message since the last run at its first frame. */
    void run (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int start, int numSamples)
    {
        // The messages, as a sequence of events in the input port's buffer.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputEvents.data()), eventBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        for (const auto& message : pending)
            message();
        lv2_atom_forge_pop (&forge, &sequence);
        pending.clear();

        // An empty sequence of the buffer's capacity for the plug-in to write into.
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (outputEvents.data());
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (eventBytes - sizeof (LV2_Atom));

        lilv_instance_connect_port (instance, ports.at ("in"), inputEvents.data());
        lilv_instance_connect_port (instance, ports.at ("out"), outputEvents.data());
        lilv_instance_connect_port (instance, ports.at ("audio_in_1"), const_cast<float*> (input.getReadPointer (0, start)));
        lilv_instance_connect_port (instance, ports.at ("audio_in_2"), const_cast<float*> (input.getReadPointer (1, start)));
        lilv_instance_connect_port (instance, ports.at ("audio_out_1"), output.getWritePointer (0, start));
        lilv_instance_connect_port (instance, ports.at ("audio_out_2"), output.getWritePointer (1, start));
        lilv_instance_run (instance, (uint32_t) numSamples);
    }

private:
    juce::String create (const juce::String& bundle, const juce::String& uri, double sampleRate)
    {
        pluginUri = uri;
        world = lilv_world_new();
        auto* bundleNode = lilv_new_file_uri (world, nullptr, (bundle + "/").toRawUTF8());
        lilv_world_load_bundle (world, bundleNode);
        lilv_node_free (bundleNode);

        auto* uriNode = lilv_new_uri (world, uri.toRawUTF8());
        const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
            return "no LV2 plug-in " + uri + " in " + bundle;

        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
            ports[lilv_node_as_string (lilv_port_get_symbol (plugin, lilv_plugin_get_port_by_index (plugin, i)))] = i;

        for (const auto* symbol : { "audio_in_1", "audio_in_2", "audio_out_1", "audio_out_2", "in", "out", "latency", "freeWheeling", "enabled" })
            if (ports.count (symbol) == 0)
                return juce::String ("the plug-in has no port ") + symbol;

        lv2_atom_forge_init (&forge, &urids.feature);
        options = { LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlockSize },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            return "the plug-in would not instantiate";

        lilv_instance_connect_port (instance, ports.at ("latency"), &latency);
        lilv_instance_connect_port (instance, ports.at ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, ports.at ("enabled"), &enabled);
        lilv_instance_activate (instance);
        return {};
    }

    int32_t maxBlockSize;
    juce::String pluginUri;
    UridMap urids;
    LV2_Atom_Forge forge {};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::map<std::string, uint32_t> ports;
    static constexpr size_t eventBytes = 16384;
    std::vector<uint64_t> inputEvents = std::vector<uint64_t> (eventBytes / 8), outputEvents = std::vector<uint64_t> (eventBytes / 8);
    std::vector<std::function<void()>> pending;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};
} // namespace test::lv2
