#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

/** Serves the editor's page and everything it loads from the resources compiled into the
    plug-in. Paths match exactly and case-sensitively, without query strings; each request
    gets its own copy. Anything else writes "Resource not found: <path>" to standard error. */
std::optional<juce::WebBrowserComponent::Resource> getWebResource (const juce::String& path);
