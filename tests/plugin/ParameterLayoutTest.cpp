#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float start, end, step, skew;
    float defaultValue;
    const char* label;
    const char* defaultText;
    std::vector<const char*> choices;
};

// The parameter table as hosts, presets and sessions see it, in processor order.
const std::vector<ExpectedParameter> expectedTable {
    { "blend",         "Blend",               0.0f,    1.0f,     0.01f, 1.0f, 0.5f,     "",      "0.50",  {} },
    { "wobble_era",    "Wobble Era",          0.0f,    2.0f,     1.0f,  1.0f, 1.0f,     "",      "70s",   { "60s", "70s", "80s" } },
    { "wobble_rate",   "Wobble Rate",         0.1f,    10.0f,    0.01f, 0.5f, 2.0f,     "Hz",    "2.00",  {} },
    { "wobble_depth",  "Wobble Depth",        0.0f,    100.0f,   0.1f,  1.0f, 25.0f,    "cents", "25.0",  {} },
    { "wobble_shape",  "Wobble Shape",        0.0f,    2.0f,     1.0f,  1.0f, 0.0f,     "",      "Sine",  { "Sine", "Triangle", "Random" } },
    { "wobble_sync",   "Wobble Sync",         0.0f,    1.0f,     1.0f,  1.0f, 0.0f,     "",      "Off",   {} },
    { "unison_voices", "Unison Voices",       0.0f,    4.0f,     1.0f,  1.0f, 1.0f,     "",      "3",     { "2", "3", "4", "5", "7" } },
    { "unison_detune", "Unison Voveda",       0.0f,    50.0f,    0.1f,  1.0f, 15.0f,    "cents", "15.0",  {} },
    { "unison_dist",   "Unison Distribution", 0.0f,    2.0f,     1.0f,  1.0f, 0.0f,     "",      "Linear", { "Linear", "Exp", "Random" } },
    { "unison_spread", "Unison Spread",       0.0f,    100.0f,   0.1f,  1.0f, 75.0f,    "%",     "75.0",  {} },
    { "width",         "Width",               0.0f,    200.0f,   0.1f,  1.0f, 100.0f,   "%",     "100.0", {} },
    { "mix",           "Mix",                 0.0f,    100.0f,   0.1f,  1.0f, 50.0f,    "%",     "50.0",  {} },
    { "focus_low",     "Focus Low",           20.0f,   500.0f,   1.0f,  0.3f, 20.0f,    "Hz",    "20",    {} },
    { "focus_high",    "Focus High",          1000.0f, 20000.0f, 1.0f,  0.3f, 20000.0f, "Hz",    "20000", {} },
    { "mono_safe",     "Mono Safe",           0.0f,    1.0f,     1.0f,  1.0f, 1.0f,     "",      "On",    {} },
    { "delay",         "Pre-Delay",           0.0f,    50.0f,    0.1f,  1.0f, 0.0f,     "ms",    "0.0",   {} },
    { "feedback",      "Feedback",            0.0f,    80.0f,    0.1f,  1.0f, 0.0f,     "%",     "0.0",   {} },
    { "random_amt",    "Randomization",       0.0f,    100.0f,   0.1f,  1.0f, 15.0f,    "%",     "15.0",  {} },
};
} // namespace

TEST (ParameterLayout, MatchesTheTableInOrder)
{
    TovrelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) expectedTable.size());

    for (size_t index = 0; index < expectedTable.size(); ++index)
    {
        const auto& expected = expectedTable[index];
        SCOPED_TRACE (expected.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);

        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, expected.id), expected.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);

        if (! expected.choices.empty())
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (choice, nullptr);
            ASSERT_EQ (choice->choices.size(), (int) expected.choices.size());
            for (size_t c = 0; c < expected.choices.size(); ++c)
                EXPECT_EQ (choice->choices[(int) c], expected.choices[c]);
        }
    }
}

TEST (ParameterLayout, SkewedRangesGiveTheLowEndMoreTravel)
{
    TovrelAudioProcessor processor;
    auto rangeOf = [&] (const char* id) { return processor.parameters.getParameter (id)->getNormalisableRange(); };

    const auto rate = rangeOf (Parameters::id (Parameters::wobbleRate));
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 2.575f, 1.0e-4f);

    const auto low = rangeOf (Parameters::id (Parameters::focusLow));
    EXPECT_FLOAT_EQ (low.snapToLegalValue (low.convertFrom0to1 (0.5f)), 68.0f);

    const auto high = rangeOf (Parameters::id (Parameters::focusHigh));
    EXPECT_FLOAT_EQ (high.snapToLegalValue (high.convertFrom0to1 (0.5f)), 2885.0f);

    // The default rate sits at ((2 - 0.1) / 9.9) ^ 0.5 of the travel.
    EXPECT_NEAR (processor.parameters.getParameter (Parameters::id (Parameters::wobbleRate))->getValue(), 0.438f, 1.0e-3f);
}

TEST (ParameterLayout, ChoiceAndSwitchValuesReadAsIndexesAndBits)
{
    TovrelAudioProcessor processor;
    test::setPlain (processor.parameters, Parameters::id (Parameters::unisonVoices), 4.0f);
    test::setPlain (processor.parameters, Parameters::id (Parameters::monoSafe), 0.0f);

    EXPECT_EQ (processor.parameters.getParameter (Parameters::id (Parameters::unisonVoices))->getCurrentValueAsText(), "7");
    EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, Parameters::id (Parameters::unisonVoices)), 4.0f);
    EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, Parameters::id (Parameters::monoSafe)), 0.0f);
}
