// What JavaScript needs of the engine, as plain C functions over numbers and pointers into the
// module's memory: one signal chain per audio stream, the parameter table's conversions and
// value texts, and the demo loops. The worklet, the page and render.mjs all call these (see
// web/engine.js), so the browser converts and reads values with the plug-in's own code.

#include "demo/DemoLoops.h"
#include "chain/SignalChain.h"
#include "parameters/ParameterText.h"
#include "plugin/EditorSize.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdlib>

namespace
{
/** A chain with its settings, the timeline of the coming block and its planar buffers. */
struct Stream
{
    Stream (double rate, int blockSize, int channels, juce::int64 seed) : sampleRate (rate), buffer (channels, blockSize)
    {
        buffer.clear();
        // Seeded first: the voices draw their random offsets as the chain is prepared.
        chain.setRandomSeed (seed);
        chain.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) channels });
    }

    double sampleRate;
    SignalChain chain { VectorMath::fastest() };
    ParameterSnapshot parameters = ParameterSnapshot::defaults();
    Timeline timeline;
    juce::AudioBuffer<float> buffer;
};

/** Text handed to JavaScript lives here until the next call that returns text. */
juce::String& textOut()
{
    static juce::String text;
    return text;
}

const char* handOut (const juce::String& text)
{
    textOut() = text;
    return textOut().toRawUTF8();
}

bool isParameter (int index) { return index >= 0 && index < (int) Parameters::count; }

/** A plug-in parameter's own round trip: what it holds, and reports, once set to a
    normalised value. Every value the page, a preset or the command line sets reaches the
    engine through this, exactly as in the plug-in. */
float heldPlainValue (Parameters::Index index, float normalised)
{
    const auto& description = Parameters::all[index];
    const auto proportion = juce::jlimit (0.0f, 1.0f, normalised);

    switch (description.kind)
    {
        case Parameters::Kind::choice:
            // A choice parameter rounds its index.
            return (float) juce::roundToInt (juce::jlimit (0.0f, description.end, proportion * description.end));

        case Parameters::Kind::toggle:
            return proportion >= 0.5f ? 1.0f : 0.0f;

        case Parameters::Kind::continuous:
            break;
    }

    // A float parameter keeps the value snapped to its step, and the plug-in's value tree
    // reads it back through its normalised form.
    const auto range = ParameterText::rangeOf (index);
    const auto toPlain = [&range] (float value) { return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, value))); };
    const auto held = toPlain (proportion);
    return toPlain (range.convertTo0to1 (range.snapToLegalValue (held)));
}

float normalisedValue (Parameters::Index index, float plain)
{
    const auto& description = Parameters::all[index];

    switch (description.kind)
    {
        case Parameters::Kind::choice:
            return juce::jlimit (0.0f, 1.0f, (float) juce::roundToInt (juce::jlimit (0.0f, description.end, plain)) / description.end);

        case Parameters::Kind::toggle:
            return plain >= 0.5f ? 1.0f : 0.0f;

        case Parameters::Kind::continuous:
            break;
    }

    const auto range = ParameterText::rangeOf (index);
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}
} // namespace

