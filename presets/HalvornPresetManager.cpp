#include "HalvornPresetManager.h"

#include "util/Utf8.h"

#include <algorithm>
#include <iostream>

namespace
{
void writeToLog (const juce::String& message)
{
    // One failed write (a log file on a full disk) leaves the stream failed, and it would
    // swallow every later report without this.
    std::cerr.clear();
    std::cerr << "[PresetManager] " << message << std::endl;
}

// What went wrong, for whoever reads the host's log: always written.
void logFailure (const juce::String& message)
{
    writeToLog (message);
}

// What went right: only in a debug build, as a release keeps quiet in hosts and scans.
void logSuccess ([[maybe_unused]] const juce::String& message)
{
   #if JUCE_DEBUG
    writeToLog (message);
   #endif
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

// The system's words for a failed file operation, as the end of a sentence.
juce::String reasonFrom (const juce::Result& status, const juce::File& folder)
{
    if (! folder.hasWriteAccess())
        return "no permission to write in " + folder.getFullPathName();

    const auto message = status.getErrorMessage().trim();
    return message.isEmpty() ? juce::String ("the file could not be written") : message.substring (0, 1).toLowerCase() + message.substring (1);
}

/** Writes `text` to `file` through a temporary file beside it, so the file is replaced only by
    a whole one: a full disk or an interruption leaves the old one as it was. */
juce::Result writeAtomically (const juce::File& file, const juce::String& text)
{
    const auto folder = file.getParentDirectory();

    if (folder.existsAsFile())
        return juce::Result::fail ("a file is in the way of the folder " + folder.getFullPathName());

    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail (reasonFrom (created, folder.getParentDirectory()));

    // Writing replaces whatever has the name; a folder that does is the user's, not ours.
    if (file.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way: " + file.getFullPathName());

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        // Unbuffered, so a write that stops short (a disk filling up) is seen, and the next
        // attempt learns from the system why.
        juce::FileOutputStream out (temporary.getFile(), 0);
        const auto* bytes = text.toRawUTF8();
        const auto numBytes = (juce::int64) text.getNumBytesAsUTF8();

        for (juce::int64 written = 0; out.openedOk() && written < numBytes;)
        {
            const auto before = out.getPosition();
            out.write (bytes + written, (size_t) (numBytes - written));

            if (out.getPosition() == before)
                break;

            written += out.getPosition() - before;
        }

        if (out.failedToOpen() || out.getStatus().failed() || out.getPosition() != numBytes)
            return juce::Result::fail (reasonFrom (out.getStatus(), folder));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail (reasonFrom (juce::Result::ok(), folder));

    return juce::Result::ok();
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

HalvornPresetManager::CurrentPreset HalvornPresetManager::getCurrentPreset() const
{
    const juce::ScopedLock lock (currentPresetLock);
    return { currentPresetName, presetValues.empty() ? normalisedValues (&juce::AudioProcessorParameter::getDefaultValue) : presetValues,
             modifiedWhenRestored };
}

void HalvornPresetManager::setCurrentPreset (const CurrentPreset& preset)
{
    const juce::ScopedLock lock (currentPresetLock);
    currentPresetName = preset.name;
    presetValues = preset.values;
    modifiedWhenRestored = preset.modifiedWhenRestored;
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

const HalvornPresetManager::FactoryPresetDef* HalvornPresetManager::factoryPreset (const juce::String& name) const
{
    const auto found = std::find_if (factoryPresets.begin(), factoryPresets.end(), [&name] (const auto& preset) { return preset.name == name; });
    return found != factoryPresets.end() ? &*found : nullptr;
}

bool HalvornPresetManager::isFactoryPreset (const juce::String& name) const
{
    return factoryPreset (name) != nullptr;
}

juce::String HalvornPresetManager::factoryPresetLike (const juce::String& name) const
{
    for (const auto& preset : factoryPresets)
        if (preset.name.equalsIgnoreCase (name))
            return preset.name;

    return {};
}

juce::StringArray HalvornPresetManager::getPresetList() const
{
    juce::StringArray names;

    for (const auto& preset : factoryPresets)
        names.add (preset.name);

    const auto userFolder = folder (userFolderName);

    if (userFolder.isDirectory())
        for (const auto& file : userFolder.findChildFiles (juce::File::findFiles, false, "*.json"))
            names.addIfNotAlreadyThere (file.getFileNameWithoutExtension());

    names.sort (true);
    return names;
}

juce::String HalvornPresetManager::whyNotAPresetName (const juce::String& name) const
{
    if (name.trim().isEmpty())
        return "the name is empty";

    if (name.length() > longestName)
        return "the name is too long (at most " + juce::String (longestName) + " characters)";

    // A file name holds at most 255 bytes, ".json" included.
    if (name.getNumBytesAsUTF8() > 250)
        return "the name is too long for a file name (at most 250 bytes of UTF-8)";

    // Characters that are path separators here, or that no file name can hold on one of the
    // systems presets travel to, and control characters, which no one can see.
    const auto hasControlCharacter = [&name] {
        for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
            if (*c < 0x20 || *c == 0x7f)
                return true;
        return false;
    };

    if (name.containsAnyOf ("/\\:*?\"<>|") || hasControlCharacter())
        return juce::String (juce::CharPointer_UTF8 ("a preset name cannot contain / \\ : * ? \" < > | or control characters"));

    if (name == "." || name == "..")
        return "\"" + name + "\" cannot be a preset's name";

    if (const auto factoryName = factoryPresetLike (name); factoryName.isNotEmpty())
        return "\"" + factoryName + "\" is a factory preset";

    return {};
}

juce::String HalvornPresetManager::presetText (juce::DynamicObject::Ptr parameterValues, bool isFactory) const
{
    juce::DynamicObject::Ptr preset (new juce::DynamicObject());
    preset->setProperty ("parameters", juce::var (parameterValues.get()));
    preset->setProperty ("version", "1.0.0");
    preset->setProperty ("plugin", pluginName);

    if (isFactory)
        preset->setProperty ("factory", true);

    return juce::JSON::toString (juce::var (preset.get()), true, 15);
}

juce::Result HalvornPresetManager::savePreset (const juce::String& name)
{
    if (const auto why = whyNotAPresetName (name); why.isNotEmpty())
    {
        logFailure ("Cannot save preset " + name.quoted() + ": " + why);
        return juce::Result::fail (why);
    }

    juce::DynamicObject::Ptr values (new juce::DynamicObject());

    for (auto* parameter : valueTreeState.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values->setProperty (ranged->getParameterID(), (double) ranged->getValue());

    if (const auto written = writeAtomically (presetFile (folder (userFolderName), name), presetText (values, false)); written.failed())
    {
        logFailure ("Cannot save preset " + name.quoted() + ": " + written.getErrorMessage());
        return written;
    }

    setCurrentPresetName (name);
    takeCurrentValuesAsThePresets();
    logSuccess ("Preset saved: " + name);
    return juce::Result::ok();
}

juce::Result HalvornPresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    const auto from = presetFile (folder (userFolderName), oldName);

    if (isFactoryPreset (oldName))
        return juce::Result::fail ("\"" + oldName + "\" is a factory preset, which cannot be renamed");

    if (! isUsableName (oldName) || ! from.existsAsFile())
        return juce::Result::fail ("there is no user preset named \"" + oldName + "\"");

    if (const auto why = whyNotAPresetName (newName); why.isNotEmpty())
        return juce::Result::fail (why);

    const auto to = presetFile (folder (userFolderName), newName);

    // Only letter case changing is still the same preset, on file systems that ignore case too.
    if (to.exists() && ! (newName.equalsIgnoreCase (oldName) && newName != oldName))
        return juce::Result::fail ("a preset named \"" + newName + "\" already exists");

    if (! from.moveFileTo (to))
        return juce::Result::fail (reasonFrom (juce::Result::ok(), folder (userFolderName)));

    const juce::ScopedLock lock (currentPresetLock);

    if (currentPresetName == oldName)
        currentPresetName = newName;

    return juce::Result::ok();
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
    factoryPresets = definitions;
    const auto factoryFolder = folder (factoryFolderName);

    for (const auto& definition : definitions)
    {
        juce::DynamicObject::Ptr values (new juce::DynamicObject());

        for (const auto& [id, value] : definition.parameters)
            values->setProperty (id, (double) value);

        // Every instance checks, as hosts create many (scans, sessions): the files are left
        // alone, with their times, unless they are missing or someone changed them.
        const auto file = presetFile (factoryFolder, definition.name);
        const auto text = presetText (values, true);

        if (file.existsAsFile() && file.getSize() == (juce::int64) text.getNumBytesAsUTF8() && file.loadFileAsString() == text)
            continue;

        if (const auto written = writeAtomically (file, text); written.failed())
            logFailure ("Cannot write the factory preset " + definition.name.quoted() + ": " + written.getErrorMessage());
    }

    logSuccess ("Factory presets initialized: " + juce::String ((int) definitions.size()));
}

juce::Result HalvornPresetManager::readAndApply (const juce::File& file)
{
    // A preset is about a kilobyte; anything past this is some other file, and reading it
    // whole could take the host's memory with it.
    constexpr juce::int64 largestPresetFile = 1024 * 1024;

    if (! file.hasReadAccess())
        return juce::Result::fail ("could not read the file");

    if (file.getSize() > largestPresetFile)
        return juce::Result::fail ("not a Tovrel preset (far too large for one)");

    // Text that is still not well-formed UTF-8 after reading is no preset, and JUCE's JSON
    // parser could read past the end of a broken multi-byte sequence.
    const auto text = file.loadFileAsString();
    if (! isWellFormedUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()) || ! applyPresetJson (juce::JSON::parse (text)))
        return juce::Result::fail ("not a Tovrel preset");

    return juce::Result::ok();
}

juce::Result HalvornPresetManager::loadPreset (const juce::String& name)
{
    if (! isUsableName (name))
        return juce::Result::fail ("no preset of that name");

    if (const auto* factory = factoryPreset (name))
    {
        juce::DynamicObject::Ptr values (new juce::DynamicObject());
        for (const auto& [id, value] : factory->parameters)
            values->setProperty (id, (double) value);

        juce::DynamicObject::Ptr preset (new juce::DynamicObject());
        preset->setProperty ("parameters", juce::var (values.get()));
        applyPresetJson (juce::var (preset.get()));
    }
    else
    {
        const auto file = presetFile (folder (userFolderName), name);

        if (! file.existsAsFile())
        {
            logFailure ("Preset not found: " + name);
            return juce::Result::fail ("no preset of that name");
        }

        if (const auto applied = readAndApply (file); applied.failed())
            return applied;
    }

    setCurrentPresetName (name);
    takeCurrentValuesAsThePresets();
    logSuccess ("Preset loaded: " + name);
    return juce::Result::ok();
}

juce::Result HalvornPresetManager::loadPresetFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
    {
        logFailure ("File not found: " + file.getFullPathName());
        return juce::Result::fail ("the file does not exist");
    }

    if (const auto applied = readAndApply (file); applied.failed())
    {
        logFailure ("Failed to parse preset file: " + file.getFullPathName());
        return applied;
    }

    setCurrentPresetName (file.getFileNameWithoutExtension());
    takeCurrentValuesAsThePresets();
    logSuccess ("Preset loaded from file: " + file.getFullPathName());
    return juce::Result::ok();
}

juce::Result HalvornPresetManager::deletePreset (const juce::String& name)
{
    if (isFactoryPreset (name))
    {
        logFailure ("Cannot delete factory preset: " + name);
        return juce::Result::fail ("\"" + name + "\" is a factory preset, which cannot be deleted");
    }

    const auto file = presetFile (folder (userFolderName), name);

    if (! isUsableName (name) || ! file.existsAsFile())
        return juce::Result::fail ("there is no user preset named \"" + name + "\"");

    if (! file.deleteFile())
        return juce::Result::fail (reasonFrom (juce::Result::ok(), folder (userFolderName)));

    const juce::ScopedLock lock (currentPresetLock);

    if (currentPresetName == name)
        currentPresetName = "Default";

    return juce::Result::ok();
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
