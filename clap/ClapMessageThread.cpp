// JUCE's own message-thread helpers for plug-ins on Linux, kept to this file: they need JUCE's
// X11 declarations, which no other file of the wrapper should see.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>

#include "ClapMessageThread.h"

struct PluginMessageThread::Shared
{
    juce::SharedResourcePointer<juce::detail::MessageThread> thread;
};

PluginMessageThread::PluginMessageThread() : shared (std::make_unique<Shared>()) {}
PluginMessageThread::~PluginMessageThread() = default;

struct HostDrivenMessages::Shared
{
    juce::SharedResourcePointer<juce::detail::HostDrivenEventLoop> loop;
};

HostDrivenMessages::HostDrivenMessages() : shared (std::make_unique<Shared>()) {}
HostDrivenMessages::~HostDrivenMessages() = default;

void HostDrivenMessages::processPendingEvents()
{
    shared->loop->processPendingEvents();
}