extern "C"
{
// ---- memory for JavaScript's strings and buffers ------------------------------------------

EMSCRIPTEN_KEEPALIVE void* tovrel_allocate (int bytes) { return std::malloc ((size_t) std::max (bytes, 1)); }
EMSCRIPTEN_KEEPALIVE void tovrel_free (void* memory) { std::free (memory); }

// ---- the parameter table --------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int tovrel_parameter_count() { return (int) Parameters::count; }

/** The index of the parameter with this string ID, or -1. */
EMSCRIPTEN_KEEPALIVE int tovrel_parameter_index (const char* id)
{
    const auto index = ParameterText::find (juce::String::fromUTF8 (id));
    return index ? (int) *index : -1;
}

/** The parameter table as the editor describes it to the page, as JSON. */
EMSCRIPTEN_KEEPALIVE const char* tovrel_parameter_table() { return handOut (ParameterText::describeAllAsJson()); }

/** The plain value a parameter holds once a host, a preset or the page sets it to
    `normalised`. */
EMSCRIPTEN_KEEPALIVE float tovrel_plain_from_normalised (int index, float normalised)
{
    return isParameter (index) ? heldPlainValue ((Parameters::Index) index, normalised) : 0.0f;
}

/** The normalised value that sets a parameter to `plain` (snapped to its step). */
EMSCRIPTEN_KEEPALIVE float tovrel_normalised_from_plain (int index, float plain)
{
    return isParameter (index) ? normalisedValue ((Parameters::Index) index, plain) : 0.0f;
}

/** Reads a value as the command line takes it ("50%", "1.2kHz", "Triangle", "off"): 1 and
    the plain value in `*plain`, or 0 and the reason in tovrel_text(). */
EMSCRIPTEN_KEEPALIVE int tovrel_read_value (int index, const char* text, float* plain)
{
    const auto reading = isParameter (index) ? ParameterText::read ((Parameters::Index) index, juce::String::fromUTF8 (text))
                                             : ParameterText::Reading { std::nullopt, "no such parameter" };

    if (! reading.plainValue)
    {
        handOut (reading.error);
        return 0;
    }

    *plain = *reading.plainValue;
    return 1;
}

/** A plain value as the page and hosts show it. */
EMSCRIPTEN_KEEPALIVE const char* tovrel_value_text (int index, float plain)
{
    return handOut (isParameter (index) ? ParameterText::toText ((Parameters::Index) index, plain) : juce::String());
}

/** The build's version, as the plug-in reports it. */
EMSCRIPTEN_KEEPALIVE const char* tovrel_version() { return TOVREL_VERSION; }

/** The editor page's design size and scale limits, as the plug-in's editor gives them, as JSON. */
EMSCRIPTEN_KEEPALIVE const char* tovrel_editor_size()
{
    static const juce::String json = "{\"designWidth\":" + juce::String (EditorSize::designWidth)
                                   + ",\"designHeight\":" + juce::String (EditorSize::designHeight)
                                   + ",\"minimumScale\":" + juce::String (EditorSize::minimumScale)
                                   + ",\"maximumScale\":" + juce::String (EditorSize::maximumScale) + "}";
    return json.toRawUTF8();
}

/** The last text a function handed out. */
EMSCRIPTEN_KEEPALIVE const char* tovrel_text() { return textOut().toRawUTF8(); }

/** The tempo division the wobble plays, synced, for this rate and tempo ("1/8T"). */
EMSCRIPTEN_KEEPALIVE const char* tovrel_synced_division (float rateHz, double bpm)
{
    return WobbleEngine::nearestSyncDivision (rateHz, bpm).name;
}

// ---- one chain per audio stream ------------------------------------------------------------

/** A chain prepared for this rate, blocks of up to `blockSize` samples and one or two
    channels, its random shape and voice rates drawn from `seed` (a whole number). Settings
    start at the defaults. */
EMSCRIPTEN_KEEPALIVE Stream* tovrel_stream_create (double sampleRate, int blockSize, int channels, double seed)
{
    return new Stream (sampleRate, std::max (blockSize, 1), juce::jlimit (1, 2, channels), (juce::int64) seed);
}

EMSCRIPTEN_KEEPALIVE void tovrel_stream_destroy (Stream* stream) { delete stream; }

/** A channel's buffer of `blockSize` samples: the input before tovrel_stream_process, the
    output after it. */
EMSCRIPTEN_KEEPALIVE float* tovrel_stream_channel (Stream* stream, int channel)
{
    return stream->buffer.getWritePointer (juce::jlimit (0, stream->buffer.getNumChannels() - 1, channel));
}

/** Sets one parameter's plain value for the coming blocks (kept inside its range). */
EMSCRIPTEN_KEEPALIVE void tovrel_stream_set_parameter (Stream* stream, int index, float plain)
{
    if (isParameter (index))
        stream->parameters.set ((Parameters::Index) index, plain);
}

/** The coming block starts `samplePosition` samples into a timeline that plays from its
    start at `bpm`, as a host bouncing from the top of the session tells it. */
EMSCRIPTEN_KEEPALIVE void tovrel_stream_play_at (Stream* stream, double samplePosition, double bpm)
{
    const double seconds = samplePosition / stream->sampleRate;
    stream->timeline.isPlaying = true;
    stream->timeline.samplePosition = (juce::int64) samplePosition;
    stream->timeline.quarterNotes = seconds * bpm / 60.0;
    stream->timeline.bpm = bpm;
}

/** Forgets all audio and takes the settings at once: the next block sounds as set from its
    first sample. */
EMSCRIPTEN_KEEPALIVE void tovrel_stream_jump_to_settings (Stream* stream)
{
    stream->chain.jumpToSettings (stream->parameters, stream->timeline);
}

/** Runs the first `numSamples` samples of the buffers through the chain, in place. */
EMSCRIPTEN_KEEPALIVE void tovrel_stream_process (Stream* stream, int numSamples)
{
    const auto length = (size_t) juce::jlimit (0, stream->buffer.getNumSamples(), numSamples);
    juce::dsp::AudioBlock<float> block (stream->buffer);
    auto part = block.getSubBlock (0, length);
    stream->chain.setParameters (stream->parameters, stream->timeline);
    stream->chain.process (juce::dsp::ProcessContextReplacing<float> (part));
}

/** How long the output goes on after the input stops, with the settings now. */
EMSCRIPTEN_KEEPALIVE double tovrel_stream_tail_seconds (Stream* stream) { return SignalChain::tailSeconds (stream->parameters); }

// ---- the demo loops -------------------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE int tovrel_demo_loop_count() { return (int) DemoLoops::all.size(); }

EMSCRIPTEN_KEEPALIVE const char* tovrel_demo_loop_name (int loop)
{
    return loop >= 0 && loop < (int) DemoLoops::all.size() ? DemoLoops::all[(size_t) loop].name : "";
}

/** The length in samples of a loop at this rate and tempo; with `ringing`, its last notes'
    ring after its end included. */
EMSCRIPTEN_KEEPALIVE int tovrel_demo_loop_length (int loop, double sampleRate, double bpm, int ringing)
{
    return DemoLoops::length (DemoLoops::all[(size_t) juce::jlimit (0, (int) DemoLoops::all.size() - 1, loop)], sampleRate, bpm, ringing != 0);
}

/** Plays a loop into `left` and `right` (tovrel_demo_loop_length samples each). With
    `ringing`, the ring runs on past the loop's end, as the demo phrase's file has it;
    without, it is folded back onto the start, so the loop repeats without a seam. */
EMSCRIPTEN_KEEPALIVE void tovrel_demo_loop_render (int loop, double sampleRate, double bpm, int ringing, float* left, float* right)
{
    DemoLoops::render (DemoLoops::all[(size_t) juce::jlimit (0, (int) DemoLoops::all.size() - 1, loop)], sampleRate, bpm, ringing != 0, left, right);
}
} // extern "C"
