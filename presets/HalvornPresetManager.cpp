#include "HalvornPresetManager.h"

#include "Utf8.h"

#include <algorithm>
#include <iostream>

namespace
{
void log (const juce::String& message)
{
    std::cerr << "[PresetManager] " << message << std::endl;
}

// A preset name becomes a file name inside one of the preset folders and nothing else.
bool isUsableName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\");
}

// Joins folder and name as plain text: File::getChildFile would read a name starting
// with "~" (or a drive letter on Windows) as a path of its own.
juce::File presetFile (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name + ".json");
}
} // namespace

HalvornPresetManager::HalvornPresetManager (juce::AudioProcessorValueTreeState& state, const juce::String& name)
    : valueTreeState (state), pluginName (name)
{
}

std::vector<float> HalvornPresetManager::normalisedValues (float (juce::AudioProcessorParameter::*value)() const) const
{
    std::vector<float> values;
    for (auto* parameter : valueTreeState.processor.getParameters())
        values.push_back ((parameter->*value)());
    return values;
}

bool HalvornPresetManager::isModified() const
{
    const auto values = normalisedValues (&juce::AudioProcessorParameter::getValue);
    const juce::ScopedLock lock (currentPresetLock);

    if (modifiedWhenRestored)
        return true;

    // A fresh instance counts its defaults as the "Default" preset's values.
    if (presetValues.empty())
        return values != normalisedValues (&juce::AudioProcessorParameter::getDefaultValue);

    return values != presetValues;
}

void HalvornPresetManager::takeCurrentValuesAsThePresets (bool alreadyModified)
{
    auto values = normalisedValues (&juce::AudioProcessorParameter::getValue);
    const juce::ScopedLock lock (currentPresetLock);
    presetValues = std::move (values);
    modifiedWhenRestored = alreadyModified;
}

juce::File HalvornPresetManager::getPresetsDirectory() const
{
   #if JUCE_MAC
    const auto base = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library");
   #elif JUCE_WINDOWS
    const auto base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
   #else
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome) && ! dataHome.startsWithChar ('~')
                          ? juce::File (dataHome)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
   #endif

    return base.getChildFile (pluginName).getChildFile ("Presets");
}

juce::File HalvornPresetManager::folder (const char* name) const
{
    return getPresetsDirectory().getChildFile (name);
}

bool HalvornPresetManager::isFactoryPreset (const juce::String& name) const
{
    return presetFile (folder (factoryFolderName), name).existsAsFile();
}

juce::StringArray HalvornPresetManager::getPresetList() const
{
    juce::StringArray names;

    for (const auto* folderName : { factoryFolderName, userFolderName })
    {
        const auto presetFolder = folder (folderName);

        if (! presetFolder.isDirectory())
            continue;

        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.json"))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());
    }

    names.sort (true);
    return names;
}

bool HalvornPresetManager::writePresetFile (const juce::File& file, juce::DynamicObject::Ptr parameterValues, bool isFactory) const
{
    // Writing replaces whatever has the name; a folder that does is the user's, not ours.
    if (file.isDirectory())
        return false;

    juce::DynamicObject::Ptr preset (new juce::DynamicObject());
    preset->setProperty ("parameters", juce::var (parameterValues.get()));
    preset->setProperty ("version", "1.0.0");
    preset->setProperty ("plugin", pluginName);

    if (isFactory)
        preset->setProperty ("factory", true);

    return file.replaceWithText (juce::JSON::toString (juce::var (preset.get()), true, 15));
}

bool HalvornPresetManager::savePreset (const juce::String& name)
{
    if (! isUsableName (name))
        return false;

    const auto factoryFiles = folder (factoryFolderName).findChildFiles (juce::File::findFiles, false, "*.json");
    const bool namesAFactoryPreset = std::any_of (factoryFiles.begin(), factoryFiles.end(), [&name] (const juce::File& file) {
        return file.getFileNameWithoutExtension().equalsIgnoreCase (name);
    });

    if (namesAFactoryPreset)
    {
        log ("Cannot overwrite factory preset: " + name);
        return false;
    }

    const auto userFolder = folder (userFolderName);
    userFolder.createDirectory();

    juce::DynamicObject::Ptr values (new juce::DynamicObject());

    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values->setProperty (ranged->getParameterID(), (double) ranged->getValue());

    if (! writePresetFile (presetFile (userFolder, name), values, false))
        return false;

    setCurrentPresetName (name);
    takeCurrentValuesAsThePresets();
    log ("Preset saved: " + name);
    return true;
}

