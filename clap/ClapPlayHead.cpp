/*
 * Turns the host's last transport into JUCE's position for the part about to be played.
 * setTransport() copies it and marks its sample, moveTo() advances the part, and getPosition()
 * works out the rest from the distance between the two; with no transport it returns nothing.
 */
#include "ClapPlayHead.h"

void ClapPlayHead::setTransport (const clap_event_transport_t* newTransport, uint32_t offset, double rate) noexcept
{
    transport.reset();
    if (newTransport != nullptr)
        transport = *newTransport;

    transportStart = partStart = offset;
    sampleRate = rate;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! transport.has_value())
        return {};

    const auto& t = *transport;
    const bool playing = (t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0;

    // Where the part starts, if the transport moves on from where it was told.
    const double elapsed = playing ? (double) (partStart - transportStart) : 0.0;
    // tempo_inc is per sample: 120 bpm rising by 0.001 is 120.48 after 480 samples.
    const double tempo = t.tempo + t.tempo_inc * elapsed;

    PositionInfo info;
    info.setIsPlaying (playing);
    info.setIsRecording ((t.flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((t.flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if ((t.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0)
        info.setBpm (tempo);

    if ((t.flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0)
        info.setTimeSignature (TimeSignature { t.tsig_num, t.tsig_denom });

    if ((t.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        const auto seconds = (double) t.song_pos_seconds / (double) CLAP_SECTIME_FACTOR;
        const auto samples = (juce::int64) std::llround (seconds * sampleRate) + (juce::int64) elapsed;
        info.setTimeInSamples (samples);
        // Taken back from the rounded sample count, so both times name the same instant.
        info.setTimeInSeconds ((double) samples / sampleRate);
    }

    if ((t.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        // Beats are quarter notes; the tempo at the part's start is the mean over the way there.
        const auto beats = (double) t.song_pos_beats / (double) CLAP_BEATTIME_FACTOR;
        const auto meanTempo = 0.5 * (t.tempo + tempo);
        // At a steady 120 bpm and 48000 Hz, 24000 samples on add half a second, so one quarter
        // note.
        info.setPpqPosition (beats + elapsed / sampleRate * meanTempo / 60.0);
        info.setPpqPositionOfLastBarStart ((double) t.bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (t.bar_number);
    }

    return info;
}
