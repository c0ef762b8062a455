#include "Renderer.h"

#include "plugin/ParameterText.h"

namespace render
{
namespace
{
constexpr int maxBlockSize = 65536;

std::unique_ptr<juce::AudioFormatWriter> createWriter (const juce::File& file, const juce::AudioFormatReader& reader,
                                                       juce::AudioFormatManager& formats, juce::String& error)
{
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    if (format == nullptr)
    {
        error = "cannot write '" + file.getFileName() + "': use a .wav or .aiff output file";
        return {};
    }

    if (! file.getParentDirectory().isDirectory())
    {
        error = "cannot write '" + file.getFullPathName() + "': the folder does not exist";
        return {};
    }

    auto stream = file.createOutputStream();
    if (stream == nullptr || ! stream->setPosition (0) || ! stream->truncate().wasOk())
    {
        error = "cannot write '" + file.getFullPathName() + "'";
        return {};
    }

    // Keep the input's resolution where the format allows it (32-bit WAV is float).
    const auto bitDepths = format->getPossibleBitDepths();
    const int bits = bitDepths.contains ((int) reader.bitsPerSample) ? (int) reader.bitsPerSample : 24;

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), reader.sampleRate,
                                                                              reader.numChannels, bits, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    else
        error = "cannot write '" + file.getFullPathName() + "' in this format";

    return writer;
}
} // namespace

juce::String usage()
{
    return "usage: tovrel-render IN OUT [--preset NAME | --preset-file FILE.json] [--set ID=VALUE]...\n"
           "                     [--block N] [--tail SECONDS] [--seed N]\n"
           "       tovrel-render --list-parameters [--json]\n"
           "\n"
           "Runs IN (WAV or AIFF, mono or stereo, any rate) through Tovrel and writes OUT.\n"
           "  --preset NAME        start from a listed preset (factory or user)\n"
           "  --preset-file FILE   start from a preset file\n"
           "  --set ID=VALUE       set a parameter after the preset, in its own unit:\n"
           "                       --set mix=35 --set unison_voices=7 --set wobble_shape=Triangle\n"
           "                       --set wobble_era=80s --set mono_safe=off\n"
           "  --block N            block size in samples (default 512)\n"
           "  --tail SECONDS       silence appended after the input (default: enough for the\n"
           "                       delayed wet signal and its echoes)\n"
           "  --seed N             seed for the random shape and random voice rates; the same\n"
           "                       seed gives the same output (default 1)\n"
           "  --list-parameters    print every parameter: ID, name, range, step, default, unit\n"
           "                       and choices (--json: the same as JSON) and stop\n"
           "  --version            print the version and stop\n";
}

