// The value texts, from the case file the page's tests read too: what every parameter shows
// for a value, and what a typed text stands for. A case the page and the plug-in disagreed on
// would fail on one side.

#include "parameters/ParameterText.h"

#include <gtest/gtest.h>

TEST (ParameterText, ShowsAndReadsTheSharedCasesAsThePageDoes)
{
    const auto cases = juce::JSON::parse (juce::File (TOVREL_SOURCE_DIR "/tests/cases/value-texts.json"));
    ASSERT_TRUE (cases.isArray());
    ASSERT_FALSE (cases.getArray()->isEmpty());

    for (const auto& c : *cases.getArray())
    {
        const auto parameter = ParameterText::find (c["id"].toString());
        ASSERT_TRUE (parameter.has_value()) << c["id"].toString();
        const auto plain = (float) (double) c["plain"];

        if (c.hasProperty ("text"))
        {
            EXPECT_EQ (ParameterText::toText (*parameter, plain), c["text"].toString()) << c["id"].toString() << " at " << plain;
        }

        if (c.hasProperty ("typed"))
        {
            const auto typed = c["typed"].toString();
            EXPECT_FLOAT_EQ (ParameterText::fromText (*parameter, typed), plain) << c["id"].toString() << ": " << typed;

            // The command line's reader agrees wherever it takes the text (it refuses nonsense
            // that a host's field reads as the default).
            if (const auto reading = ParameterText::read (*parameter, typed); reading.plainValue.has_value())
            {
                EXPECT_FLOAT_EQ (*reading.plainValue, plain) << c["id"].toString() << ": " << typed;
            }
        }
    }
}
