#include "ParameterText.h"

#include <cmath>

namespace ParameterText
{
bool readNumber (const juce::String& text, double& number)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789+-.eE"))
        return false;

    number = trimmed.getDoubleValue();
    return std::isfinite (number);
}

std::optional<Parameters::Index> find (const juce::String& id)
{
    for (size_t index = 0; index < Parameters::count; ++index)
        if (id == Parameters::all[index].id)
            return (Parameters::Index) index;

    return std::nullopt;
}

Reading read (Parameters::Index parameter, const juce::String& text)
{
    const auto& description = Parameters::all[parameter];
    const juce::String id (description.id);

    if (description.kind == Parameters::Kind::choice)
    {
        juce::StringArray choices;

        for (int index = 0; index < description.numChoices(); ++index)
        {
            if (text.equalsIgnoreCase (description.choices[(size_t) index]))
                return { (float) index, {} };

            choices.add (description.choices[(size_t) index]);
        }

        return { std::nullopt, "'" + text + "' is not a choice of " + id + " (" + choices.joinIntoString (", ") + ")" };
    }

    if (description.kind == Parameters::Kind::toggle)
    {
        const auto lower = text.toLowerCase();
        const bool on = lower == "on" || lower == "true" || lower == "1";

        if (! on && lower != "off" && lower != "false" && lower != "0")
            return { std::nullopt, id + " is a switch: use on or off, got '" + text + "'" };

        return { on ? 1.0f : 0.0f, {} };
    }

    const juce::String unit (description.unit);
    double number = 0.0;

    if (! readNumber (text, number))
        return { std::nullopt, id + " expects a number" + (unit.isNotEmpty() ? " in " + unit : juce::String()) + ", got '" + text + "'" };

    if (number < description.start || number > description.end)
        return { std::nullopt, id + " = " + text + " is out of range (" + juce::String (description.start) + " to "
                                   + juce::String (description.end) + (unit.isNotEmpty() ? " " + unit : juce::String()) + ")" };

    return { (float) number, {} };
}
} // namespace ParameterText
