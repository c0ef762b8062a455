/*
 * Pins down the parameters as hosts, saved sessions and users meet them: order, ids, ranges,
 * defaults and texts. A table of published rows is compared with a live processor, position by
 * position. The texts are then tested in both directions: toText for showing, the lenient fromText
 * for a host's field, and the strict read for the command line, which gives either a value or an
 * error. Values are plain ones, in the parameter's own unit, unless a call converts them to or
 * from the 0 to 1 scale that hosts use.
 */
#include "parameters/ParameterText.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
// One row of the table, in plain units. A row's position counts too: it is the index at which the
// processor must list the parameter.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    // A skew below 1 gives the low end more travel, as JUCE maps a proportion p to start + (end -
    // start) * p ^ (1 / skew). At 1 the mapping is linear.
    float start, end, step, skew;
    // A plain value, not a proportion; for a choice it is the index, so 1 for unison_voices stands
    // for the text "3".
    float defaultValue;
    const char* defaultText;
    // Empty for anything that is not a choice parameter, switches included. The order matters,
    // because the index is the value.
    std::vector<const char*> choices;
};

// The parameters as sessions, presets and automation saved by earlier versions know them. The
// table may grow at its end; these rows, their order and their ranges never change.
const std::vector<ExpectedParameter> publishedParameters {
    { "blend",         "Blend",               0.0f,    1.0f,     0.01f, 1.0f, 0.5f,     "50%",    {} },
    { "wobble_era",    "Wobble Era",          0.0f,    2.0f,     1.0f,  1.0f, 1.0f,     "70s",    { "60s", "70s", "80s" } },
    { "wobble_rate",   "Wobble Rate",         0.1f,    10.0f,    0.01f, 0.5f, 2.0f,     "2.0 Hz", {} },
    { "wobble_depth",  "Wobble Depth",        0.0f,    100.0f,   0.1f,  1.0f, 25.0f,    "25 ct",  {} },
    { "wobble_shape",  "Wobble Shape",        0.0f,    2.0f,     1.0f,  1.0f, 0.0f,     "Sine",   { "Sine", "Triangle", "Random" } },
    { "wobble_sync",   "Wobble Sync",         0.0f,    1.0f,     1.0f,  1.0f, 0.0f,     "Off",    {} },
    { "unison_voices", "Unison Voices",       0.0f,    4.0f,     1.0f,  1.0f, 1.0f,     "3",      { "2", "3", "4", "5", "7" } },
    { "unison_detune", "Unison Voveda",       0.0f,    50.0f,    0.1f,  1.0f, 15.0f,    "15 ct",  {} },
    { "unison_dist",   "Unison Distribution", 0.0f,    2.0f,     1.0f,  1.0f, 0.0f,     "Linear", { "Linear", "Exp", "Random" } },
    { "unison_spread", "Unison Spread",       0.0f,    100.0f,   0.1f,  1.0f, 75.0f,    "75%",    {} },
    { "width",         "Width",               0.0f,    200.0f,   0.1f,  1.0f, 100.0f,   "100%",   {} },
    { "mix",           "Mix",                 0.0f,    100.0f,   0.1f,  1.0f, 50.0f,    "50%",    {} },
    { "focus_low",     "Focus Low",           20.0f,   500.0f,   1.0f,  0.3f, 20.0f,    "20 Hz",  {} },
    { "focus_high",    "Focus High",          1000.0f, 20000.0f, 1.0f,  0.3f, 20000.0f, "20 kHz", {} },
    { "mono_safe",     "Mono Safe",           0.0f,    1.0f,     1.0f,  1.0f, 1.0f,     "On",     {} },
    { "delay",         "Pre-Delay",           0.0f,    50.0f,    0.1f,  1.0f, 0.0f,     "0 ms",   {} },
    { "feedback",      "Feedback",            0.0f,    80.0f,    0.1f,  1.0f, 0.0f,     "0%",     {} },
    { "random_amt",    "Randomization",       0.0f,    100.0f,   0.1f,  1.0f, 15.0f,    "15%",    {} },
};
} // namespace

