/*
 * Turns command-line arguments into options and renders each input file through the plug-in's
 * processor. parseArguments() checks the text and the ranges; run() then settles which output
 * belongs to which input, sets up one FileRenderer per worker thread and lets the workers take
 * files off a shared counter. Only the thread that called run() calls the listener: workers leave
 * their progress in atomics and their warnings in a list behind a mutex. Errors travel as text,
 * with an empty string for success. A setup error ends the whole run, while a file that fails
 * keeps its error in its own outcome and the rest go on.
 */
#include "Renderer.h"

#include "AudioFileCheck.h"
#include "PresetListing.h"
#include "SafeOutputFile.h"
#include "SteadyTransport.h"
#include "parameters/ParameterText.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace render
{
namespace
{
constexpr int maxBlockSize = 65536;
constexpr int maxJobs = 256;
constexpr double defaultBpm = 120.0; // what the plug-in assumes of a host that gives no tempo

/** A whole number from `text` within [low, high]; false if it is not one. */
bool readWholeNumber (const juce::String& text, double low, double high, double& number)
{
    // Comparing with the floor turns away fractions: 512 passes, 512.5 does not. Infinity equals
    // its own floor, so it takes the range test to reject it.
    return ParameterText::readNumber (text, number) && juce::exactlyEqual (number, std::floor (number)) && number >= low && number <= high;
}

bool isAudioFileName (const juce::File& file)
{
    // The last argument ignores letter case, so "KICK.WAV" counts. This filters the contents of
    // folders only; a file named on the command line is left for the reader to judge.
    return juce::StringArray { ".wav", ".wave", ".aif", ".aiff", ".aifc" }.contains (file.getFileExtension(), true);
}

/** One processor and what it takes to run files through it, one after another. */
class FileRenderer
{
public:
    explicit FileRenderer (const Options& renderOptions) : options (renderOptions)
    {
        formats.registerBasicFormats();
        processor.setNonRealtime (true);
    }

    /** Loads the preset (by its listed name) and applies the settings after it. */
    juce::String configure (const juce::String& presetName)
    {
        // Presets come before the settings, or loading one could undo a --set. parseArguments()
        // lets only one of the two kinds of preset through.
        if (presetName.isNotEmpty() && ! processor.presetManager.loadPreset (presetName))
            return "could not load preset '" + presetName + "': its file is not a preset (a JSON object)";

        if (options.presetFile != juce::File())
        {
            if (! options.presetFile.existsAsFile())
                return "preset file '" + options.presetFile.getFullPathName() + "' does not exist";

            if (! processor.presetManager.loadPresetFromFile (options.presetFile))
                return "could not load preset file '" + options.presetFile.getFullPathName() + "': it is not a preset (a JSON object)";
        }

        // Applied in command-line order, so of two settings for one ID the later stands. The first
        // that cannot be applied ends the setup.
        for (const auto& [id, value] : options.settings)
            if (auto message = applySetting (processor, id, value); message.isNotEmpty())
                return message;

        return {};
    }

    /** Renders `input` into `output`; `fraction` follows its progress. Returns early, writing
        nothing, once `stop` is set. */
    FileOutcome render (const juce::File& input, const juce::File& output, std::atomic<double>& fraction,
                        const std::atomic<bool>& stop, const std::function<void (const juce::String&)>& warn)
    {
        // Starts with no error and not written. A render cut off by `stop` returns just that,
        // which is how run() tells it from a failure.
        FileOutcome outcome { input, output, false, {}, {} };
        outcome.error = renderInto (outcome, fraction, stop, warn);
        return outcome;
    }

    TovrelAudioProcessor processor;

private:
    juce::String renderInto (FileOutcome& outcome, std::atomic<double>& fraction, const std::atomic<bool>& stop,
                             const std::function<void (const juce::String&)>& warn)
    {
        const auto& input = outcome.input;
        const auto& output = outcome.output;

        if (! input.existsAsFile())
            return "input file '" + input.getFullPathName() + "' does not exist";

        // Links are followed first, so an output that is a symbolic link to the input is refused
        // too. The check in run() compares plain paths.
        if (input.getLinkedTarget() == output.getLinkedTarget())
            return "refusing to overwrite the input file '" + input.getFullPathName() + "'";

        // The output's extension picks the format, so a WAV input can become an AIFF file.
        auto* format = formats.findFormatForFileExtension (output.getFileExtension());
        if (format == nullptr)
            return "cannot write '" + output.getFileName() + "': use a .wav or .aiff output file";

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (input));
        if (reader == nullptr)
            return "cannot read '" + input.getFullPathName() + "': not a WAV or AIFF file, or damaged";

        const int inputChannels = (int) reader->numChannels;
        if (inputChannels < 1 || inputChannels > 2)
            return "'" + input.getFileName() + "' has " + juce::String (inputChannels) + " channels; only mono and stereo are supported";

        // Written as a negated range so that a NaN rate, for which every comparison is false, is
        // refused as well.
        if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
            return "'" + input.getFileName() + "' has an unsupported sample rate (" + juce::String (reader->sampleRate) + " Hz)";

        const auto check = checkContainer (input, *reader);
        if (check.warning.isNotEmpty())
        {
            outcome.warnings.add (check.warning);
            // Told twice on purpose: the outcome keeps the warning for the caller, and `warn`
            // passes it on while the render runs.
            warn ("warning: " + check.warning);
        }

        // A mono input played in stereo is what a host does on a mono track it widens.
        const int outputChannels = options.stereoFromMono ? 2 : inputChannels;
        const auto channelSet = [] (int channels) { return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
        // Set anew for each file, because the processor is reused and a mono file may be followed
        // by a stereo one.
        if (! processor.setBusesLayout ({ { channelSet (inputChannels) }, { channelSet (outputChannels) } }))
            return "the plug-in cannot play " + juce::String (inputChannels) + " channels into " + juce::String (outputChannels);

        SafeOutputFile file (output);
        if (auto error = file.open(); error.isNotEmpty())
            return error;

        // Keep the input's resolution where the format allows it (32-bit WAV is float).
        const int bits = format->getPossibleBitDepths().contains ((int) reader->bitsPerSample) ? (int) reader->bitsPerSample : 24;
        auto stream = file.createStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.get(), reader->sampleRate, (unsigned int) outputChannels, bits, {}, 0));
        // A writer that could not be made has not taken over the stream, so `stream` must still
        // own it here; releasing it any earlier would leak it on this return.
        if (writer == nullptr)
            return "cannot write '" + output.getFullPathName() + "' in this format";
        stream.release(); // the writer owns it now

        // Settings in place before the first sample: the render sounds as set from its start.
        SteadyTransport playHead (reader->sampleRate, options.bpm.value_or (defaultBpm));
        // From here to the matching reset after the loop there is no return, so the processor
        // cannot be left pointing at this local.
        processor.setPlayHead (&playHead);
        // Every file starts from the same seed, so its random choices do not hang on which worker
        // takes it or what that worker rendered before.
        processor.setRandomSeed (options.seed);
        processor.setRateAndBufferSizeDetails (reader->sampleRate, options.blockSize);
        processor.prepareToPlay (reader->sampleRate, options.blockSize);
        processor.jumpToSettings();

        const auto inputLength = check.framesHeld;
        // Asked after prepareToPlay(), when the processor knows its rate and settings. A --tail of
        // 0 counts as given and appends nothing. Part frames round up: 0.1 s at 11025 Hz is
        // 1102.5, so 1103 frames.
        const auto tailLength = (juce::int64) std::ceil (options.tailSeconds.value_or (processor.getTailLengthSeconds()) * reader->sampleRate);
        const auto totalLength = inputLength + tailLength;

        juce::AudioBuffer<float> buffer (outputChannels, options.blockSize);
        juce::MidiBuffer midi;
        juce::String error;

        // With 1000 input frames, a tail of 200 and blocks of 512, the lengths are 512, 512 and
        // 176. The second block reads 488 frames and leaves 24 silent; the third is silence alone.
        // If both input and tail are empty the loop never runs, and a file without audio is
        // committed.
        for (juce::int64 position = 0; position < totalLength && error.isEmpty(); position += options.blockSize)
        {
            if (stop.load())
                break;

            const int length = (int) std::min<juce::int64> (options.blockSize, totalLength - position);
            // The last block's output is still in here. Whatever the read below does not fill must
            // be silence, or old output would be fed back in as input.
            buffer.clear();

            if (position < inputLength)
                if (! reader->read (&buffer, 0, (int) std::min<juce::int64> (length, inputLength - position), position, true, true))
                    error = "reading '" + input.getFullPathName() + "' failed";

            // A view of the first `length` frames, not a copy: processing works in place in
            // `buffer`, and a short last block shows the processor only its own frames.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), outputChannels, 0, length);
            // Must come before processBlock(), which would otherwise see the previous block's
            // position.
            playHead.moveTo (position);
            processor.processBlock (block, midi);

            // A block whose read failed is not written, and its error then ends the loop. The
            // file's own write error is preferred, as it can say more than the general message.
            if (error.isEmpty() && ! writer->writeFromAudioSampleBuffer (block, 0, length))
                error = file.writeError().isNotEmpty() ? file.writeError() : "writing '" + output.getFullPathName() + "' failed";

            // Counts the tail as well as the input. The loop body runs only when totalLength is
            // above zero, so this cannot divide by zero.
            fraction.store ((double) (position + length) / (double) totalLength);
        }

        processor.releaseResources();
        // playHead dies with this call, but the processor lives on for the next file.
        processor.setPlayHead (nullptr);
        writer.reset(); // completes the header

        // `stop` is asked again because the loop may have ended early on it. A stop that arrives
        // after the last block also leaves the file uncommitted.
        if (error.isNotEmpty() || stop.load())
            return error;

        // Only after the writer is gone, since destroying it finishes the file's contents.
        error = file.commit();
        outcome.written = error.isEmpty();
        return error;
    }

    // A reference, so the options must outlive the renderer, as they do in run().
    const Options& options;
    juce::AudioFormatManager formats;
};

