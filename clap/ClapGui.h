#pragma once

#include "ClapMessageThread.h"
#include "plugin/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <memory>

/** The editor in a CLAP host's X11 window. While it exists the host's main thread is JUCE's
    message thread, driven by a timer of the host's: the editor's messages, repaints and web
    view run on the thread the host calls the editor from. When the last editor closes, the
    plug-in's own message thread takes over again and sleeps until there is work. */
class ClapGui final : private juce::Component, private juce::ComponentListener
{
public:
    ClapGui (TovrelAudioProcessor& processor, const clap_host_t& host, const clap_host_timer_support_t& timers);
    ~ClapGui() override;

    bool setParent (const clap_window_t& window);
    bool setScale (double scale);
    void getWindowSize (uint32_t& width, uint32_t& height) const;
    bool adjustWindowSize (uint32_t& width, uint32_t& height) const;
    bool setWindowSize (uint32_t width, uint32_t height);
    bool show();
    bool hide();
    void onTimer (clap_id timerId);

    /** The clap.gui extension, for every instance. */
    static const clap_plugin_gui_t extension;

private:
    void resized() override;
    void paint (juce::Graphics&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    juce::Rectangle<int> editorArea() const;

    HostDrivenMessages eventLoop;
    TovrelAudioProcessor& processor;
    const clap_host_t& host;
    const clap_host_timer_support_t& timers;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    clap_id timer = CLAP_INVALID_ID;
    bool hostIsResizing = false;
};
