// How long it takes to read what comes from outside: every session chunk and preset file of the
// fuzz corpora, and inputs of up to 64 KB built to be the worst for each reader (what once hung
// the XML reader, or exhausted the stack, and the most an XML document may make of entities).
// Each benchmark restores its whole set per iteration and reports the slowest single input.

#include "../BenchmarkSupport.h"
#include "plugin/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace
{
// One input for a reader: the raw bytes it is given, and the name reported if it proves the
// slowest.
struct Input
{
    juce::String name;
    juce::MemoryBlock bytes;
};

// Looks only at the folder's own files, not at subfolders. A missing or empty folder gives an
// empty list, and the benchmark then runs on the built inputs alone.
std::vector<Input> corpus (const char* folder)
{
    std::vector<Input> inputs;
    for (const auto& file : juce::File (TOVREL_SOURCE_DIR).getChildFile ("tests/fuzz/corpus").getChildFile (folder).findChildFiles (juce::File::findFiles, false))
    {
        Input input { file.getFileName(), {} };
        file.loadFileAsData (input.bytes);
        inputs.push_back (std::move (input));
    }
    return inputs;
}

/** `text` repeated to fill `bytes`. */
juce::String filling (const juce::String& text, int bytes)
{
    // The division rounds down, so the result never exceeds `bytes`: the 14 bytes of
    // "<e><?pi?>t</e>" fit 4666 times into 65336, making 65324. `text` must not be empty, or this
    // divides by zero.
    return juce::String::repeatedString (text, bytes / (int) text.getNumBytesAsUTF8());
}

// Wraps XML in the layout JUCE's copyXmlToBinary writes: a magic number, the length in bytes, the
// UTF-8 text and a closing zero that the length leaves out.
juce::MemoryBlock sessionChunk (const juce::String& xml)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!"
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

std::vector<Input> worstSessions()
{
    // The 200 bytes held back leave room for the root tags and the 9 bytes sessionChunk adds.
    constexpr int size = 64 * 1024 - 200;
    // Entity e0 is 1024 characters and each later one names its predecessor twice, so e12 stands
    // for 1024 * 4096 = 4,194,304 characters in a document of under 2 KB.
    juce::String doubling ("<!ENTITY e0 \"" + juce::String::repeatedString ("x", 1024) + "\">");
    for (int i = 1; i <= 12; ++i)
        doubling << " <!ENTITY e" << i << " \"&e" << (i - 1) << ";&e" << (i - 1) << ";\">";

    return {
        { "instructions before text", sessionChunk ("<Parameters>" + filling ("<e><?pi?>t</e>", size) + "</Parameters>") },
        { "comments before text", sessionChunk ("<Parameters>" + filling ("<e><!-- c -->t</e>", size) + "</Parameters>") },
        { "nested 10000 deep", sessionChunk ("<Parameters>" + juce::String::repeatedString ("<e>", 10000) + juce::String::repeatedString ("</e>", 10000) + "</Parameters>") },
        { "entities doubling", sessionChunk ("<!DOCTYPE Parameters [" + doubling + "]><Parameters currentPreset=\"&e12;\"/>") },
        { "parameters repeated", sessionChunk ("<Parameters>" + filling ("<PARAM id=\"mix\" value=\"10\"/>", size) + "</Parameters>") },
    };
}

// These are bare JSON text with no header. The repeated "mix" entries each end in a comma, so a
// final "blend" entry is needed to keep the object well formed.
std::vector<Input> worstPresets()
{
    constexpr int half = 32 * 1024 - 64;
    const auto text = [] (const juce::String& json) { return juce::MemoryBlock (json.toRawUTF8(), json.getNumBytesAsUTF8()); };
    return {
        { "nested 32000 deep", text (R"({"parameters": )" + juce::String::repeatedString ("[", half) + juce::String::repeatedString ("]", half) + "}") },
        { "one long name", text (R"({"name": ")" + filling ("x", 2 * half) + R"(", "parameters": {"mix": 0.5}})") },
        { "parameters repeated", text (R"({"parameters": {)" + filling ("\"mix\": 0.5, ", 2 * half) + R"("blend": 0.5}})") },
    };
}

/** A WAV of a second of silence with `chunk` (its four-letter name and its bytes) before the
    audio, as other programs write their metadata. */
juce::MemoryBlock wavWith (const char* chunkName, const juce::String& chunk)
{
    juce::MemoryOutputStream out;
    const auto body = (int) chunk.getNumBytesAsUTF8();
    // RIFF chunks start on even offsets, so an odd body gets one zero byte after it: 5 bytes take
    // up 6. The chunk's own size field still says 5, while the RIFF size counts the padding.
    const int padded = body + (body & 1);
    const int frames = 48000;
    out.write ("RIFF", 4);
    // Counts everything after this field: "WAVE", the 24-byte format chunk, then the metadata and
    // audio chunks with their 8-byte headers.
    out.writeInt (4 + 24 + 8 + padded + 8 + frames * 2);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    // From here the format chunk says PCM, one channel, 48000 frames and 96000 bytes per second, 2
    // bytes per frame, 16 bits per sample.
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write (chunkName, 4);
    out.writeInt (body);
    out.write (chunk.toRawUTF8(), (size_t) body);
    if (padded != body)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt (frames * 2);
    out.writeRepeatedByte (0, (size_t) frames * 2);
    return out.getMemoryBlock();
}

std::vector<Input> worstAudioFiles()
{
    constexpr int size = 64 * 1024 - 200;
    return {
        { "iXML: instructions before text", wavWith ("iXML", "<BWFXML>" + filling ("<e><?pi?>t</e>", size) + "</BWFXML>") },
        { "iXML: nested 10000 deep", wavWith ("iXML", juce::String::repeatedString ("<e>", 10000) + juce::String::repeatedString ("</e>", 10000)) },
        { "axml: comments before text", wavWith ("axml", "<ebuCoreMain>" + filling ("<e><!-- c -->t</e>", size) + "</ebuCoreMain>") },
    };
}

/** Runs `read` on every input each iteration, after timing each once alone. */
void readAll (benchmark::State& state, const std::vector<Input>& inputs, const std::function<void (const Input&)>& read)
{
    // The benchmark's own timing covers a whole set per iteration, so the slowest single input has
    // to be found in a separate pass before the timed loop. Any file writing done inside `read`
    // counts in both.
    double slowest = 0.0;
    juce::String slowestName;

    for (const auto& input : inputs)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        read (input);
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;
        if (took > slowest)
        {
            slowest = took;
            slowestName = input.name;
        }
    }

    for (auto _ : state)
        for (const auto& input : inputs)
            read (input);

    state.counters["inputs"] = (double) inputs.size();
    state.counters["slowest_ms"] = slowest;
    state.SetLabel (("slowest: " + slowestName).toStdString());
}