/** The input files: folders stand for the audio files in them, each file comes once. */
juce::Array<juce::File> inputFilesOf (const Options& options, juce::String& error)
{
    juce::Array<juce::File> files;

    for (const auto& input : options.inputs)
    {
        // Outside a batch a folder passes through as if it were a file, and renderInto() then
        // reports that no such file exists.
        if (! options.isBatch() || ! input.isDirectory())
        {
            // A file named twice, or both by itself and through its folder, is rendered once, at
            // its first place in the list.
            files.addIfNotAlreadyThere (input);
            continue;
        }

        // Looks in the folder itself, not in folders below it. Sorting makes the order independent
        // of how the file system lists them.
        auto found = input.findChildFiles (juce::File::findFiles, false);
        found.sort();
        const int before = files.size();

        for (const auto& file : found)
            if (isAudioFileName (file))
                files.addIfNotAlreadyThere (file);

        if (files.size() == before)
        {
            error = "the folder '" + input.getFullPathName() + "' holds no WAV or AIFF files";
            return {};
        }
    }

    return files;
}
} // namespace

juce::String usage()
{
    // Defaults are spelled out by hand here: the tempo of 120 must follow defaultBpm, and each
    // option needs its branch in parseArguments().
    return "usage: tovrel-render IN OUT [OPTIONS]\n"
           "       tovrel-render --out-dir DIR [--suffix TEXT] [-j N] IN... [OPTIONS]\n"
           "       tovrel-render --list-parameters [--json] | --list-presets [--json]\n"
           "\n"
           "Runs IN (WAV or AIFF, mono or stereo, any rate) through Tovrel and writes OUT, or runs\n"
           "every IN (files, or folders of them) into DIR, several at once.\n"
           "  --preset NAME        start from a listed preset, factory or user (letter case\n"
           "                       matters only between names that differ in nothing else)\n"
           "  --preset-file FILE   start from a preset file\n"
           "  --set ID=VALUE       set a parameter after the preset, in its own unit or as the\n"
           "                       editor shows it: --set mix=35 --set blend=50% --set focus_high=12kHz\n"
           "                       --set wobble_depth=15ct --set unison_voices=7 --set mono_safe=off\n"
           "  --bpm N              the tempo Wobble Sync follows (default 120)\n"
           "  --channels 2         write stereo from a mono input, widened as on a mono track\n"
           "  --block N            block size in samples (default 512)\n"
           "  --tail SECONDS       silence appended after the input (default: enough for the\n"
           "                       delayed wet signal and its echoes)\n"
           "  --seed N             seed for the random shape and random voice rates; the same\n"
           "                       seed gives the same output (default 1)\n"
           "  --out-dir DIR        render every IN into DIR under its own name (DIR is made if\n"
           "                       missing)\n"
           "  --suffix TEXT        add TEXT to each name in DIR: kick.wav -> kick-wide.wav\n"
           "                       with --suffix -wide\n"
           "  -j, --jobs N         render N files at once (default: one per core)\n"
           "  --list-parameters    print every parameter: ID, name, range, step, default, unit\n"
           "                       and choices (--json: the same as JSON) and stop\n"
           "  --list-presets       print every factory and user preset (--json: with their\n"
           "                       values) and stop\n"
           "  --version            print the version and stop\n"
           "\n"
           "OUT is written only once it is complete; an interrupted render (Ctrl-C) leaves any\n"
           "earlier file there as it was.\n";
}

