#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** A host's transport playing at a steady tempo in 4/4 from wherever it is put, as a DAW
    plays or bounces a track: the position in samples, seconds, quarter notes and bars. */
class SteadyTransport final : public juce::AudioPlayHead
{
public:
    SteadyTransport (double sampleRateToUse, double beatsPerMinute) noexcept : sampleRate (sampleRateToUse), bpm (beatsPerMinute) {}

    /** Where the next block starts, in samples from the timeline's zero. */
    void moveTo (juce::int64 sample) noexcept { position = sample; }
    juce::int64 getSamplePosition() const noexcept { return position; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const double seconds = (double) position / sampleRate;
        const double quarterNotes = seconds * bpm / 60.0;
        const double bars = std::floor (quarterNotes / 4.0);

        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (bars * 4.0);
        info.setBarCount ((juce::int64) bars);
        return info;
    }

private:
    double sampleRate, bpm;
    juce::int64 position = 0;
};
