/*
 * Switches the live state between two sets of parameter values and presets. The active set lives
 * in the parameters and the preset manager themselves, so only the inactive one is stored, in
 * other. capture() reads the live state and apply() writes a stored one back; select() needs both,
 * while copying and restoring never write to a parameter. Values are kept plain, by ID, and
 * normalised only for comparison with a preset's list.
 */
#include "CompareSlots.h"

std::optional<CompareSlots::Slot> CompareSlots::slotNamed (const juce::String& name)
{
    if (name == "A")
        return Slot::a;
    if (name == "B")
        return Slot::b;
    return std::nullopt;
}

CompareSlots::Settings CompareSlots::capture() const
{
    Settings settings;

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        settings.plainValues[ranged.getParameterID()] = ranged.convertFrom0to1 (ranged.getValue());
    }

    settings.preset = presets.getCurrentPreset();
    return settings;
}

void CompareSlots::apply (const Settings& settings)
{
    for (const auto& [id, plain] : settings.plainValues)
    {
        auto* parameter = parameters.getParameter (id);
        const auto normalised = parameter != nullptr ? parameter->convertTo0to1 (plain) : 0.0f;

        // An ID the tree does not know is skipped, and a parameter already at its value gets no
        // gesture.
        if (parameter == nullptr || juce::exactlyEqual (parameter->getValue(), normalised))
            continue;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }

    presets.setCurrentPreset (settings.preset);
}

void CompareSlots::select (Slot slot)
{
    if (slot == active)
        return;

    // Captured before apply() overwrites the live values; the other way round, the settings being
    // left would be lost.
    auto leaving = capture();
    apply (other);
    other = std::move (leaving);
    active = slot;
}

void CompareSlots::copyActiveToOther()
{
    other = capture();
}

// Without otherSettings the live state becomes B, so the parameters and preset must already be
// restored by then.
void CompareSlots::restore (Slot newActive, std::optional<Settings> otherSettings)
{
    active = otherSettings.has_value() ? newActive : Slot::a;
    other = otherSettings.has_value() ? std::move (*otherSettings) : capture();
}

// The list follows the processor's parameter order, which preset.values must share for
// isModified() to compare them. An ID missing from the map yields its parameter's default.
std::vector<float> CompareSlots::normalised (const std::map<juce::String, float>& plainValues) const
{
    std::vector<float> values;

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto found = plainValues.find (ranged.getParameterID());
        values.push_back (found != plainValues.end() ? ranged.convertTo0to1 (found->second) : ranged.getDefaultValue());
    }

    return values;
}

bool CompareSlots::isModified (const Settings& settings) const
{
    return settings.preset.modifiedWhenRestored || normalised (settings.plainValues) != settings.preset.values;
}

CompareSlots::Settings CompareSlots::fromSession (const std::map<juce::String, float>& plainValues, const juce::String& presetName,
                                                  bool presetModified) const
{
    return { plainValues, { presetName, normalised (plainValues), presetModified } };
}

bool CompareSlots::isPlain() const
{
    const auto current = capture();
    return active == Slot::a && current.plainValues == other.plainValues && current.preset.name == other.preset.name
        && isModified (current) == isModified (other);
}
