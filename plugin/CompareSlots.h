#pragma once

#include "presets/HalvornPresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Two complete settings, A and B, to flip between while the track plays. The active slot is
    what the parameters and the preset bar show; the other waits here, with its preset's name
    and whether it was modified. Switching hands the host every parameter that changes as a
    gesture of its own, so the engine glides there and automation records it. */
class CompareSlots
{
public:
    enum class Slot { a, b };

    /** Both slots start as the settings the parameters and the preset manager have now. */
    CompareSlots (juce::AudioProcessorValueTreeState& state, HalvornPresetManager& presetManager)
        : parameters (state), presets (presetManager), other (capture())
    {
    }

    Slot getActive() const noexcept { return active; }

    /** Keeps the active settings in their slot and brings in the other's. Choosing the active
        slot does nothing. */
    void select (Slot slot);

    /** Copies the active settings into the other slot; the active one stays. */
    void copyActiveToOther();

    /** One slot's settings: every parameter's plain value by ID, and its preset. */
    struct Settings
    {
        std::map<juce::String, float> plainValues;
        HalvornPresetManager::CurrentPreset preset;
    };

    /** The slot not in use, for the session. */
    const Settings& getOther() const noexcept { return other; }

    /** Restores what a session held: the active slot and the other one's settings. A session
        without them (an earlier version's) opens as A, with B equal to it. */
    void restore (Slot newActive, std::optional<Settings> otherSettings);

    /** True while the other slot holds just what the active one does, and A is active: what a
        session from before A/B compare also means. */
    bool isPlain() const;

    /** Whether a slot's settings have left what its preset gave. */
    bool isModified (const Settings& settings) const;

    /** A slot as a session keeps it: the values, the preset's name and whether they had left
        what it gave. */
    Settings fromSession (const std::map<juce::String, float>& plainValues, const juce::String& presetName, bool presetModified) const;

    static juce::String nameOf (Slot slot) { return slot == Slot::a ? "A" : "B"; }
    static std::optional<Slot> slotNamed (const juce::String& name);

private:
    Settings capture() const;
    std::vector<float> normalised (const std::map<juce::String, float>& plainValues) const;
    void apply (const Settings& settings);

    juce::AudioProcessorValueTreeState& parameters;
    HalvornPresetManager& presets;
    Slot active = Slot::a;
    Settings other;
};
