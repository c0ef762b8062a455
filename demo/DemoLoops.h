#pragma once

#include <array>

/** Short loops to try the effect on, played on plucked strings (Karplus-Strong) at any rate
    and tempo: demo material synthesised here, no recorded or downloaded audio involved. The
    first is the phrase tovrel-demo-signal writes; the browser's demo page plays them all. */
namespace DemoLoops
{
/** One plucked note: when (in beats from the loop's start), which (a MIDI note), how hard
    and where (0 left to 1 right). */
struct Note
{
    double beat;
    int midiNote;
    float velocity, pan;
};

struct Loop
{
    const char* name;
    double beats;          // its length; the notes ring on for `ringSeconds` after it
    const Note* notes;
    int numNotes;
};

inline constexpr double ringSeconds = 2.0;

extern const std::array<Loop, 4> all;

/** The loop's length in samples at this rate and tempo, with its ring or without. */
int length (const Loop& loop, double sampleRate, double bpm, bool ringing);

/** Plays the loop into `left` and `right` (length() samples each), its peak at 0.8. With
    `ringing` the last notes ring on past its end; without, that ring is folded back onto its
    start, where it would sound as the loop repeats. */
void render (const Loop& loop, double sampleRate, double bpm, bool ringing, float* left, float* right);
} // namespace DemoLoops
