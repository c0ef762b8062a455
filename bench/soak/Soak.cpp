// Hours of audio, offline, with the parameters moving every block and presets loading now and
// then: reports the audio time processed, memory at the start and the end, and any sample that
// is not a finite number. Not a test: run it for as long as you like.
//
//   TovrelSoak [--hours H] [--minutes M] [--seed N]

#include "support/ProcessorHarness.h"

#include <chrono>
#include <fstream>
#include <iostream>

namespace
{
/** Resident memory of this process, in kilobytes. */
long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return -1;
}

double argument (const juce::StringArray& arguments, const char* name, double fallback)
{
    const int index = arguments.indexOf (name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].getDoubleValue() : fallback;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (argv[i]);

    const double audioSeconds = argument (arguments, "--hours", 0.0) * 3600.0 + argument (arguments, "--minutes", 0.0) * 60.0;
    const double seconds = audioSeconds > 0.0 ? audioSeconds : 3600.0;
    juce::Random random ((juce::int64) argument (arguments, "--seed", 1.0));

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto processor = test::preparedProcessor (sampleRate, blockSize);
    const auto presets = processor->presetManager.getPresetList();
    auto& parameters = processor->getParameters();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    long long nonFinite = 0;
    long memoryAtStart = 0;
    const auto totalBlocks = (long long) (seconds * sampleRate / blockSize);
    const auto started = std::chrono::steady_clock::now();

    for (long long block = 0; block < totalBlocks; ++block)
    {
        parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

        if (random.nextInt (2000) == 0)
            processor->presetManager.loadPreset (presets[random.nextInt (presets.size())]);

        // Noise, a square wave, or silence, changing every few seconds.
        const int kind = (int) ((block / 400) % 3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, kind == 0 ? 0.8f * (2.0f * random.nextFloat() - 1.0f)
                                       : kind == 1 ? (((block * blockSize + i) / 200) % 2 == 0 ? 0.9f : -0.9f)
                                                   : 0.0f);

        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    ++nonFinite;

        if (block == 1000)
            memoryAtStart = residentKilobytes();
    }

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const long memoryAtEnd = residentKilobytes();

    std::cout << "audio processed:      " << seconds / 3600.0 << " h (" << (long long) (seconds) << " s)\n"
              << "wall time:            " << elapsed << " s (" << seconds / elapsed << " x real time)\n"
              << "resident memory:      " << memoryAtStart << " kB after warm-up, " << memoryAtEnd << " kB at the end\n"
              << "non-finite samples:   " << nonFinite << std::endl;

    return nonFinite == 0 && memoryAtEnd <= memoryAtStart + 1024 ? 0 : 1;
}