TEST (ParameterLayout, KeepsEveryPublishedParameterAsItWas)
{
    TovrelAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // The processor must have exactly as many parameters as the enum, while the table may be
    // shorter. Both are asserted, since the loop below indexes the processor's list by table row.
    ASSERT_EQ (parameters.size(), (int) Parameters::count);
    ASSERT_GE (parameters.size(), (int) publishedParameters.size());

    for (size_t index = 0; index < publishedParameters.size(); ++index)
    {
        const auto& expected = publishedParameters[index];
        SCOPED_TRACE (expected.id);

        // Looked up by position rather than by id, so two parameters that trade places fail here
        // even if each is otherwise unchanged.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // 100 is the longest name the caller accepts, well above the longest in the table, so
        // nothing is cut off before the comparison.
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_EQ (parameter->getLabel(), ""); // the texts carry the unit
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());

        // Start, end and skew decide what a proportion recorded by a host means. Were width to end
        // at 400, a recorded 0.5 would give 200 where it gave 100.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.step);
        EXPECT_FLOAT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // getDefaultValue is a proportion, so it goes through the range first: 0.5 for width
        // becomes 100. The next line reads the value an untouched processor really holds, which
        // could differ from the declared default.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, expected.id), expected.defaultValue);
        EXPECT_EQ (parameter->getCurrentValueAsText(), expected.defaultText);

        if (! expected.choices.empty())
        {
            // The order of the choices is checked along with their texts: for unison_voices index
            // 4 has to stay "7", and a choice inserted before it would shift that.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (choice, nullptr);
            ASSERT_EQ (choice->choices.size(), (int) expected.choices.size());
            for (size_t c = 0; c < expected.choices.size(); ++c)
                EXPECT_EQ (choice->choices[(int) c], expected.choices[c]);
        }
    }
}

TEST (ParameterLayout, HostsShowAndReadTheSameTextsAsThePage)
{
    TovrelAudioProcessor processor;
    // The plain value may lie outside the parameter's range, since toText is also tested on its
    // own: 999 Hz is below the 1000 Hz where focusHigh starts.
    struct Case { Parameters::Index parameter; float plain; const char* text; };

    // Rounding is half up at every precision, and a kilo or finer step starts where the
    // rounded text would reach it.
    const Case cases[] {
        { Parameters::blend,        0.5f,    "50%" },    { Parameters::blend,        0.125f,   "13%" },
        { Parameters::wobbleRate,   0.1f,    "0.10 Hz" }, { Parameters::wobbleRate,  0.99f,    "0.99 Hz" },
        { Parameters::wobbleRate,   0.995f,  "1.0 Hz" },  { Parameters::wobbleRate,  2.0f,     "2.0 Hz" },
        { Parameters::wobbleRate,   10.0f,   "10.0 Hz" }, { Parameters::wobbleDepth, 12.5f,    "13 ct" },
        { Parameters::width,        12.5f,   "13%" },    { Parameters::delay,        0.4f,     "0 ms" },
        { Parameters::focusLow,     20.0f,   "20 Hz" },  { Parameters::focusHigh,    999.0f,   "999 Hz" },
        { Parameters::focusHigh,    999.5f,  "1.0 kHz" }, { Parameters::focusHigh,   1000.0f,  "1.0 kHz" },
        { Parameters::focusHigh,    1234.0f, "1.2 kHz" },
        { Parameters::focusHigh,    9949.0f, "9.9 kHz" }, { Parameters::focusHigh,   9950.0f,  "10 kHz" },
        { Parameters::focusHigh,    20000.0f, "20 kHz" }, { Parameters::unisonVoices, 4.0f,    "7" },
        { Parameters::monoSafe,     0.0f,    "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (Parameters::id (c.parameter)) + " " + juce::String (c.plain));
        // Examples of the step change: 0.995 Hz would round to 1.00 at two decimals, so it already
        // shows as "1.0 Hz", while 0.99 keeps both. 9950 Hz would round to 10.0 kHz and so drops
        // its decimal, while 9949 stays at "9.9 kHz".
        EXPECT_EQ (ParameterText::toText (c.parameter, c.plain), c.text);

        // Where the value is one the parameter can take, the host shows the same.
        auto& parameter = *processor.parameters.getParameter (Parameters::id (c.parameter));
        const auto& range = parameter.getNormalisableRange();
        if (c.plain >= range.start && c.plain <= range.end)
        {
            // getText takes a proportion, and convertTo0to1 snaps to the parameter's step on the
            // way: blend at 0.125 becomes 0.13 with its step of 0.01, which still reads "13%".
            EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.plain), 100), c.text);
        }
    }

    // What a user types into a host's field: with or without the unit, in kilohertz or hertz,
    // percent of a proportion; nonsense leaves the default.
    struct Typed { Parameters::Index parameter; const char* text; float plain; };
    // This way in never refuses. "500%" for feedback is held at the range's end, 80, and "loud"
    // gives the delay's default, 0. The percent sign scales only where the range is a proportion:
    // "35%" is 0.35 for blend, but "35" for mix is already 35.
    const Typed typed[] {
        { Parameters::focusHigh, "1.5 kHz", 1500.0f }, { Parameters::focusLow, "440", 440.0f },
        { Parameters::focusLow,  "80 Hz",   80.0f },   { Parameters::blend,     "35%", 0.35f },
        { Parameters::mix,       "35",      35.0f },   { Parameters::wobbleDepth, "20 cents", 20.0f },
        { Parameters::unisonDetune, "7 ct", 7.0f },    { Parameters::delay,     "loud", 0.0f },
        { Parameters::feedback,  "500%",    80.0f },   { Parameters::wobbleShape, "triangle", 1.0f },
    };

    for (const auto& t : typed)
        EXPECT_FLOAT_EQ (ParameterText::fromText (t.parameter, t.text), t.plain) << Parameters::id (t.parameter) << " " << t.text;
}

