/*
 * Converts parameter values to and from text, and describes the parameter table as JSON and as a
 * plain-text table. Everything is driven by Parameters::all, so a parameter's kind decides which
 * path its value takes. There are two ways in: read() is strict and explains what it refuses,
 * while fromText() accepts suffixes and falls back to the default or the nearest limit. toText()
 * goes the other way, through formatted() for continuous values. No state is kept between calls.
 */
#include "ParameterText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace
{
/** The shortest decimal that reads back as this float: 0.01, not 0.009999999776. */
juce::String shortest (float value)
{
    // to_chars writes no terminating null, so the length is taken from its end pointer. 32
    // characters are enough for any float's shortest form.
    char text[32];
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    return juce::String (text, (size_t) (end - text));
}

/** A float as the double its shortest decimal names, so JSON carries 0.01 for 0.01f. */
double asWritten (float value) { return shortest (value).getDoubleValue(); }

/** The format's text of a plain value. Written so that the page, which repeats it in
    JavaScript on the same double arithmetic, shows the very same characters. */
juce::String formatted (double plainValue, const Parameters::Format& format)
{
    // digits() gives x as a whole count of its last decimal place, halves rounded up: 1.25 at one
    // decimal is 13. The powers stop at four places, and the finerBelow test looks one place
    // further, so a format using it can have at most 3 decimals.
    static constexpr double powersOfTen[] { 1.0, 10.0, 100.0, 1000.0, 10000.0 };
    const auto digits = [] (double x, int decimals) { return std::floor (x * powersOfTen[decimals] + 0.5); };

    double value = plainValue * (double) format.scale;
    int decimals = format.decimals;
    double finerBelow = format.finerBelow;
    const char* suffix = format.suffix;

    // The rounded number decides: with no decimals, 999.6 counts as 1000 and comes out as 1.0 with
    // the kilo suffix, not as 1000 with the plain one. An empty kiloSuffix turns this off.
    if (*format.kiloSuffix != 0 && digits (value, decimals) >= 1000.0 * powersOfTen[decimals])
    {
        value /= 1000.0;
        decimals = 0;
        finerBelow = 10.0;
        suffix = format.kiloSuffix;
    }

    // This too is judged after rounding, at the finer precision. In the kilo form 9400 is 9.4 and
    // keeps its decimal, but 9960 is 9.96, which rounds to 10.0 and so is shown as 10.
    if (finerBelow > 0.0 && digits (value, decimals + 1) < finerBelow * powersOfTen[decimals + 1])
        ++decimals;

    const auto units = (juce::int64) digits (value, decimals);
    const auto perWhole = (juce::int64) powersOfTen[decimals];
    juce::String text (units / perWhole);

    // At two decimals 2.05 is 205 units, whose remainder is 5; without the padding it would read
    // 2.5.
    if (decimals > 0)
        text << "." << juce::String (units % perWhole).paddedLeft ('0', decimals);

    return text + suffix;
}

/** `text` without `suffix` at its end (any letter case, spaces around it), if it ends so. */
std::optional<juce::String> withoutSuffix (const juce::String& text, const juce::String& suffix)
{
    const auto trimmedSuffix = suffix.trim();

    // An empty suffix would match every text, so it counts as absent and the caller goes on to its
    // next candidate.
    if (trimmedSuffix.isEmpty() || ! text.endsWithIgnoreCase (trimmedSuffix))
        return std::nullopt;

    return text.dropLastCharacters (trimmedSuffix.length()).trim();
}

constexpr const char* kindName (Parameters::Kind kind)
{
    switch (kind)
    {
        case Parameters::Kind::choice: return "choice";
        case Parameters::Kind::toggle: return "switch";
        case Parameters::Kind::continuous: break;
    }

    return "float";
}
} // namespace

