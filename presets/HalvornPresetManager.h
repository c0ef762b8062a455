#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** The preset manager: JSON preset files in a "Factory" and a "User" folder, listed, loaded,
    saved, renamed, stepped through and deleted on request, plus the name of the current
    preset.

    The factory presets are known from memory; their files are kept on disk for people and
    other programs to read, rewritten only when missing or changed. The user's presets are
    read from their folder afresh by every operation, so presets another instance saved are
    seen at once. An operation that fails says why, in words a person can act on. All
    operations run on the message thread except the current-name accessors, which hosts may
    also call from their state-saving thread.
*/
class HalvornPresetManager
{
public:
    /** One factory preset: its name and, per parameter ID, the normalised value. */
    using FactoryPresetDef = FactoryPresets::Definition;

    HalvornPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginName);

    /** The presets root: ~/Library/<plug-in>/Presets on macOS, the XDG data folder on
        Linux, the application-data folder on Windows. */
    juce::File getPresetsDirectory() const;

    /** True when `name` is exactly a factory preset's name. */
    bool isFactoryPreset (const juce::String& name) const;

    /** The factory preset `name` would be taken for in any letter case ("default" for
        "Default"), or an empty string. */
    juce::String factoryPresetLike (const juce::String& name) const;

    /** Factory and user preset names, each once, sorted ignoring case. */
    juce::StringArray getPresetList() const;

    /** Why `name` cannot be given to a new or renamed user preset, or an empty string when it
        can: empty, too long for a file name, a character no file name should hold, or a
        factory preset's name in any letter case (the list would show "Default" and
        "default"). */
    juce::String whyNotAPresetName (const juce::String& name) const;

    /** Writes the current parameter values as "User"/<name>.json, replacing a user preset of
        that name; the file is replaced only once the new one is whole. */
    juce::Result savePreset (const juce::String& name);

    /** Gives a user preset another name, which must be free; the current name follows. */
    juce::Result renamePreset (const juce::String& oldName, const juce::String& newName);

    /** Applies a parsed preset file; false (and nothing changed) unless it is a JSON object. */
    bool applyPresetJson (const juce::var& json);

    /** Takes the factory presets, and writes each one's file where it is missing or differs. */
    void initializeFactoryPresets (const std::vector<FactoryPresetDef>& definitions);

    /** Loads a listed preset; a factory preset wins over a user file of the same name. */
    juce::Result loadPreset (const juce::String& name);

    /** Loads any preset file; the current name becomes the file's base name. */
    juce::Result loadPresetFromFile (const juce::File& file);

    /** Deletes a user preset (never a factory one); the current name falls back to "Default". */
    juce::Result deletePreset (const juce::String& name);

    /** The list's neighbours of the current preset, wrapping around; nothing is loaded. */
    juce::String getNextPresetName() const;
    juce::String getPreviousPresetName() const;

    juce::String getCurrentPresetName() const;
    void setCurrentPresetName (const juce::String& name);

    /** True once a parameter differs from the values the current preset gave (as loaded,
        saved or restored), or when the current preset was restored already modified. */
    bool isModified() const;

    /** Takes the parameters as they are now as the current preset's own values; with
        `alreadyModified` the preset counts as modified until the next load or save. */
    void takeCurrentValuesAsThePresets (bool alreadyModified = false);

    /** What the current preset is: its name, the values it gave and whether it was already
        modified when restored; for keeping it aside and bringing it back. */
    struct CurrentPreset
    {
        juce::String name;
        std::vector<float> values;
        bool modifiedWhenRestored = false;
    };

    CurrentPreset getCurrentPreset() const;
    void setCurrentPreset (const CurrentPreset& preset);

    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* userFolderName = "User";
    static constexpr int longestName = 100; // characters

private:
    juce::File folder (const char* name) const;
    juce::String neighbourOfCurrent (int step) const;
    juce::Result readAndApply (const juce::File& file);
    juce::String presetText (juce::DynamicObject::Ptr parameterValues, bool isFactory) const;
    const FactoryPresetDef* factoryPreset (const juce::String& name) const;

    /** Every parameter's normalised value, current or default as `value` picks, in processor order. */
    std::vector<float> normalisedValues (float (juce::AudioProcessorParameter::*value)() const) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String pluginName;
    std::vector<FactoryPresetDef> factoryPresets;
    juce::String currentPresetName { "Default" };
    std::vector<float> presetValues; // every parameter's normalised value as the preset gave it
    bool modifiedWhenRestored = false;

    // Hosts may save or restore state on their own thread while the editor is open.
    mutable juce::CriticalSection currentPresetLock;
};