// Stops at the first mistake, with `error` filled and no options returned. Only the form and range
// of values are checked here; whether files, presets and parameter IDs exist comes out later, in
// run().
std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error)
{
    Options options;
    juce::StringArray positional;
    const auto fileNamed = [] (const juce::String& name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name); };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];
        juce::String value;

        // -j4 as make takes it.
        if (argument.startsWith ("-j") && argument.length() > 2 && ! argument.startsWith ("--"))
        {
            // Split like this, "-j4" meets the same range test as "-j 4". A bare "-j" goes to the
            // other branch and takes the next argument.
            value = argument.substring (2);
            argument = "-j";
        }
        else
        {
            const bool takesValue = juce::StringArray { "--set", "--preset", "--preset-file", "--block", "--tail", "--seed", "--bpm",
                                                        "--channels", "--out-dir", "--suffix", "-j", "--jobs" }
                                        .contains (argument);
            if (takesValue)
            {
                if (i + 1 >= arguments.size())
                {
                    error = argument + " needs a value";
                    return {};
                }

                // Taken whatever it looks like, so "--suffix -wide" and "--seed -5" work although
                // their values begin with a dash.
                value = arguments[++i];
            }
        }

        double number = 0.0;

        if (argument == "--set")
        {
            // Split at the first '=', so "a = b=c" gives the ID "a" and the value "b=c". Without
            // any '=' the whole text would come back as the ID, hence the separate test for one.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty())
            {
                error = "--set expects ID=VALUE, got '" + value + "'";
                return {};
            }
            options.settings.emplace_back (id, value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--preset")
        {
            options.presetName = value;
        }
        else if (argument == "--preset-file")
        {
            options.presetFile = fileNamed (value);
        }
        else if (argument == "--block")
        {
            if (! readWholeNumber (value, 1, maxBlockSize, number))
            {
                error = "--block expects a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", got '" + value + "'";
                return {};
            }
            options.blockSize = (int) number;
        }
        else if (argument == "--tail")
        {
            if (! ParameterText::readNumber (value, number) || number < 0.0 || number > 3600.0)
            {
                error = "--tail expects seconds from 0 to 3600, got '" + value + "'";
                return {};
            }
            options.tailSeconds = number;
        }
        else if (argument == "--seed")
        {
            // These limits stay below 2^53, about 9.007e15, up to which a double holds every whole
            // number exactly; the seed is therefore used as typed.
            if (! readWholeNumber (value, -9.0e15, 9.0e15, number))
            {
                error = "--seed expects a whole number, got '" + value + "'";
                return {};
            }
            options.seed = (juce::int64) number;
        }
        else if (argument == "--bpm")
        {
            if (! ParameterText::readNumber (value, number) || number < 1.0 || number > 999.0)
            {
                error = "--bpm expects beats per minute from 1 to 999, got '" + value + "'";
                return {};
            }
            // Left unset when not given, so that run() can tell a chosen 120 from the assumed one.
            options.bpm = number;
        }
        else if (argument == "--channels")
        {
            if (value.trim() != "2")
            {
                error = "--channels takes 2 (stereo from a mono input), got '" + value + "'";
                return {};
            }
            options.stereoFromMono = true;
        }
        else if (argument == "--out-dir")
        {
            options.outputFolder = fileNamed (value);
        }
        else if (argument == "--suffix")
        {
            if (value.containsAnyOf ("/\\"))
            {
                error = "--suffix is added to file names and cannot hold '/', got '" + value + "'";
                return {};
            }
            options.suffix = value;
        }
        else if (argument == "-j" || argument == "--jobs")
        {
            if (! readWholeNumber (value, 1, maxJobs, number))
            {
                error = argument + " expects a number of files at once from 1 to " + juce::String (maxJobs) + ", got '" + value + "'";
                return {};
            }
            options.jobs = (int) number;
        }
        else if (argument.startsWith ("-") && argument.length() > 1)
        {
            // A lone "-" is not an option but a file name. A file whose name begins with a dash
            // can be given as "./-kick.wav".
            error = "unknown option '" + argument + "'";
            return {};
        }
        else
        {
            positional.add (argument);
        }
    }

    // Checks that involve several options wait until the loop is over, since options may come in
    // any order.
    if (options.presetName.isNotEmpty() && options.presetFile != juce::File())
    {
        error = "use either --preset or --preset-file, not both";
        return {};
    }

    if (options.isBatch())
    {
        if (positional.isEmpty())
        {
            error = "expected input files after --out-dir";
            return {};
        }

        for (const auto& name : positional)
            options.inputs.push_back (fileNamed (name));

        return options;
    }

    if (options.suffix.isNotEmpty())
    {
        error = "--suffix names the files in an --out-dir folder";
        return {};
    }

    if (positional.size() != 2)
    {
        // The count is not 2 here, so if it is not below 2 there are at least three names and
        // positional[2] exists.
        error = positional.size() < 2 ? "expected an input and an output file"
                                      : "too many file names: '" + positional[2] + "' (--out-dir DIR renders several files)";
        return {};
    }

    options.inputs.push_back (fileNamed (positional[0]));
    options.output = fileNamed (positional[1]);
    return options;
}

