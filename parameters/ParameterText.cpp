/*
 * Converts parameter values to text and back, driven by the rows of the parameter table. Strict
 * input goes through read, which answers with an error message, and a host's field through
 * fromText, which clamps or falls back to the default. For continuous values both rely on
 * readContinuous and differ in how they scale a bare number. In the other direction toText hands
 * continuous values to formatted, and the describe functions export the table as JSON or aligned
 * columns.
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
    // A float's shortest form fits well within 32 characters, so the error code is not looked at.
    // to_chars writes no terminating null, hence the explicit length below.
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
    static constexpr double powersOfTen[] { 1.0, 10.0, 100.0, 1000.0, 10000.0 };
    // Rounds half up and counts in units of the last shown digit: 1.25 with one decimal gives
    // floor (12.5 + 0.5) = 13. The decimals index the powers above, so they must stay within 0 to
    // 4.
    const auto digits = [] (double x, int decimals) { return std::floor (x * powersOfTen[decimals] + 0.5); };

    double value = plainValue * (double) format.scale;
    int decimals = format.decimals;
    double finerBelow = format.finerBelow;
    const char* suffix = format.suffix;

    // Tests the rounded digits, not the value, so that 999.6 Hz, which rounds to 1000, already
    // changes over and reads "1.0 kHz" instead of "1000 Hz".
    if (*format.kiloSuffix != 0 && digits (value, decimals) >= 1000.0 * powersOfTen[decimals])
    {
        value /= 1000.0;
        decimals = 0;
        finerBelow = 10.0;
        suffix = format.kiloSuffix;
    }

    // Also tested after rounding, at the finer precision: 9.96 kHz gives 100 tenths, which is not
    // below 10 * 10, so it reads "10 kHz" and not "10.0 kHz".
    if (finerBelow > 0.0 && digits (value, decimals + 1) < finerBelow * powersOfTen[decimals + 1])
        ++decimals;

    // From here on the arithmetic is on whole numbers, so the two parts cannot round differently.
    // The split is meant for values from zero up, as in the table's ranges.
    const auto units = (juce::int64) digits (value, decimals);
    const auto perWhole = (juce::int64) powersOfTen[decimals];
    juce::String text (units / perWhole);

    // The padding keeps the fraction's leading zeros: 105 units at 100 per whole read "1.05", not
    // "1.5".
    if (decimals > 0)
        text << "." << juce::String (units % perWhole).paddedLeft ('0', decimals);

    return text + suffix;
}

/** `text` without `suffix` at its end (any letter case, spaces around it), if it ends so. */
std::optional<juce::String> withoutSuffix (const juce::String& text, const juce::String& suffix)
{
    // The table's suffixes carry a leading space for display; without it "1.2kHz" matches as well
    // as "1.2 kHz".
    const auto trimmedSuffix = suffix.trim();

    // An empty suffix would end every text, and a parameter without a kilo suffix would then have
    // its number multiplied by 1000.
    if (trimmedSuffix.isEmpty() || ! text.endsWithIgnoreCase (trimmedSuffix))
        return std::nullopt;

    return text.dropLastCharacters (trimmedSuffix.length()).trim();
}

/** The plain value a continuous parameter's text stands for: a number with the suffix its
    text shows ("50%" for a proportion, "1.2 kHz", "15 ct"), with its unit ("20 cents"), or
    bare. A bare number is in the shown scale when `bareAsShown` (what a host's field holds),
    else in the parameter's own unit. */
