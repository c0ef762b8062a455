#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

/** The session block hosts save and restore: every parameter, plus the preset it came from
    and the editor's size. */
namespace SessionState
{
/** The compare slot not in use: every parameter's plain value by ID, and its preset. */
struct OtherSlot
{
    std::map<juce::String, float> plainValues;
    juce::String presetName;
    bool presetModified = false;
};

/** What a session holds besides the parameters. */
struct Extras
{
    juce::String presetName;
    bool presetModified = false;
    float editorScale = 1.0f;
    std::optional<juce::int64> randomSeed; // absent in sessions saved before it was kept
    juce::String activeSlot { "A" };
    std::optional<OtherSlot> otherSlot; // absent in sessions saved before A/B compare
};

/** Writes the parameters' current values (as a restore would read them back) and `extras`. */
void write (juce::AudioProcessorValueTreeState& parameters, const Extras& extras, juce::MemoryBlock& destination);

/** Restores the parameters from a block `write` made and returns its extras. A block that is
    not a session of ours changes nothing and gives nothing; one from another product with
    our magic number may still carry a preset name. */
std::optional<Extras> read (juce::AudioProcessorValueTreeState& parameters, const void* data, int sizeInBytes);
} // namespace SessionState
