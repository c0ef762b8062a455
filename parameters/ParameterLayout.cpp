/*
 * Turns each row of the parameter table into the JUCE parameter object a host sees. create walks
 * the table in index order, and createParameter picks the object's type by the row's kind. Floats
 * convert their text both ways through ParameterText, so a host's field and the page agree.
 */
#include "ParameterLayout.h"

#include "ParameterText.h"

namespace
{
std::unique_ptr<juce::RangedAudioParameter> createParameter (Parameters::Index index)
{
    const auto& d = Parameters::all[index];
    const juce::ParameterID id { d.id, Parameters::versionHint };

    switch (d.kind)
    {
        case Parameters::Kind::choice:
        {
            juce::StringArray texts;
            for (int choice = 0; choice < d.numChoices(); ++choice)
                texts.add (d.choices[(size_t) choice]);
            // The table holds the default index as a float, so it is cast back: 1.0 for wobble_era
            // selects "70s".
            return std::make_unique<juce::AudioParameterChoice> (id, d.name, texts, (int) d.defaultValue);
        }

        case Parameters::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, d.name, d.defaultValue > 0.5f);

        // Leaves the switch, so the float parameter built below serves this kind.
        case Parameters::Kind::continuous:
            break;
    }

    // Hosts show the page's own texts, unit included ("15 ct", "1.2 kHz"), so no separate label.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([index] (float value, int) { return ParameterText::toText (index, value); })
                                .withValueFromStringFunction ([index] (const juce::String& text) { return ParameterText::fromText (index, text); });

    // The range comes from rangeOf, which describe also uses, so host and page normalise alike.
    return std::make_unique<juce::AudioParameterFloat> (id, d.name, ParameterText::rangeOf (index), d.defaultValue, attributes);
}
} // namespace

namespace ParameterLayout
{
juce::AudioProcessorValueTreeState::ParameterLayout create()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (size_t index = 0; index < Parameters::count; ++index)
        layout.add (createParameter ((Parameters::Index) index));

    return layout;
}
} // namespace ParameterLayout