TEST (ParameterLayout, TheCommandLineReadsValuesInTheirUnitOrAsShownAndRefusesTheRest)
{
    // A bare number is in the parameter's own unit; with the suffix the page shows, it is in
    // the page's scale. Any letter case, with or without the space.
    struct Accepted { Parameters::Index parameter; const char* text; float plain; };
    // For a choice the text is matched, not read as a number: "7" voices gives index 4.
    const Accepted accepted[] {
        { Parameters::blend,       "0.5",      0.5f },    { Parameters::blend,       "50%",     0.5f },
        { Parameters::blend,       "35 %",     0.35f },   { Parameters::mix,         "35",      35.0f },
        { Parameters::mix,         "35%",      35.0f },   { Parameters::focusHigh,   "1.2kHz",  1200.0f },
        { Parameters::focusHigh,   "1.2 kHz",  1200.0f }, { Parameters::focusHigh,   "12KHZ",   12000.0f },
        { Parameters::focusHigh,   "8000 Hz",  8000.0f }, { Parameters::focusLow,    "80hz",    80.0f },
        { Parameters::wobbleRate,  "2 Hz",     2.0f },    { Parameters::wobbleRate,  "0.1",     0.1f },
        { Parameters::wobbleDepth, "15ct",     15.0f },   { Parameters::unisonDetune, "15 ct",  15.0f },
        { Parameters::wobbleDepth, "20 cents", 20.0f },   { Parameters::delay,       "12ms",    12.0f },
        { Parameters::width,       "+150%",    150.0f },  { Parameters::feedback,    " 40 ",    40.0f },
        { Parameters::monoSafe,    "Off",      0.0f },    { Parameters::wobbleSync,  " on",     1.0f },
        { Parameters::wobbleShape, "triangle", 1.0f },    { Parameters::unisonVoices, "7",      4.0f },
    };

    for (const auto& a : accepted)
    {
        const auto reading = ParameterText::read (a.parameter, a.text);
        // An assertion rather than an expectation, because the next line dereferences the
        // optional, which is empty when the text was refused.
        ASSERT_TRUE (reading.plainValue.has_value()) << Parameters::id (a.parameter) << " " << a.text << ": " << reading.error;
        EXPECT_FLOAT_EQ (*reading.plainValue, a.plain) << Parameters::id (a.parameter) << " " << a.text;
    }

    // Out of range, a unit the parameter does not show, and garbage, each with its reason.
    struct Refused { Parameters::Index parameter; const char* text; const char* error; };
    // The kind of error depends on which units the parameter knows. "8kHz" is understood for
    // focus_low as 8000 and fails on the range, while wobble_rate knows no kilohertz and fails on
    // the unit. A bare 50 for blend is not taken to mean 50%.
    const Refused refused[] {
        { Parameters::blend,      "50",      "blend = 50 is out of range (0 to 1, or 0% to 100%)" },
        { Parameters::blend,      "150%",    "blend = 150% is out of range (0 to 1, or 0% to 100%)" },
        { Parameters::focusLow,   "8kHz",    "focus_low = 8kHz is out of range (20 to 500 Hz)" },
        { Parameters::mix,        "-1",      "mix = -1 is out of range (0 to 100 %)" },
        { Parameters::mix,        "35 Hz",   "mix expects a number in %, as 50 or 50%, got '35 Hz'" },
        { Parameters::wobbleRate, "2 kHz",   "wobble_rate expects a number in Hz, as 2 or 2.0 Hz, got '2 kHz'" },
        { Parameters::blend,      "e",       "blend expects a number, as 0.5 or 50%, got 'e'" },
        { Parameters::delay,      "1.2.3",   "delay expects a number" },
        { Parameters::delay,      "5e",      "delay expects a number" },
        { Parameters::delay,      "+-5",     "delay expects a number" },
        { Parameters::delay,      "nan",     "delay expects a number" },
        { Parameters::monoSafe,   "maybe",   "mono_safe is a switch: use on or off, got 'maybe'" },
        { Parameters::wobbleEra,  "90s",     "'90s' is not a choice of wobble_era (60s, 70s, 80s)" },
    };

    for (const auto& r : refused)
    {
        const auto reading = ParameterText::read (r.parameter, r.text);
        EXPECT_FALSE (reading.plainValue.has_value()) << Parameters::id (r.parameter) << " " << r.text;
        // Compared as a beginning, so a row can give just the part that matters, as the delay rows
        // do.
        EXPECT_TRUE (reading.error.startsWith (r.error)) << reading.error;
    }

    // What the page shows, the command line takes back, to the same text: across every range,
    // and for the shared cases of shown texts.
    const auto readsBackAsShown = [] (Parameters::Index parameter, float plain) {
        // Texts are compared and not values, since showing a value rounds it: 1234 Hz shows as
        // "1.2 kHz", reads back as 1200 and shows as "1.2 kHz" again. The assertion inside leaves
        // only this lambda, so the callers' loops go on to their next value.
        const auto shown = ParameterText::toText (parameter, plain);
        const auto reading = ParameterText::read (parameter, shown);
        ASSERT_TRUE (reading.plainValue.has_value()) << Parameters::id (parameter) << " " << shown << ": " << reading.error;
        EXPECT_EQ (ParameterText::toText (parameter, *reading.plainValue), shown) << Parameters::id (parameter);
    };

    // Proportions 0 and 1 land on the ends of each range, where a text rounded past the limit
    // would be refused by read. The others fall at uneven places in between.
    for (size_t index = 0; index < Parameters::count; ++index)
        for (const float proportion : { 0.0f, 0.013f, 0.25f, 0.5f, 0.77f, 1.0f })
            readsBackAsShown ((Parameters::Index) index, ParameterText::rangeOf ((Parameters::Index) index).convertFrom0to1 (proportion));

    const auto sharedCases = juce::JSON::parse (juce::File (TOVREL_SOURCE_DIR "/tests/cases/value-texts.json"));
    // A missing or malformed file parses to something that is not an array, so the test stops here
    // and does not pass with no cases run.
    ASSERT_TRUE (sharedCases.isArray());
    for (const auto& c : *sharedCases.getArray())
    {
        const auto parameter = ParameterText::find (c["id"].toString());
        ASSERT_TRUE (parameter.has_value()) << c["id"].toString();
        const auto plain = (float) (double) c["plain"];
        const auto range = ParameterText::rangeOf (*parameter);
        // Cases without a text, or with a value outside the range, are passed over: read refuses
        // what is out of range, so such a text could not come back.
        if (c.hasProperty ("text") && plain >= range.start && plain <= range.end)
            readsBackAsShown (*parameter, plain);
    }
}

