#include "PresetListing.h"

#include "parameters/Parameters.h"

#include <locale>

namespace render
{
namespace
{
/** Equal but for letter case, in every script: JUCE's own comparison goes by the C library's
    default locale, which knows the case of ASCII letters only. */
bool equalIgnoringCase (const juce::String& a, const juce::String& b)
{
    static const auto unicode = [] {
        try
        {
            return std::locale ("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();

    const auto folded = [] (const juce::String& text) {
        std::wstring characters (text.toWideCharPointer());
        for (auto& c : characters)
            c = std::tolower (std::toupper (c, unicode), unicode);
        return characters;
    };

    return folded (a) == folded (b);
}

/** The parameter values a preset file holds, as loading it would set them: known IDs only,
    finite numbers, within 0 to 1. */
juce::var parametersIn (const juce::File& file)
{
    auto* values = new juce::DynamicObject();
    const auto json = juce::JSON::parse (file);

    if (auto* held = json["parameters"].getDynamicObject())
    {
        for (const auto& parameter : Parameters::all)
        {
            const auto value = held->getProperty (parameter.id);
            if ((value.isDouble() || value.isInt() || value.isInt64()) && std::isfinite ((double) value))
                values->setProperty (parameter.id, juce::jlimit (0.0, 1.0, (double) value));
        }
    }

    return values;
}
} // namespace

std::optional<juce::String> findPreset (const juce::StringArray& listed, const juce::String& wanted, juce::String& error)
{
    if (listed.contains (wanted))
        return wanted;

    juce::StringArray sameLetters;
    for (const auto& name : listed)
        if (equalIgnoringCase (name, wanted))
            sameLetters.add (name);

    sameLetters.sort (false);

    if (sameLetters.size() == 1)
        return sameLetters[0];

    if (sameLetters.isEmpty())
        error = "no preset is called '" + wanted + "' (tovrel-render --list-presets lists them)";
    else
        error = "'" + wanted + "' could be any of the presets '" + sameLetters.joinIntoString ("', '")
                + "', which differ only in letter case: give the name exactly";

    return std::nullopt;
}

juce::String describePresets (const HalvornPresetManager& presetManager, bool asJson)
{
    const auto root = presetManager.getPresetsDirectory();
    juce::Array<juce::var> presets;
    juce::String lines;

    for (const auto& name : presetManager.getPresetList())
    {
        // A factory preset wins over a user file of the same name, as loading does.
        const bool factory = presetManager.isFactoryPreset (name);
        const auto folder = root.getChildFile (factory ? HalvornPresetManager::factoryFolderName : HalvornPresetManager::userFolderName);

        if (! asJson)
        {
            lines << (factory ? "factory  " : "user     ") << name << "\n";
            continue;
        }

        auto* preset = new juce::DynamicObject();
        preset->setProperty ("name", name);
        preset->setProperty ("factory", factory);
        preset->setProperty ("parameters", parametersIn (juce::File (folder.getFullPathName() + "/" + name + ".json")));
        presets.add (preset);
    }

    return asJson ? juce::JSON::toString (presets) + "\n" : lines;
}
} // namespace render
