// Writes a short plucked-guitar phrase as demo material for the renderer: the first of the
// demo loops, at 120 bpm, with its last notes ringing on.

#include "demo/DemoLoops.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

// Renders the whole phrase into a stereo buffer in memory, then opens the output and writes it as
// 24-bit WAV. Failures print to stderr and return 1.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tovrel-demo-signal OUT.wav" << std::endl;
        return 1;
    }

    constexpr double sampleRate = 48000.0, bpm = 120.0;
    const auto& phrase = DemoLoops::all.front();
    // Must take the same arguments as render() below, which gets bare pointers and no buffer size.
    const int totalSamples = DemoLoops::length (phrase, sampleRate, bpm, true);
    juce::AudioBuffer<float> audio (2, totalSamples);
    DemoLoops::render (phrase, sampleRate, bpm, true, audio.getWritePointer (0), audio.getWritePointer (1));

    // An absolute path is kept as it is; a relative one starts at the working directory.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // JUCE output streams append to an existing file, so old contents must go first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0)
                                                                       : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "tovrel-demo-signal: error: cannot write '" << file.getFullPathName() << "'" << std::endl;
        return 1;
    }
    // The writer now owns the stream; keeping it here too would delete it twice.
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (audio, 0, totalSamples))
    {
        std::cerr << "tovrel-demo-signal: error: writing '" << file.getFullPathName() << "' failed" << std::endl;
        return 1;
    }

    return 0;
}