bool HalvornPresetManager::applyPresetJson (const juce::var& json)
{
    // var::isObject() also holds for arrays; only a JSON object is a preset.
    if (json.getDynamicObject() == nullptr)
        return false;

    if (auto* values = json["parameters"].getDynamicObject())
    {
        for (const auto& member : values->getProperties())
        {
            auto* parameter = valueTreeState.getParameter (member.name.toString());
            const auto value = (float) (double) member.value;

            // JSON has no NaN, but a string such as "nan" converts to one: skip it. Other
            // values are clamped to 0..1 here, as not every parameter type clamps (a switch
            // would keep 5.0 as its normalised value and show it to the host).
            if (parameter != nullptr && std::isfinite (value))
                parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
        }
    }

    return true;
}

void HalvornPresetManager::initializeFactoryPresets (const std::vector<FactoryPresetDef>& definitions)
{
    const auto factoryFolder = folder (factoryFolderName);
    factoryFolder.createDirectory();

    for (const auto& definition : definitions)
    {
        juce::DynamicObject::Ptr values (new juce::DynamicObject());

        for (const auto& [id, value] : definition.parameters)
            values->setProperty (id, (double) value);

        writePresetFile (presetFile (factoryFolder, definition.name), values, true);
    }

    log ("Factory presets initialized: " + juce::String ((int) definitions.size()));
}

bool HalvornPresetManager::readAndApply (const juce::File& file)
{
    // A preset is about a kilobyte; anything past this is some other file, and reading it
    // whole could take the host's memory with it.
    constexpr juce::int64 largestPresetFile = 1024 * 1024;

    if (file.getSize() > largestPresetFile)
        return false;

    // Text that is still not well-formed UTF-8 after reading is no preset, and JUCE's JSON
    // parser could read past the end of a broken multi-byte sequence.
    const auto text = file.loadFileAsString();
    if (! isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return false;

    return applyPresetJson (juce::JSON::parse (text));
}

bool HalvornPresetManager::loadPreset (const juce::String& name)
{
    if (! isUsableName (name))
        return false;

    auto file = presetFile (folder (factoryFolderName), name);

    if (! file.existsAsFile())
        file = presetFile (folder (userFolderName), name);

    if (! file.existsAsFile())
    {
        log ("Preset not found: " + name);
        return false;
    }

    if (! readAndApply (file))
        return false;

    setCurrentPresetName (name);
    takeCurrentValuesAsThePresets();
    log ("Preset loaded: " + name);
    return true;
}

bool HalvornPresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        log ("File not found: " + file.getFullPathName());
        return false;
    }

    if (! readAndApply (file))
    {
        log ("Failed to parse preset file: " + file.getFullPathName());
        return false;
    }

    setCurrentPresetName (file.getFileNameWithoutExtension());
    takeCurrentValuesAsThePresets();
    log ("Preset loaded from file: " + file.getFullPathName());
    return true;
}

bool HalvornPresetManager::deletePreset (const juce::String& name)
{
    if (! isUsableName (name))
        return false;

    if (isFactoryPreset (name))
    {
        log ("Cannot delete factory preset: " + name);
        return false;
    }

    const auto file = presetFile (folder (userFolderName), name);

    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    const juce::ScopedLock lock (currentPresetLock);

    if (currentPresetName == name)
        currentPresetName = "Default";

    return true;
}

juce::String HalvornPresetManager::neighbourOfCurrent (int step) const
{
    const auto names = getPresetList();
    const auto current = getCurrentPresetName();

    if (names.isEmpty())
        return current;

    const int index = names.indexOf (current);

    if (index < 0)
        return names[0];

    const int count = names.size();
    return names[(index + step + count) % count];
}

juce::String HalvornPresetManager::getNextPresetName() const      { return neighbourOfCurrent (1); }
juce::String HalvornPresetManager::getPreviousPresetName() const  { return neighbourOfCurrent (-1); }

juce::String HalvornPresetManager::getCurrentPresetName() const
{
    const juce::ScopedLock lock (currentPresetLock);
    return currentPresetName;
}

void HalvornPresetManager::setCurrentPresetName (const juce::String& name)
{
    const juce::ScopedLock lock (currentPresetLock);
    currentPresetName = name;
}
