/*
 * Synthesises the demo loops from the note tables below. Each note becomes a noise-filled delay
 * line as long as one period of its pitch, and its output is panned and added into one stereo mix.
 * The mix has room for the loop and its ring; the ring is either kept or folded back over the
 * start, and the result is then scaled to a fixed peak. Beats turn into samples in one helper, so
 * note starts and loop length round the same way.
 */
#include "DemoLoops.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
/** A plucked string: a noise burst circulating in a damped delay loop. */
class PluckedString
{
public:
    // The period is cut to whole samples: note 69 at 48 kHz gives 48000 / 440 = 109.09, so 109. At
    // least two samples are kept, so the averaging in next() has two different neighbours.
    PluckedString (double sampleRate, double frequency, float velocity, juce::Random& random)
        : loop ((size_t) std::max (2.0, sampleRate / frequency))
    {
        for (auto& sample : loop)
            sample = velocity * (2.0f * random.nextFloat() - 1.0f);
    }

    float next()
    {
        const size_t following = (position + 1) % loop.size();
        const float out = loop[position];
        // The two halves sum to 0.997, so even the lowest partials lose 0.3 % each time round and
        // the string dies away. High notes go round more often and so fade sooner.
        loop[position] = 0.4985f * (loop[position] + loop[following]); // averaging damps the highs first
        position = following;
        return out;
    }

private:
    std::vector<float> loop;
    size_t position = 0;
};

// Equal temperament from note 69 at 440 Hz: note 57, twelve semitones lower, gives 220 Hz.
double midiToHertz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

using DemoLoops::Note;

/** A spread of the strings a little: 0.3 for the first of four notes to 0.7 for the last. */
constexpr float pan (int step) { return 0.3f + 0.4f * (float) step / 3.0f; }

// Am - F - C - G, each chord picked as a rising arpeggio in eighths.
constexpr Note pluckedChords[] {
    { 0.0, 57, 0.3f, pan (0) }, { 0.5, 60, 0.3f, pan (1) }, { 1.0, 64, 0.3f, pan (2) }, { 1.5, 69, 0.3f, pan (3) },
    { 2.0, 53, 0.3f, pan (0) }, { 2.5, 57, 0.3f, pan (1) }, { 3.0, 60, 0.3f, pan (2) }, { 3.5, 65, 0.3f, pan (3) },
    { 4.0, 48, 0.3f, pan (0) }, { 4.5, 55, 0.3f, pan (1) }, { 5.0, 60, 0.3f, pan (2) }, { 5.5, 64, 0.3f, pan (3) },
    { 6.0, 55, 0.3f, pan (0) }, { 6.5, 59, 0.3f, pan (1) }, { 7.0, 62, 0.3f, pan (2) }, { 7.5, 67, 0.3f, pan (3) },
};

// The same chords strummed: down on the beat, a lighter upstroke on the off-beat.
constexpr double strum = 0.03; // beats between strings
// Downstrokes run from low note to high and left to right; upstrokes take three notes the other
// way at half the velocity. At 120 bpm a strum step of 0.03 beats is 15 ms.
constexpr Note strummedChords[] {
    { 0.0, 45, 0.3f, 0.35f }, { 0.0 + strum, 52, 0.3f, 0.45f }, { 0.0 + 2 * strum, 57, 0.3f, 0.55f }, { 0.0 + 3 * strum, 60, 0.3f, 0.65f },
    { 1.5, 64, 0.15f, 0.65f }, { 1.5 + strum, 60, 0.15f, 0.55f }, { 1.5 + 2 * strum, 57, 0.15f, 0.45f },
    { 2.0, 41, 0.3f, 0.35f }, { 2.0 + strum, 48, 0.3f, 0.45f }, { 2.0 + 2 * strum, 53, 0.3f, 0.55f }, { 2.0 + 3 * strum, 57, 0.3f, 0.65f },
    { 3.5, 60, 0.15f, 0.65f }, { 3.5 + strum, 57, 0.15f, 0.55f }, { 3.5 + 2 * strum, 53, 0.15f, 0.45f },
    { 4.0, 48, 0.3f, 0.35f }, { 4.0 + strum, 52, 0.3f, 0.45f }, { 4.0 + 2 * strum, 55, 0.3f, 0.55f }, { 4.0 + 3 * strum, 60, 0.3f, 0.65f },
    { 5.5, 64, 0.15f, 0.65f }, { 5.5 + strum, 60, 0.15f, 0.55f }, { 5.5 + 2 * strum, 55, 0.15f, 0.45f },
    { 6.0, 43, 0.3f, 0.35f }, { 6.0 + strum, 50, 0.3f, 0.45f }, { 6.0 + 2 * strum, 55, 0.3f, 0.55f }, { 6.0 + 3 * strum, 59, 0.3f, 0.65f },
    { 7.5, 62, 0.15f, 0.65f }, { 7.5 + strum, 59, 0.15f, 0.55f }, { 7.5 + 2 * strum, 55, 0.15f, 0.45f },
};

