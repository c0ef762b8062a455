// Writes a short plucked-guitar phrase, synthesised here with the Karplus-Strong method,
// as demo material for the renderer: no recorded or downloaded audio involved.

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;

/** A plucked string: a noise burst circulating in a damped delay loop. */
class PluckedString
{
public:
    PluckedString (double frequency, float velocity, juce::Random& random)
        : loop ((size_t) std::max (2.0, sampleRate / frequency))
    {
        for (auto& sample : loop)
            sample = velocity * (2.0f * random.nextFloat() - 1.0f);
    }

    float next()
    {
        const size_t following = (position + 1) % loop.size();
        const float out = loop[position];
        loop[position] = 0.4985f * (loop[position] + loop[following]); // averaging damps the highs first
        position = following;
        return out;
    }

private:
    std::vector<float> loop;
    size_t position = 0;
};

double midiToHertz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tovrel-demo-signal OUT.wav" << std::endl;
        return 1;
    }

    // Am - F - C - G, each chord picked as a rising arpeggio then strummed.
    const int chords[4][4] { { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 48, 55, 60, 64 }, { 55, 59, 62, 67 } };
    const double beat = 0.25;
    const int totalSamples = (int) (sampleRate * (16 * beat + 2.0));

    juce::AudioBuffer<float> audio (2, totalSamples);
    audio.clear();
    juce::Random random (2024);

    for (int chord = 0; chord < 4; ++chord)
    {
        for (int step = 0; step < 4; ++step)
        {
            const int note = chords[chord][step];
            const int start = (int) (sampleRate * beat * (chord * 4 + step));
            const float pan = 0.3f + 0.4f * (float) step / 3.0f; // spread the strings a little
            PluckedString string (midiToHertz (note), 0.3f, random);

            for (int i = start; i < totalSamples; ++i)
            {
                const float sample = string.next();
                audio.addSample (0, i, sample * (1.0f - pan));
                audio.addSample (1, i, sample * pan);
            }
        }
    }

    audio.applyGain (0.8f / std::max (0.001f, audio.getMagnitude (0, totalSamples)));

    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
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
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (audio, 0, totalSamples))
    {
        std::cerr << "tovrel-demo-signal: error: writing '" << file.getFullPathName() << "' failed" << std::endl;
        return 1;
    }

    return 0;
}