std::optional<double> readContinuous (const Parameters::Description& description, const juce::String& text, bool bareAsShown)
{
    const auto& format = description.format;
    // Undoes the display scale: Blend's scale of 100 gives 0.01, so "50%" becomes 0.5.
    const double fromShown = 1.0 / (double) format.scale;
    auto trimmed = text.trim();
    // Holds for a bare number unless a suffix below replaces it: "35" for Blend becomes 0.35 when
    // read as shown, but stays 35 otherwise.
    double multiplier = bareAsShown ? fromShown : 1.0;

    // The kilo suffix first: "kHz" also ends in "Hz".
    if (auto number = withoutSuffix (trimmed, format.kiloSuffix))
    {
        trimmed = *number;
        multiplier = 1000.0 * fromShown;
    }
    else if (auto shown = withoutSuffix (trimmed, format.suffix))
    {
        trimmed = *shown;
        multiplier = fromShown;
    }
    else if (auto inUnit = withoutSuffix (trimmed, description.unit))
    {
        // Reached when the unit differs from the shown suffix, as in "20 cents" where the page
        // shows "ct". The number is already plain, so no scale applies.
        trimmed = *inUnit;
        multiplier = 1.0;
    }

    double number = 0.0;
    // Only one suffix has been removed, so "5 ct ct" still holds letters and fails here.
    if (! ParameterText::readNumber (trimmed, number))
        return std::nullopt;

    return number * multiplier;
}

// These words go into the description the page builds its controls from, so they are part of that
// format.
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
bool readNumber (const juce::String& text, double& number)
{
    auto trimmed = text.trim();

    // from_chars takes no plus sign, and "+-1" is no number.
    if (trimmed.startsWithChar ('+') && ! trimmed.substring (1).startsWithChar ('-'))
        trimmed = trimmed.substring (1);

    // Besides units, this keeps out "inf" and "nan", which from_chars would accept.
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789-.eE"))
        return false;

    // Both pointers reach into the string's own storage, so it must not change until parsing is
    // done.
    const auto* begin = trimmed.toRawUTF8();
    const auto* end = begin + trimmed.getNumBytesAsUTF8();
    double value = 0.0;
    const auto [stop, status] = std::from_chars (begin, end, value);

    // Stopping early means something follows the number, as in "1.2.3"; a number too large for a
    // double, such as "1e999", shows in the status.
    if (status != std::errc() || stop != end || ! std::isfinite (value))
        return false;

    // Written only on success, so a failed call leaves the caller's number as it was.
    number = value;
    return true;
}

std::optional<Parameters::Index> find (const juce::String& id)
{
    // IDs must match exactly, letter case included, unlike the choice texts in read.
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
            // Matches the text, not the index: "7" for Unison Voices gives 4, its place in the
            // list, while "1" is refused.
            if (text.trim().equalsIgnoreCase (description.choices[(size_t) index]))
                return { (float) index, {} };

            choices.add (description.choices[(size_t) index]);
        }

        return { std::nullopt, "'" + text + "' is not a choice of " + id + " (" + choices.joinIntoString (", ") + ")" };
    }

    if (description.kind == Parameters::Kind::toggle)
    {
        const auto lower = text.trim().toLowerCase();
        const bool on = lower == "on" || lower == "true" || lower == "1";

        // Text that is not one of the "on" words must be one of the "off" words, so a typing error
        // is reported instead of switching off.
        if (! on && lower != "off" && lower != "false" && lower != "0")
            return { std::nullopt, id + " is a switch: use on or off, got '" + text + "'" };

        return { on ? 1.0f : 0.0f, {} };
    }

    const juce::String unit (description.unit);
    const auto inUnit = [&unit] (const juce::String& number) { return unit.isNotEmpty() ? number + " " + unit : number; };
    const auto number = readContinuous (description, text, false);

    if (! number)
        return { std::nullopt, id + " expects a number" + (unit.isNotEmpty() ? " in " + unit : juce::String()) + ", as "
                                   + shortest (description.defaultValue) + " or " + toText (parameter, description.defaultValue)
                                   + ", got '" + text + "'" };

    // Compared as the float the parameter holds, so "0.1" reaches a range starting at 0.1f.
    const auto value = (float) *number;

    // Refuses what fromText would clamp, so a mistyped value is reported and not quietly altered.
    if (value < description.start || value > description.end)
    {
        // Where the page shows another scale (a proportion as percent), say both.
        const auto shownRange = juce::exactlyEqual (description.format.scale, 1.0f)
                                    ? juce::String()
                                    : ", or " + toText (parameter, description.start) + " to " + toText (parameter, description.end);

        // "150%" for Blend ends in "(0 to 1, or 0% to 100%)".
        return { std::nullopt, id + " = " + text.trim() + " is out of range (" + shortest (description.start) + " to "
                                   + inUnit (shortest (description.end)) + shownRange + ")" };
    }

    return { value, {} };
}