namespace ParameterText
{
// The permitted characters shut out "inf", "nan" and "0x10", and the final check turns down a
// number too large for a double. Use number only when the result is true, as it may have been
// overwritten before a refusal.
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

// Exactly one part of the result is filled: the value, or the message. Choices and switches ignore
// letter case but not surrounding spaces, so fromText() trims before calling.
Reading read (Parameters::Index parameter, const juce::String& text)
{
    const auto& description = Parameters::all[parameter];
    const juce::String id (description.id);

    if (description.kind == Parameters::Kind::choice)
    {
        juce::StringArray choices;

        for (int index = 0; index < description.numChoices(); ++index)
        {
            // The value is the position, not the number in the text: "7" for unison_voices gives
            // 4.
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

juce::String toText (Parameters::Index parameter, float plainValue)
{
    const auto& description = Parameters::all[parameter];

    switch (description.kind)
    {
        case Parameters::Kind::choice:
            // The limit keeps the index on a filled entry, as the unused ones at the end of the
            // array are null.
            return description.choices[(size_t) juce::jlimit (0, description.numChoices() - 1, (int) plainValue)];
        case Parameters::Kind::toggle:
            return plainValue > 0.5f ? "On" : "Off";
        case Parameters::Kind::continuous:
            break;
    }

    return formatted (plainValue, description.format);
}

// Never fails: text that cannot be read gives the default, and a number beyond the range gives the
// nearest limit.
float fromText (Parameters::Index parameter, const juce::String& text)
{
    const auto& description = Parameters::all[parameter];
    auto trimmed = text.trim();

    if (description.kind != Parameters::Kind::continuous)
        return read (parameter, trimmed).plainValue.value_or (description.defaultValue);

    const auto& format = description.format;
    // formatted() multiplies by the scale, so reading divides by it: at a scale of 100, a typed 50
    // means 0.5.
    double multiplier = 1.0 / (double) format.scale;

    // The kilo suffix has to be tried first, since one like "kHz" also ends in "Hz". Stripping
    // "Hz" from "1.5 kHz" would leave "1.5 k", which readNumber() refuses, and the default would
    // be returned instead of 1500.
    if (auto number = withoutSuffix (trimmed, format.kiloSuffix))
    {
        trimmed = *number;
        multiplier *= 1000.0;
    }
    else if (auto inSuffix = withoutSuffix (trimmed, format.suffix))
    {
        trimmed = *inSuffix;
    }
    else if (auto inUnit = withoutSuffix (trimmed, description.unit))
    {
        trimmed = *inUnit;
    }

    double number = 0.0;
    if (! readNumber (trimmed, number))
        return description.defaultValue;

    return juce::jlimit (description.start, description.end, (float) (number * multiplier));
}

// A skew below 1 gives the low end of the range more of the control's travel, as the frequency
// parameters have.
juce::NormalisableRange<float> rangeOf (Parameters::Index parameter)
{
    const auto& d = Parameters::all[parameter];
    return { d.start, d.end, d.step, d.skew };
}

juce::var describe (Parameters::Index parameter)
{
    const auto& d = Parameters::all[parameter];
    // The var made on return takes shared ownership of this reference-counted object, so nothing
    // deletes it here.
    auto* object = new juce::DynamicObject();

    object->setProperty ("id", d.id);
    object->setProperty ("name", d.name);
    object->setProperty ("kind", kindName (d.kind));
    object->setProperty ("start", asWritten (d.start));
    object->setProperty ("end", asWritten (d.end));
    object->setProperty ("step", asWritten (d.step));
    object->setProperty ("skew", asWritten (d.skew));
    object->setProperty ("defaultValue", asWritten (d.defaultValue));
    // Goes through rangeOf() so that the skew is included; a linear position would be wrong for
    // wobble_rate, for example.
    object->setProperty ("defaultNormalised", rangeOf (parameter).convertTo0to1 (d.defaultValue));
    object->setProperty ("unit", d.unit);

    juce::Array<juce::var> choices;
    for (int index = 0; index < d.numChoices(); ++index)
        choices.add (d.choices[(size_t) index]);
    object->setProperty ("choices", choices);

    if (d.kind == Parameters::Kind::continuous)
    {
        auto* format = new juce::DynamicObject();
        format->setProperty ("scale", asWritten (d.format.scale));
        format->setProperty ("decimals", d.format.decimals);
        format->setProperty ("finerBelow", asWritten (d.format.finerBelow));
        format->setProperty ("suffix", d.format.suffix);
        format->setProperty ("kiloSuffix", d.format.kiloSuffix);
        object->setProperty ("format", format);
    }
    else
    {
        // The property is present for every kind, void where there is no number format.
        object->setProperty ("format", juce::var());
    }

    return object;
}

juce::String describeAllAsJson()
{
    juce::Array<juce::var> descriptions;
    for (size_t index = 0; index < Parameters::count; ++index)
        descriptions.add (describe ((Parameters::Index) index));

    return juce::JSON::toString (descriptions) + "\n";
}

juce::String describeAllAsTable()
{
    struct Column
    {
        const char* heading;
        int width;
    };

    // The order must match the cells passed to line(), which finds each width by position. A width
    // of 0 means no padding, and a cell longer than its column is not cut but pushes the rest of
    // its row along.
    static constexpr Column columns[] { { "ID", 15 }, { "Name", 21 }, { "Range", 16 }, { "Step", 6 },
                                        { "Default", 17 }, { "Unit", 7 }, { "Choices", 0 } };

    const auto line = [] (const std::vector<juce::String>& cells) {
        juce::String text;
        for (size_t column = 0; column < cells.size(); ++column)
            text << (columns[column].width > 0 ? cells[column].paddedRight (' ', columns[column].width) : cells[column]);
        // Trimming removes the padding left behind when the last cells are empty.
        return text.trimEnd() + "\n";
    };

    std::vector<juce::String> headings;
    for (const auto& column : columns)
        headings.push_back (column.heading);

    auto table = line (headings);

    for (size_t index = 0; index < Parameters::count; ++index)
    {
        const auto parameter = (Parameters::Index) index;
        const auto& d = Parameters::all[parameter];
        const bool continuous = d.kind == Parameters::Kind::continuous;

        juce::StringArray choices;
        for (int choice = 0; choice < d.numChoices(); ++choice)
            choices.add (d.choices[(size_t) choice]);
        // A toggle has no choices in the table, so the words read() accepts are listed by hand;
        // its default is put in lower case to match them.
        if (d.kind == Parameters::Kind::toggle)
            choices.addArray ({ "on", "off" });

        table << line ({ juce::String (d.id), juce::String (d.name),
                         continuous ? shortest (d.start) + " to " + shortest (d.end) : juce::String(),
                         continuous ? shortest (d.step) : juce::String(),
                         continuous                           ? shortest (d.defaultValue) + " (" + toText (parameter, d.defaultValue) + ")"
                         : d.kind == Parameters::Kind::toggle ? toText (parameter, d.defaultValue).toLowerCase()
                                                              : toText (parameter, d.defaultValue),
                         juce::String (d.unit), choices.joinIntoString (", ") });
    }

    return table;
}
} // namespace ParameterText
