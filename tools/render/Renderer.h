#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <vector>

/** The offline renderer: runs an audio file through a real processor, the way a host
    would, with parameters given on the command line or by preset. */
namespace render
{
struct Options
{
    juce::File input, output;
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, plain value text
    juce::String presetName;
    juce::File presetFile;
    int blockSize = 512;
    std::optional<double> tailSeconds;
    juce::int64 seed = 1; // a fixed default, so the same command renders the same file
};

/** Usage text shown by --help and after a command-line mistake. */
juce::String usage();

/** Reads the command line (without the program name). On a mistake, returns the message. */
std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error);

/** Sets a parameter from text as hosts show it: a number in the parameter's unit, a choice's
    text ("7", "Triangle", "80s"), or on/off. Returns an error message, empty on success. */
juce::String applySetting (TovrelAudioProcessor& processor, const juce::String& id, const juce::String& valueText);

/** Renders as the options say. Returns an error message, empty on success. `progress` is
    called with the fraction done (0 to 1) now and then. */
juce::String run (const Options& options, const std::function<void (double)>& progress = {});
} // namespace render
