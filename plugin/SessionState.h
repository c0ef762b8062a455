#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The session block hosts save and restore: every parameter, plus the preset it came from
    and the editor's size. */
namespace SessionState
{
/** What a session holds besides the parameters. */
struct Extras
{
    juce::String presetName;
    bool presetModified = false;
    float editorScale = 1.0f;
};

/** Writes the parameters' current values (as a restore would read them back) and `extras`. */
void write (juce::AudioProcessorValueTreeState& parameters, const Extras& extras, juce::MemoryBlock& destination);

/** Restores the parameters from a block `write` made and returns its extras. A block that is
    not a session of ours changes nothing and gives nothing; one from another product with
    our magic number may still carry a preset name. */
std::optional<Extras> read (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
} // namespace SessionState