juce::String applySetting (TovrelAudioProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    const auto parameter = ParameterText::find (id);
    if (! parameter)
        return "unknown parameter '" + id + "' (tovrel-render --list-parameters lists them)";

    // Yields either a plain value or the reason there is none; the processor is touched only in
    // the first case.
    const auto reading = ParameterText::read (*parameter, valueText);
    if (! reading.plainValue)
        return reading.error;

    // Relies on every ID that ParameterText::find() knows being a parameter of the processor too.
    auto* target = processor.parameters.getParameter (id);
    // The value read is in the parameter's own unit, while the host side takes 0 to 1: in a linear
    // range of 0 to 100, 35 is passed as 0.35.
    target->setValueNotifyingHost (target->convertTo0to1 (*reading.plainValue));
    return {};
}

juce::String listPresets (bool asJson)
{
    TovrelAudioProcessor processor; // writes the factory presets, as every instance does
    return describePresets (processor.presetManager, asJson);
}

// Failed and written files need not add up to the total: one cut off or never started is neither.
int Outcome::numFailed() const
{
    return (int) std::count_if (files.begin(), files.end(), [] (const FileOutcome& file) { return file.error.isNotEmpty(); });
}

int Outcome::numWritten() const
{
    return (int) std::count_if (files.begin(), files.end(), [] (const FileOutcome& file) { return file.written; });
}

