#pragma once

#include <memory>

/** JUCE's message thread for a plug-in whose host lends no run loop: the plug-in's own thread,
    which sleeps until there is work, for as long as an instance exists. */
class PluginMessageThread
{
public:
    PluginMessageThread();
    ~PluginMessageThread();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};

/** While one exists, the host's main thread (the one that made it) is JUCE's message thread in
    place of the plug-in's own: the host drives it with processPendingEvents(), from a timer. */
class HostDrivenMessages
{
public:
    HostDrivenMessages();
    ~HostDrivenMessages();

    /** Handles every message, repaint and X11 event waiting. */
    void processPendingEvents();

private:
    struct Shared;
    std::unique_ptr<Shared> shared;
};
