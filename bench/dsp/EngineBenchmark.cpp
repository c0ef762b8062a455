#include "../BenchmarkSupport.h"
#include "dsp/UnisonEngine.h"
#include "dsp/WobbleEngine.h"
#include "support/ProcessorHarness.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void wobbleEngine (benchmark::State& state)
{
    ModulatedDelayLine left, right;
    float phase = 0.0f, randomState = 0.0f;
    juce::Random random (1);
    WobbleEngine engine (left, right, phase, randomState, random);
    engine.prepare ({ sampleRate, blockSize, 2 });

    const auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const WobbleEngine::Settings settings { 2.0f, 25.0f, (int) state.range (0) };

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        engine.process (buffer, blockSize, settings, sampleRate);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFactor (state, sampleRate, blockSize);
}

void unisonEngine (benchmark::State& state)
{
    UnisonEngine::DelayLines left, right;
    UnisonEngine::VoiceValues phases {}, offsets {};
    juce::Random random (1);
    UnisonEngine engine (left, right, phases, offsets, random);
    engine.prepare ({ sampleRate, blockSize, 2 });

    const auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> output (2, blockSize);
    const UnisonEngine::Settings settings { (int) state.range (0), 30.0f, UnisonEngine::linear, 75.0f };

    for (auto _ : state)
    {
        output.clear();
        engine.process (input, output, blockSize, settings, sampleRate);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    reportRealtimeFactor (state, sampleRate, blockSize);
}
} // namespace

BENCHMARK (wobbleEngine)->ArgName ("shape")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (unisonEngine)->ArgName ("voices")->Arg (3)->Arg (7)->Unit (benchmark::kMicrosecond);