std::optional<Options> parseArguments (const juce::StringArray& arguments, juce::String& error)
{
    Options options;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        auto nextValue = [&] (juce::String& value) {
            if (i + 1 >= arguments.size())
            {
                error = argument + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };

        juce::String value;

        if (argument == "--set")
        {
            if (! nextValue (value))
                return {};
            if (! value.containsChar ('=') || value.upToFirstOccurrenceOf ("=", false, false).isEmpty())
            {
                error = "--set expects ID=VALUE, got '" + value + "'";
                return {};
            }
            options.settings.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                           value.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (argument == "--preset")
        {
            if (! nextValue (options.presetName))
                return {};
        }
        else if (argument == "--preset-file")
        {
            if (! nextValue (value))
                return {};
            options.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (argument == "--block")
        {
            double number = 0.0;
            if (! nextValue (value))
                return {};
            if (! ParameterText::readNumber (value, number) || ! juce::exactlyEqual (number, std::floor (number)) || number < 1 || number > maxBlockSize)
            {
                error = "--block expects a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", got '" + value + "'";
                return {};
            }
            options.blockSize = (int) number;
        }
        else if (argument == "--tail")
        {
            double seconds = 0.0;
            if (! nextValue (value))
                return {};
            if (! ParameterText::readNumber (value, seconds) || seconds < 0.0 || seconds > 3600.0)
            {
                error = "--tail expects seconds from 0 to 3600, got '" + value + "'";
                return {};
            }
            options.tailSeconds = seconds;
        }
        else if (argument == "--seed")
        {
            double number = 0.0;
            if (! nextValue (value))
                return {};
            if (! ParameterText::readNumber (value, number) || ! juce::exactlyEqual (number, std::floor (number)) || std::abs (number) > 9.0e15)
            {
                error = "--seed expects a whole number, got '" + value + "'";
                return {};
            }
            options.seed = (juce::int64) number;
        }
        else if (argument.startsWith ("--"))
        {
            error = "unknown option '" + argument + "'";
            return {};
        }
        else
        {
            positional.add (argument);
        }
    }

    if (positional.size() != 2)
    {
        error = positional.size() < 2 ? "expected an input and an output file" : "too many file names: '" + positional[2] + "'";
        return {};
    }

    if (options.presetName.isNotEmpty() && options.presetFile != juce::File())
    {
        error = "use either --preset or --preset-file, not both";
        return {};
    }

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return options;
}

juce::String applySetting (TovrelAudioProcessor& processor, const juce::String& id, const juce::String& valueText)
{
    const auto parameter = ParameterText::find (id);
    if (! parameter)
        return "unknown parameter '" + id + "'";

    const auto reading = ParameterText::read (*parameter, valueText);
    if (! reading.plainValue)
        return reading.error;

    auto* target = processor.parameters.getParameter (id);
    target->setValueNotifyingHost (target->convertTo0to1 (*reading.plainValue));
    return {};
}

juce::String run (const Options& options, const std::function<void (double)>& progress)
{
    if (! options.input.existsAsFile())
        return "input file '" + options.input.getFullPathName() + "' does not exist";

    if (options.input.getLinkedTarget() == options.output.getLinkedTarget())
        return "refusing to overwrite the input file '" + options.input.getFullPathName() + "'";

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        return "cannot read '" + options.input.getFullPathName() + "': not a WAV or AIFF file, or damaged";

    const int numChannels = (int) reader->numChannels;
    if (numChannels < 1 || numChannels > 2)
        return "'" + options.input.getFileName() + "' has " + juce::String (numChannels) + " channels; only mono and stereo are supported";

    if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 768000.0))
        return "'" + options.input.getFileName() + "' has an unsupported sample rate (" + juce::String (reader->sampleRate) + " Hz)";

    TovrelAudioProcessor processor;
    processor.setRandomSeed (options.seed);

    if (options.presetName.isNotEmpty() && ! processor.presetManager.loadPreset (options.presetName))
        return "could not load preset '" + options.presetName + "'";

    if (options.presetFile != juce::File() && ! processor.presetManager.loadPresetFromFile (options.presetFile))
        return "could not load preset file '" + options.presetFile.getFullPathName() + "'";

    for (const auto& [id, value] : options.settings)
        if (auto message = applySetting (processor, id, value); message.isNotEmpty())
            return message;

    const auto layout = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    processor.setBusesLayout ({ { layout }, { layout } });
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (reader->sampleRate, options.blockSize);
    processor.prepareToPlay (reader->sampleRate, options.blockSize);

    juce::String error;
    auto writer = createWriter (options.output, *reader, formats, error);
    if (writer == nullptr)
        return error;

    const auto inputLength = reader->lengthInSamples;
    const auto tailLength = (juce::int64) std::ceil (options.tailSeconds.value_or (processor.getTailLengthSeconds()) * reader->sampleRate);
    const auto totalLength = inputLength + tailLength;

    juce::AudioBuffer<float> buffer (numChannels, options.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength; position += options.blockSize)
    {
        const int length = (int) std::min<juce::int64> (options.blockSize, totalLength - position);
        buffer.clear();

        if (position < inputLength)
            if (! reader->read (&buffer, 0, (int) std::min<juce::int64> (length, inputLength - position), position, true, true))
                return "reading '" + options.input.getFileName() + "' failed";

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), numChannels, 0, length);
        processor.processBlock (block, midi);

        if (! writer->writeFromAudioSampleBuffer (block, 0, length))
            return "writing '" + options.output.getFullPathName() + "' failed (disk full?)";

        if (progress)
            progress ((double) (position + length) / (double) totalLength);
    }

    processor.releaseResources();
    writer.reset(); // completes the file's header
    return {};
}
} // namespace render