// Roots and octaves in eighths under the same chords.
constexpr Note bassLine[] {
    { 0.0, 33, 0.4f, 0.5f }, { 0.5, 45, 0.25f, 0.5f }, { 1.0, 33, 0.35f, 0.5f }, { 1.5, 45, 0.25f, 0.5f },
    { 2.0, 29, 0.4f, 0.5f }, { 2.5, 41, 0.25f, 0.5f }, { 3.0, 29, 0.35f, 0.5f }, { 3.5, 41, 0.25f, 0.5f },
    { 4.0, 36, 0.4f, 0.5f }, { 4.5, 48, 0.25f, 0.5f }, { 5.0, 36, 0.35f, 0.5f }, { 5.5, 48, 0.25f, 0.5f },
    { 6.0, 31, 0.4f, 0.5f }, { 6.5, 43, 0.25f, 0.5f }, { 7.0, 31, 0.35f, 0.5f }, { 7.5, 43, 0.25f, 0.5f },
};

// A few long notes, where a wobble is easiest to hear.
constexpr Note slowMelody[] {
    { 0.0, 69, 0.3f, 0.5f }, { 2.0, 72, 0.3f, 0.5f }, { 3.0, 71, 0.25f, 0.5f }, { 4.0, 67, 0.3f, 0.5f }, { 6.0, 64, 0.3f, 0.5f },
};

// Takes the note count from the array's type, so it can't drift from the table. The loop only
// points at the notes, so the table has to outlive it.
template <size_t n>
constexpr DemoLoops::Loop loopOf (const char* name, double beats, const Note (&notes)[n])
{
    return { name, beats, notes, (int) n };
}

// Rounds down to whole samples: half a beat at 120 bpm and 48 kHz is 12000. The tempo must be
// above zero.
int samplesIn (double beats, double sampleRate, double bpm) { return (int) (sampleRate * (60.0 / bpm) * beats); }
} // namespace

namespace DemoLoops
{
const std::array<Loop, 4> all {
    loopOf ("Plucked chords", 8.0, pluckedChords),
    loopOf ("Strummed chords", 8.0, strummedChords),
    loopOf ("Bass line", 8.0, bassLine),
    loopOf ("Slow melody", 8.0, slowMelody),
};

// The ring is in seconds, so tempo doesn't alter it: 8 beats at 120 bpm and 48 kHz are 192000
// samples, 288000 with the ring.
int length (const Loop& loop, double sampleRate, double bpm, bool ringing)
{
    return samplesIn (loop.beats, sampleRate, bpm) + (ringing ? (int) (sampleRate * ringSeconds) : 0);
}

void render (const Loop& loop, double sampleRate, double bpm, bool ringing, float* left, float* right)
{
    const int loopLength = length (loop, sampleRate, bpm, false);
    const int totalLength = length (loop, sampleRate, bpm, true);

    juce::AudioBuffer<float> audio (2, totalLength);
    audio.clear();
    // A fixed seed makes every render of a loop identical, while the strings, drawing in turn from
    // one generator, each get their own noise.
    juce::Random random (2024);

    for (int index = 0; index < loop.numNotes; ++index)
    {
        const auto& note = loop.notes[index];
        const int start = samplesIn (note.beat, sampleRate, bpm);
        PluckedString string (sampleRate, midiToHertz (note.midiNote), note.velocity, random);

        // Notes have no end: each string sounds until the buffer does, over the ones after it.
        for (int i = start; i < totalLength; ++i)
        {
            const float sample = string.next();
            // The two gains sum to 1: a pan of 0.3 puts 0.7 on the left and 0.3 on the right.
            audio.addSample (0, i, sample * (1.0f - note.pan));
            audio.addSample (1, i, sample * note.pan);
        }
    }

    int outputLength = totalLength;

    // The remainder lets a ring longer than the loop wrap more than once, as with 8 beats at 300
    // bpm, which last 1.6 s against a 2 s ring.
    if (! ringing)
    {
        // What rings past the end sounds again over the start as the loop comes round.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = loopLength; i < totalLength; ++i)
                audio.addSample (ch, i % loopLength, audio.getSample (ch, i));

        outputLength = loopLength;
    }

    // Scaled after the fold, which can raise the peak, and by one gain for both channels, so the
    // panning holds. The floor of 0.001 avoids dividing by zero on silence.
    audio.applyGain (0, outputLength, 0.8f / std::max (0.001f, audio.getMagnitude (0, outputLength)));
    std::copy_n (audio.getReadPointer (0), outputLength, left);
    std::copy_n (audio.getReadPointer (1), outputLength, right);
}
} // namespace DemoLoops