juce::String toText (Parameters::Index parameter, float plainValue)
{
    const auto& description = Parameters::all[parameter];

    switch (description.kind)
    {
        case Parameters::Kind::choice:
            // Clamped to the choices in use, because an index past them would reach a null entry
            // or leave the array.
            return description.choices[(size_t) juce::jlimit (0, description.numChoices() - 1, (int) plainValue)];
        case Parameters::Kind::toggle:
            return plainValue > 0.5f ? "On" : "Off";
        case Parameters::Kind::continuous:
            break;
    }

    return formatted (plainValue, description.format);
}

float fromText (Parameters::Index parameter, const juce::String& text)
{
    const auto& description = Parameters::all[parameter];

    // Shares the matching in read but drops its error message, as this function can only return a
    // value.
    if (description.kind != Parameters::Kind::continuous)
        return read (parameter, text.trim()).plainValue.value_or (description.defaultValue);

    const auto number = readContinuous (description, text, true);
    if (! number)
        return description.defaultValue;

    // Clamping comes after scaling: a bare "150" for Blend becomes 1.5, then 1.
    return juce::jlimit (description.start, description.end, (float) *number);
}

juce::NormalisableRange<float> rangeOf (Parameters::Index parameter)
{
    const auto& d = Parameters::all[parameter];
    return { d.start, d.end, d.step, d.skew };
}

juce::var describe (Parameters::Index parameter)
{
    const auto& d = Parameters::all[parameter];
    // Reference counted: the var made from it on return takes ownership, so nothing here deletes
    // it.
    auto* object = new juce::DynamicObject();

    object->setProperty ("id", d.id);
    object->setProperty ("name", d.name);
    object->setProperty ("kind", kindName (d.kind));
    object->setProperty ("start", asWritten (d.start));
    object->setProperty ("end", asWritten (d.end));
    object->setProperty ("step", asWritten (d.step));
    object->setProperty ("skew", asWritten (d.skew));
    object->setProperty ("defaultValue", asWritten (d.defaultValue));
    // Includes the skew: Wobble Rate's 2 Hz lies 1.9 / 9.9 = 0.192 into its range, and 0.192 to
    // the power 0.5 gives about 0.44.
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
        // Set to null instead of left out, so every description has the same keys.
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
        // The width includes the gap to the next column; 0 means no padding. Longer text is not
        // cut but pushes the rest of its line along.
        int width;
    };

    static constexpr Column columns[] { { "ID", 15 }, { "Name", 21 }, { "Range", 16 }, { "Step", 6 },
                                        { "Default", 17 }, { "Unit", 7 }, { "Choices", 0 } };

    // Cells pair with columns by position, so a line must hold no more cells than there are
    // columns, in the same order.
    const auto line = [] (const std::vector<juce::String>& cells) {
        juce::String text;
        for (size_t column = 0; column < cells.size(); ++column)
            text << (columns[column].width > 0 ? cells[column].paddedRight (' ', columns[column].width) : cells[column]);
        // Removes the padding left at the end when the last cells are empty, as for a parameter
        // without choices.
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
        // A switch has no choices in the table, so the words that read accepts are listed for it.
        if (d.kind == Parameters::Kind::toggle)
            choices.addArray ({ "on", "off" });

        // Ranges and steps are left blank for choices and switches. The default shows as "0.5
        // (50%)" for Blend, "on" for Mono Safe and "70s" for Wobble Era.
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
