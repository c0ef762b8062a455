#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

/** The offline renderer: runs audio files through real processors, the way a host would,
    with parameters given on the command line or by preset; one file, or many on every core. */
namespace render
{
struct Options
{
    std::vector<juce::File> inputs; // files, or folders standing for the audio files in them
    juce::File output;              // with one input and no output folder
    juce::File outputFolder;        // --out-dir: every input goes there, under its own name
    juce::String suffix;            // added to each name in the output folder
    std::vector<std::pair<juce::String, juce::String>> settings; // parameter ID, value text
    juce::String presetName;
    juce::File presetFile;
    int blockSize = 512;
    std::optional<double> tailSeconds;
    juce::int64 seed = 1; // a fixed default, so the same command renders the same file
    std::optional<double> bpm;
    bool stereoFromMono = false; // --channels 2
    int jobs = 0;                // files rendered at once; 0 for one per core

    bool isBatch() const { return outputFolder != juce::File(); }
};

/** Usage text shown by --help and after a command-line mistake. */
juce::String usage();

/** Reads the command line (without the program name). On a mistake, returns the message. */
std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error);

/** Sets a parameter from text as the page shows it or in its own unit ("50%" or "0.5" for
    Blend, "1.2kHz", "Triangle", "off"). Returns an error message, empty on success. */
juce::String applySetting (TovrelAudioProcessor& processor, const juce::String& id, const juce::String& valueText);

/** Every factory and user preset, a line each or as JSON (see PresetListing.h). */
juce::String listPresets (bool asJson);

/** What became of one input. */
struct FileOutcome
{
    juce::File input, output;
    bool written = false;
    juce::String error;         // why it was not written; empty when it was, or when the run stopped first
    juce::StringArray warnings; // something the user should know about the input
};

struct Outcome
{
    juce::String error;             // nothing was rendered: a bad preset, setting or list of files
    std::vector<FileOutcome> files; // one per input file, in order
    bool interrupted = false;

    int numFailed() const;
    int numWritten() const;
};

/** How far a run has got. */
struct Progress
{
    int filesDone = 0, files = 0;
    double fraction = 0.0;            // of all the input, by size
    juce::String currentFile;         // the name of the file last started
    std::optional<double> secondsLeft; // once there is enough to go by
};

/** What a run tells its caller as it goes, always on the caller's thread. */
struct Listener
{
    std::function<void (const Progress&)> progress;          // about ten times a second
    std::function<void (const juce::String& message)> note;   // a note ("note: ...") or a warning ("warning: ..."), as it comes
};

/** Renders as the options say, on as many threads as the options allow, and stops soon after
    `stop` becomes true: an output is only ever written whole, and one being written when the
    run stops is not written at all. */
Outcome run (const Options& options, const Listener& listener = {}, const std::atomic<bool>* stop = nullptr);
} // namespace render