Outcome run (const Options& options, const Listener& listener, const std::atomic<bool>* stopFlag)
{
    // Stands in when the caller gives no flag, so the code below can test `stop` without a null
    // check. It is static so that the reference stays valid.
    static const std::atomic<bool> never { false };
    const auto& stop = stopFlag != nullptr ? *stopFlag : never;
    Outcome outcome;

    const auto inputs = inputFilesOf (options, outcome.error);
    if (outcome.error.isNotEmpty())
        return outcome;

    // Where each goes; two inputs writing one file, or a file written over itself, is a
    // mistake in the command, found before anything is rendered.
    std::map<juce::String, juce::File> writers;
    // Filled in step with `inputs` and outcome.files, and later `weights`: one index means the
    // same file in all of them.
    std::vector<juce::File> outputs;
    for (const auto& input : inputs)
    {
        const auto output = options.isBatch() ? options.outputFolder.getChildFile (input.getFileNameWithoutExtension() + options.suffix
                                                                                   + input.getFileExtension())
                                              : options.output;

        // Tested for batches only; for a single file renderInto() refuses this, and there it
        // becomes that file's error.
        if (options.isBatch() && output == input)
        {
            outcome.error = "'" + input.getFullPathName() + "' would be written over itself: give a --suffix or another --out-dir";
            return outcome;
        }

        // For example a/kick.wav and b/kick.wav in one batch would both become kick.wav in the
        // output folder, and the later would replace the earlier.
        if (const auto other = writers.find (output.getFullPathName()); other != writers.end())
        {
            outcome.error = "'" + other->second.getFullPathName() + "' and '" + input.getFullPathName() + "' would both be written to '"
                            + output.getFullPathName() + "'";
            return outcome;
        }

        writers[output.getFullPathName()] = input;
        outputs.push_back (output);
        outcome.files.push_back ({ input, output, false, {}, {} });
    }

    // Made only after the names have been checked, so a command refused for those leaves no new
    // folder behind.
    if (options.isBatch() && ! options.outputFolder.isDirectory())
        if (const auto made = options.outputFolder.createDirectory(); made.failed())
        {
            outcome.error = "cannot make the folder '" + options.outputFolder.getFullPathName() + "': " + made.getErrorMessage();
            return outcome;
        }

    // One processor per file rendered at once, each set up alike.
    const int numFiles = (int) outcome.files.size();
    // Without a job count there is one worker per core, but never more than files: 3 files on 8
    // cores get 3 workers. The inner maximum keeps the upper limit at 1 or more when there are no
    // files.
    const int numWorkers = juce::jlimit (1, std::max (numFiles, 1), options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus());
    std::vector<std::unique_ptr<FileRenderer>> renderers;
    juce::String presetName;

    // Done one after another on the calling thread, so a bad preset or setting is found before any
    // file is begun.
    for (int worker = 0; worker < numWorkers; ++worker)
    {
        renderers.push_back (std::make_unique<FileRenderer> (options));

        // Only the first worker looks the name up; the others load the name it found. On failure
        // findPreset() fills outcome.error, which the tests below act on.
        if (worker == 0 && options.presetName.isNotEmpty())
            if (const auto found = findPreset (renderers[0]->processor.presetManager.getPresetList(), options.presetName, outcome.error))
                presetName = *found;

        if (outcome.error.isEmpty())
            outcome.error = renderers.back()->configure (presetName);

        if (outcome.error.isNotEmpty())
        {
            // No file was begun, so none is reported; the error alone tells what happened.
            outcome.files.clear();
            return outcome;
        }
    }

    const auto notify = [&listener] (const juce::String& message) {
        if (listener.note)
            listener.note (message);
    };

    // Read after configure(), so a preset or a --set that turns it on counts. There is at least
    // one renderer and all are set up alike, so the first speaks for all.
    if (renderers[0]->processor.parameters.getRawParameterValue (Parameters::id (Parameters::wobbleSync))->load() > 0.5f && ! options.bpm)
        notify ("note: Wobble Sync is on and no --bpm was given: the render assumes " + juce::String (defaultBpm, 0) + " bpm");

    // Files go to whichever worker is free; progress is counted by input size.
    std::vector<juce::int64> weights;
    juce::int64 totalWeight = 0;
    // At least 1 each, so an empty file still moves the progress and the total is not zero when
    // there are files. Sizes of 300, 100 and 0 bytes weigh 300, 100 and 1.
    for (const auto& file : outcome.files)
        totalWeight += weights.emplace_back (std::max<juce::int64> (file.input.getSize(), 1));

    // What one thread is doing, written by that thread and read by report() meanwhile, hence the
    // atomics. A file of -1 means it is between files.
    struct Worker
    {
        std::atomic<int> file { -1 };
        std::atomic<double> fraction { 0.0 };
    };

    // Given its full size at once: atomics cannot be moved, so this vector cannot grow.
    std::vector<Worker> workers ((size_t) numWorkers);
    std::atomic<int> nextFile { 0 }, lastStarted { -1 }, filesDone { 0 }, running { numWorkers };
    std::atomic<juce::int64> finishedWeight { 0 };
    std::mutex lock;
    std::condition_variable changed;
    juce::StringArray messages;

    const auto work = [&] (int index) {
        auto& worker = workers[(size_t) index];
        // Only queues the message; report() hands it to the listener, which therefore need not
        // cope with several threads.
        const auto warn = [&] (const juce::String& message) {
            const std::scoped_lock hold (lock);
            messages.add (message);
        };

        // The increment is atomic, so no two workers get the same file. Once `stop` is set no
        // further file is begun.
        for (int file = nextFile++; file < numFiles && ! stop.load(); file = nextFile++)
        {
            // Reset before the new file is announced, or report() could count the previous file's
            // full fraction towards this one.
            worker.fraction = 0.0;
            worker.file = file;
            lastStarted = file;

            const auto result = renderers[(size_t) index]->render (inputs[file], outputs[(size_t) file], worker.fraction, stop, warn);
            outcome.files[(size_t) file] = result; // each slot is this worker's alone until the threads are joined
            // Taken off before its weight joins finishedWeight, or report() could count the file
            // twice.
            worker.file = -1;

            // A file cut off by `stop` has neither, so it does not count as done. A failed one
            // does, as no more work will go into it.
            if (result.written || result.error.isNotEmpty())
            {
                finishedWeight += weights[(size_t) file];
                ++filesDone;
            }
        }

        // Changed under the lock, or the notification could fall between the waiting thread's test
        // and its sleep and be missed.
        const std::scoped_lock hold (lock);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    for (int index = 0; index < numWorkers; ++index)
        threads.emplace_back (work, index);

    const auto started = std::chrono::steady_clock::now();
    const auto report = [&] {
        juce::StringArray newMessages;
        {
            // Held just long enough to take the queue, so a slow listener does not hold up workers
            // with a warning to add.
            const std::scoped_lock hold (lock);
            newMessages.swapWith (messages);
        }

        for (const auto& message : newMessages)
            notify (message);

        // Once stopping, the files cut off count as not started: no report would go forward.
        if (! listener.progress || stop.load())
            return;

        // With weights 300 and 100, the first file done and the second half way, this comes to 350
        // of 400, or 0.875.
        auto done = (double) finishedWeight.load();
        for (const auto& worker : workers)
            if (const int file = worker.file.load(); file >= 0)
                done += worker.fraction.load() * (double) weights[(size_t) file];

        Progress progress;
        progress.files = numFiles;
        progress.filesDone = filesDone.load();
        progress.fraction = juce::jlimit (0.0, 1.0, done / (double) totalWeight);
        if (const int file = lastStarted.load(); file >= 0)
            progress.currentFile = inputs[file].getFileName();

        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        // Assumes the rest goes at the pace so far: 10 s at a fraction of 0.25 leaves 30 s. Before
        // one second and one percent that pace is too uncertain to show.
        if (elapsed > 1.0 && progress.fraction > 0.01)
            progress.secondsLeft = elapsed * (1.0 - progress.fraction) / progress.fraction;

        listener.progress (progress);
    };

    for (;;)
    {
        {
            std::unique_lock hold (lock);
            // Wakes after 100 ms for the next report, or at once when the last worker ends.
            // Testing `running` here keeps a stray wake-up from cutting the wait short.
            changed.wait_for (hold, std::chrono::milliseconds (100), [&] { return running.load() == 0; });
        }

        report();

        if (running.load() == 0)
            break;
    }

    // The threads use this function's locals by reference, so they must end before it returns.
    // Joining also makes their outcomes visible to the counts below.
    for (auto& thread : threads)
        thread.join();

    // A stop that comes too late to cut anything off is no interruption: with 3 of 3 files written
    // this is false, with 2 written and none failed it is true.
    outcome.interrupted = stop.load() && outcome.numWritten() + outcome.numFailed() < numFiles;
    return outcome;
}
} // namespace render