TEST (ParameterLayout, SkewedRangesGiveTheLowEndMoreTravel)
{
    TovrelAudioProcessor processor;
    auto rangeOf = [&] (const char* id) { return processor.parameters.getParameter (id)->getNormalisableRange(); };

    const auto rate = rangeOf (Parameters::id (Parameters::wobbleRate));
    // Skew 0.5 squares the proportion: 0.1 + 9.9 * 0.25 = 2.575, where a linear range would give
    // 5.05.
    EXPECT_NEAR (rate.convertFrom0to1 (0.5f), 2.575f, 1.0e-4f);

    const auto low = rangeOf (Parameters::id (Parameters::focusLow));
    // Skew 0.3 at half travel gives 20 + 480 * 0.5 ^ (1 / 0.3), about 67.6. convertFrom0to1 alone
    // does not snap to the step of 1, hence the extra call, which makes it 68.
    EXPECT_FLOAT_EQ (low.snapToLegalValue (low.convertFrom0to1 (0.5f)), 68.0f);

    const auto high = rangeOf (Parameters::id (Parameters::focusHigh));
    // The same curve over a wider span: 1000 + 19000 * 0.0992 is about 2885, so half the travel
    // covers only a tenth of the range.
    EXPECT_FLOAT_EQ (high.snapToLegalValue (high.convertFrom0to1 (0.5f)), 2885.0f);

    // The default rate sits at ((2 - 0.1) / 9.9) ^ 0.5 of the travel.
    EXPECT_NEAR (processor.parameters.getParameter (Parameters::id (Parameters::wobbleRate))->getValue(), 0.438f, 1.0e-3f);
}

TEST (ParameterLayout, ChoiceAndSwitchValuesReadAsIndexesAndBits)
{
    TovrelAudioProcessor processor;
    // Both values differ from the defaults, index 1 and on, so a write that had no effect would
    // show. The 4 is an index into the choices, not a number of voices: the text reads "7" while
    // the stored value stays 4.
    test::setPlain (processor.parameters, Parameters::id (Parameters::unisonVoices), 4.0f);
    test::setPlain (processor.parameters, Parameters::id (Parameters::monoSafe), 0.0f);

    EXPECT_EQ (processor.parameters.getParameter (Parameters::id (Parameters::unisonVoices))->getCurrentValueAsText(), "7");
    EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, Parameters::id (Parameters::unisonVoices)), 4.0f);
    EXPECT_FLOAT_EQ (test::plainValue (processor.parameters, Parameters::id (Parameters::monoSafe)), 0.0f);
}
