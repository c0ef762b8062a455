#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
/** What a WAV or AIFF file's header promises, against the bytes the file holds. */
struct ContainerCheck
{
    juce::int64 framesHeld = 0; // the frames of audio really in the file: at most what the reader reports
    juce::String warning;       // why the two differ (cut short, or bytes past the header's end); empty if they agree
};

/** Checks `file`, already opened as `reader`. JUCE's readers fill audio missing from a cut-short
    file with silence and skip bytes past the header's end without a word; this says so. */
ContainerCheck checkContainer (const juce::File& file, const juce::AudioFormatReader& reader);
} // namespace render