void restoreSessions (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TovrelAudioProcessor processor;
    auto inputs = corpus ("state");
    for (auto& worst : worstSessions())
        inputs.push_back (std::move (worst));

    // One processor takes all the inputs in turn, so each restore starts from the state the one
    // before it left.
    readAll (state, inputs, [&] (const Input& input) { processor.setStateInformation (input.bytes.getData(), (int) input.bytes.getSize()); });
}

void loadPresetFiles (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TovrelAudioProcessor processor;
    auto inputs = corpus ("preset");
    for (auto& worst : worstPresets())
        inputs.push_back (std::move (worst));

    // Every input overwrites this one file, which is deleted when the benchmark returns. The write
    // is part of the measured time.
    const juce::TemporaryFile file (".json");
    readAll (state, inputs, [&] (const Input& input) {
        file.getFile().replaceWithData (input.bytes.getData(), input.bytes.getSize());
        benchmark::DoNotOptimize (processor.presetManager.loadPresetFromFile (file.getFile()));
    });
}

void openAudioFiles (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The extension matters: the format manager picks the formats to try by the file's name.
    const juce::TemporaryFile file (".wav");

    readAll (state, worstAudioFiles(), [&] (const Input& input) {
        file.getFile().replaceWithData (input.bytes.getData(), input.bytes.getSize());
        // Only opening the file is measured, as no samples are read. The reader is destroyed at
        // the end of each call, which closes the file before the next input replaces it.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file.getFile()));
        benchmark::DoNotOptimize (reader.get());
    });
}
} // namespace

BENCHMARK (restoreSessions)->Unit (benchmark::kMillisecond);
BENCHMARK (loadPresetFiles)->Unit (benchmark::kMillisecond);
BENCHMARK (openAudioFiles)->Unit (benchmark::kMillisecond);
