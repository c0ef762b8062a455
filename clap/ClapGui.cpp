/*
 * Shows the processor's editor inside a host's X11 window and keeps the two sizes in step. The
 * host's calls come through a table of captureless functions that find the plug-in's current
 * window object, if there is one, and pass the call on. Sizes flow both ways: a host resize runs
 * down through resized() to the editor, while the editor's own resize comes back through
 * componentMovedOrResized() to the host, and hostIsResizing keeps the first from setting off the
 * second. A host timer, held from constructor to destructor, pumps the messages.
 */
#include "ClapGui.h"

#include "ClapPlugin.h"

#include <cstring>

const clap_plugin_gui_t ClapGui::extension {
    [] (const clap_plugin_t*, const char* api, bool floating) { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating; },
    [] (const clap_plugin_t*, const char** api, bool* floating) {
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin_t* p, const char* api, bool floating) {
        return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating && ClapPlugin::of (p).createGui();
    },
    [] (const clap_plugin_t* p) { ClapPlugin::of (p).destroyGui(); },
    [] (const clap_plugin_t* p, double scale) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && gui->setScale (scale); },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        auto* gui = ClapPlugin::of (p).getGui();
        if (gui != nullptr)
            gui->getWindowSize (*width, *height);
        return gui != nullptr;
    },
    [] (const clap_plugin_t*) { return true; },
    [] (const clap_plugin_t*, clap_gui_resize_hints_t* hints) {
        // Any shape: the page fits inside and centres on its paper.
        *hints = { true, true, false, 0, 0 };
        return true;
    },
    [] (const clap_plugin_t* p, uint32_t* width, uint32_t* height) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && gui->adjustWindowSize (*width, *height); },
    [] (const clap_plugin_t* p, uint32_t width, uint32_t height) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && gui->setWindowSize (width, height); },
    [] (const clap_plugin_t* p, const clap_window_t* window) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && window != nullptr && gui->setParent (*window); },
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    [] (const clap_plugin_t*, const char*) {},
    [] (const clap_plugin_t* p) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && gui->show(); },
    [] (const clap_plugin_t* p) { auto* gui = ClapPlugin::of (p).getGui(); return gui != nullptr && gui->hide(); },
};

ClapGui::ClapGui (TovrelAudioProcessor& processorToUse, const clap_host_t& hostToUse, const clap_host_timer_support_t& timersToUse)
    : processor (processorToUse), host (hostToUse), timers (timersToUse)
{
    // eventLoop is declared before the editor, so this thread is already JUCE's message thread
    // when the editor is made, and still is when it goes.
    editor.reset (processor.createEditorIfNeeded());

    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editorArea().getWidth(), editorArea().getHeight());
    // Listening starts after the first sizing, so that sizing asks nothing of the host.
    editor->addComponentListener (this);

    // About a frame apart: the host's thread handles the editor's messages and repaints.
    timers.register_timer (&host, 16, &timer);
}

ClapGui::~ClapGui()
{
    if (timer != CLAP_INVALID_ID)
        timers.unregister_timer (&host, timer);

    editor->removeComponentListener (this);
    // The processor must let go of its pointer to the editor before the editor is deleted, or it
    // would hand out a dead one next time.
    processor.editorBeingDeleted (editor.get());
    editor = nullptr;
    removeFromDesktop();
}

juce::Rectangle<int> ClapGui::editorArea() const
{
    // Goes through the editor's transform, so its scale counts: 800 by 600 at a scale of 1.5 gives
    // 1200 by 900 here.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

bool ClapGui::setParent (const clap_window_t& window)
{
    if (window.api == nullptr || std::strcmp (window.api, CLAP_WINDOW_API_X11) != 0)
        return false;

    setVisible (false);
    addToDesktop (0, reinterpret_cast<void*> (window.x11));
    setVisible (true);
    return true;
}

bool ClapGui::setScale (double scale)
{
    if (! std::isfinite (scale) || scale <= 0.0)
        return false;

    editor->setScaleFactor ((float) scale);
    return true;
}

void ClapGui::getWindowSize (uint32_t& width, uint32_t& height) const
{
    width = (uint32_t) juce::jmax (1, getWidth());
    height = (uint32_t) juce::jmax (1, getHeight());
}

bool ClapGui::adjustWindowSize (uint32_t& width, uint32_t& height) const
{
    // Down to the editor's smallest size, which a host's frame may not go below.
    if (auto* constrainer = editor->getConstrainer())
    {
        const auto smallest = getLocalArea (editor.get(), juce::Rectangle<int> (constrainer->getMinimumWidth(), constrainer->getMinimumHeight()));
        // Only ever raised: with a smallest size of 800 by 600, a wish for 500 by 700 becomes 800
        // by 700.
        width = juce::jmax (width, (uint32_t) smallest.getWidth());
        height = juce::jmax (height, (uint32_t) smallest.getHeight());
    }
    return true;
}

bool ClapGui::setWindowSize (uint32_t width, uint32_t height)
{
    // The setter restores the value it found, so resized() setting the same flag inside this call
    // leaves it true on its way out.
    const juce::ScopedValueSetter<bool> fromHost (hostIsResizing, true);
    setSize ((int) width, (int) height);
    return true;
}

bool ClapGui::show()
{
    setVisible (true);
    return true;
}

bool ClapGui::hide()
{
    setVisible (false);
    return true;
}

void ClapGui::onTimer (clap_id timerId)
{
    if (timerId == timer)
        eventLoop.processPendingEvents();
}

void ClapGui::resized()
{
    // The host's frame: the editor fills it, and the page fits inside.
    const juce::ScopedValueSetter<bool> fromHost (hostIsResizing, true);
    // The inverse of editorArea(): 1200 by 900 at a scale of 1.5 becomes 800 by 600 in the
    // editor's own units.
    const auto area = editor->getLocalArea (this, getLocalBounds());
    editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
}

void ClapGui::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ClapGui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor's own grip: the host's window follows.
    if (hostIsResizing || ! wasResized)
        return;

    const auto area = editorArea();
    const auto* gui = host.get_extension != nullptr ? static_cast<const clap_host_gui_t*> (host.get_extension (&host, CLAP_EXT_GUI)) : nullptr;
    if (gui != nullptr && gui->request_resize != nullptr)
        gui->request_resize (&host, (uint32_t) area.getWidth(), (uint32_t) area.getHeight());

    // resized() runs from here with the flag set, so fitting the editor again does not come back
    // as another request.
    setSize (area.getWidth(), area.getHeight());
}
