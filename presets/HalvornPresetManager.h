#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

/** The preset store: JSON preset files in a "Factory" and a "User" folder, listed, loaded,
    saved, stepped through and deleted on request, plus the name of the current preset.

    Nothing is cached: every operation reads the folders afresh. All operations run on the
    message thread except the current-name accessors, which hosts may also call from their
    state-saving thread.
*/
class HalvornPresetManager
{
public:
    /** One factory preset: its name and, per parameter ID, the normalised value. */
    struct FactoryPresetDef
    {
        juce::String name;
        std::map<juce::String, float> parameters;
    };

    HalvornPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& pluginName);

    /** The presets root: ~/Library/<plug-in>/Presets on macOS, the XDG data folder on
        Linux, the application-data folder on Windows. */
    juce::File getPresetsDirectory() const;

    /** True when "Factory"/<name>.json exists as a file. */
    bool isFactoryPreset (const juce::String& name) const;

    /** Factory and user preset names, each once, sorted ignoring case. */
    juce::StringArray getPresetList() const;

    /** Writes the current parameter values as "User"/<name>.json; refuses factory names in any
        letter case, which would stand in the list as a second preset of the same name. */
    bool savePreset (const juce::String& name);

    /** Applies a parsed preset file; false (and nothing changed) unless it is a JSON object. */
    bool applyPresetJson (const juce::var& json);

    /** Rewrites every factory preset file from the given table. */
    void initializeFactoryPresets (const std::vector<FactoryPresetDef>& definitions);

    /** Loads a listed preset; a factory preset wins over a user file of the same name. */
    bool loadPreset (const juce::String& name);

    /** Loads any preset file; the current name becomes the file's base name. */
    bool loadPresetFromFile (const juce::File& file);

    /** Deletes a user preset (never a factory one); the current name falls back to "Default". */
    bool deletePreset (const juce::String& name);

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

    static constexpr const char* factoryFolderName = "Factory";
    static constexpr const char* userFolderName = "User";

private:
    juce::File folder (const char* name) const;
    juce::String neighbourOfCurrent (int step) const;
    bool readAndApply (const juce::File& file);
    bool writePresetFile (const juce::File& file, juce::DynamicObject::Ptr parameterValues, bool isFactory) const;

    /** Every parameter's normalised value, current or default as `value` picks, in processor order. */
    std::vector<float> normalisedValues (float (juce::AudioProcessorParameter::*value)() const) const;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String pluginName;
    juce::String currentPresetName { "Default" };
    std::vector<float> presetValues; // every parameter's normalised value as the preset gave it
    bool modifiedWhenRestored = false;

    // Hosts may save or restore state on their own thread while the editor is open.
    mutable juce::CriticalSection currentPresetLock;
};
