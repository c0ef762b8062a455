/*
 * Times the whole processor on stereo noise, with its default parameters and with a costly set, in
 * blocks of 512 and 32 samples. Each run builds a processor, applies the settings, plays about a
 * second of audio untimed, and only then measures.
 */
#include "../BenchmarkSupport.h"
#include "support/ProcessorHarness.h"

namespace
{
constexpr double sampleRate = 48000.0;

using Settings = std::vector<std::pair<Parameters::Index, float>>;

const Settings defaults {};

// Seven voices, 20 ms pre-delay with 50 % feedback, width 150 % with Mono-Safe off, the
// focus band at 80 Hz to 12 kHz.
const Settings heaviest {
    { Parameters::unisonVoices, 4.0f }, { Parameters::delay, 20.0f },     { Parameters::feedback, 50.0f },
    { Parameters::width, 150.0f },      { Parameters::monoSafe, 0.0f },   { Parameters::focusLow, 80.0f },
    { Parameters::focusHigh, 12000.0f },
};

/** The processor at a block size (the benchmark's argument), every glide settled first. */
void processBlock (benchmark::State& state, const Settings& settings)
{
    // Declared before the processor so that it is destroyed after it: JUCE's message manager has
    // to outlive the processor.
    juce::ScopedJuceInitialiser_GUI juce;
    const int blockSize = (int) state.range (0);
    auto processor = test::preparedProcessor (sampleRate, blockSize);
    for (const auto& [parameter, value] : settings)
        test::setPlain (processor->parameters, Parameters::id (parameter), value);

    auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // About one second of audio, rounded down to whole blocks: 48000 / 512 gives 93 blocks, 48000
    // / 32 gives 1500.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
    {
        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFactor (state, sampleRate, blockSize);
}
} // namespace

// The first `defaults` is only the label in the report; the second is the list passed as
// `settings`.
BENCHMARK_CAPTURE (processBlock, defaults, defaults)->ArgName ("block")->Arg (512)->Arg (32)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, heaviest, heaviest)->ArgName ("block")->Arg (512)->Arg (32)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
