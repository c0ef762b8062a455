#include "../BenchmarkSupport.h"
#include "support/ProcessorHarness.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Settings = std::vector<std::pair<const char*, float>>;

const Settings defaults {};

// Seven voices, pre-delay with feedback, width with mono safety off, the focus band moved.
const Settings heaviest {
    { Parameters::id (Parameters::unisonVoices), 4.0f }, { Parameters::id (Parameters::unisonDetune), 30.0f },
    { Parameters::id (Parameters::delay), 20.0f }, { Parameters::id (Parameters::feedback), 50.0f },
    { Parameters::id (Parameters::width), 150.0f }, { Parameters::id (Parameters::monoSafe), 0.0f },
    { Parameters::id (Parameters::focusLow), 120.0f }, { Parameters::id (Parameters::focusHigh), 9000.0f },
    { Parameters::id (Parameters::mix), 70.0f },
};

void processBlock (benchmark::State& state, const Settings& settings)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = test::preparedProcessor (sampleRate, blockSize);
    for (const auto& [id, value] : settings)
        test::setPlain (processor->parameters, id, value);

    auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Let every glide settle before measuring.
    for (int i = 0; i < 20; ++i)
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

BENCHMARK_CAPTURE (processBlock, defaults, defaults)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlock, heaviest, heaviest)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
