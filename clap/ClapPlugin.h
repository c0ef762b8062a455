#pragma once

#include "ClapMessageThread.h"
#include "ClapParameters.h"
#include "ClapPlayHead.h"
#include "plugin/PluginProcessor.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <array>
#include <memory>

class ClapGui;

/** One Tovrel instance as a CLAP plug-in: the processor in a CLAP host's hands. The host calls
    the main-thread functions on its main thread and process() and reset() on its audio thread;
    JUCE's own message thread runs beside them, and while an editor is open the host's main
    thread drives JUCE's messages instead, through timer-support. */
class ClapPlugin final : private juce::AudioProcessorListener
{
public:
    ClapPlugin (const clap_host_t& host, const clap_plugin_descriptor_t& descriptor);
    ~ClapPlugin() override;

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }
    static ClapPlugin& of (const clap_plugin_t* clapPlugin) noexcept { return *static_cast<ClapPlugin*> (clapPlugin->plugin_data); }

    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    void reset() noexcept;
    clap_process_status process (const clap_process_t& process) noexcept;
    const void* getExtension (const char* id) const noexcept;

    // clap.params
    bool getParameterInfo (uint32_t index, clap_param_info_t& info) const;
    bool getParameterValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* text, uint32_t size) const;
    bool textToValue (clap_id id, const char* text, double& value) const;
    void flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept;

    // clap.state
    bool save (const clap_ostream_t& stream);
    bool load (const clap_istream_t& stream);

    // clap.audio-ports
    static bool getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept;

    uint32_t getLatency() const noexcept { return (uint32_t) juce::jmax (0, processor->getLatencySamples()); }

    // clap.gui
    bool createGui();
    void destroyGui();
    ClapGui* getGui() const noexcept { return gui.get(); }

    // clap.timer-support
    void onTimer (clap_id timerId);

private:
    /** A change of a parameter made on the plug-in's side (its editor), for the host. */
    struct Change
    {
        enum Kind : uint16_t { value = CLAP_EVENT_PARAM_VALUE, gestureBegin = CLAP_EVENT_PARAM_GESTURE_BEGIN, gestureEnd = CLAP_EVENT_PARAM_GESTURE_END };
        Kind kind;
        clap_id id;
        double plainValue;
    };

    juce::RangedAudioParameter& parameterAt (int index) const noexcept;
    void handleEvent (const clap_event_header_t& event, uint32_t offset, double sampleRate) noexcept;
    void setFromHost (int index, double plainValue) noexcept;
    void playPart (float* const* channels, uint32_t numChannels, uint32_t start, uint32_t end) noexcept;
    void queue (const Change& change);
    void sendQueuedChanges (const clap_output_events_t& out) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    template <typename Extension>
    const Extension* hostExtension (const char* id) const noexcept
    {
        return host.get_extension != nullptr ? static_cast<const Extension*> (host.get_extension (&host, id)) : nullptr;
    }

    const clap_host_t& host;
    clap_plugin_t plugin;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginMessageThread messageThread;
    std::unique_ptr<TovrelAudioProcessor> processor;
    juce::AudioParameterBool bypass { juce::ParameterID { "byps", 1 }, "Bypass", false };

    ClapPlayHead playHead;
    juce::MidiBuffer noMidi;
    double sampleRate = 48000.0;
    bool bypassed = false;

    // Changes from the editor, waiting for the host's next process() or flush().
    std::array<Change, 512> changes;
    juce::AbstractFifo changeQueue { (int) changes.size() };
    juce::SpinLock queueing;

    std::unique_ptr<ClapGui> gui;

    JUCE_DECLARE_NON_COPYABLE (ClapPlugin)
};
