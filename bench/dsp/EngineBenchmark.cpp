/*
 * Times the wobble and the unison engine alone on a repeated 512-sample block of stereo noise.
 * Each function seeds, prepares and sets up its engine outside the timed loop, then turns the
 * iteration count into a real-time factor for the report.
 */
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
    WobbleEngine engine;
    engine.setRandomSeed (1);
    engine.prepare ({ sampleRate, blockSize, 2 });
    engine.setSettings ({ 2.0f, 25.0f, (WobbleLfo::Shape) state.range (0) });

    const auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::dsp::AudioBlock<float> block (buffer);

    for (auto _ : state)
    {
        // The engine works in place, so without this copy each iteration would process the last
        // one's output. The copy counts towards the measured time.
        buffer.makeCopyOf (input, true);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtimeFactor (state, sampleRate, blockSize);
}

void unisonEngine (benchmark::State& state)
{
    UnisonEngine engine;
    engine.setRandomSeed (1);
    engine.prepare ({ sampleRate, blockSize, 2 });
    // The argument is the voice count itself, 3 or 7, not the choice index that the plug-in's
    // parameter holds.
    engine.setSettings ({ (int) state.range (0), 30.0f, UnisonEngine::linear, 75.0f });

    auto input = test::noise (2, blockSize);
    juce::AudioBuffer<float> output (2, blockSize);
    juce::dsp::AudioBlock<const float> in (input);
    juce::dsp::AudioBlock<float> out (output);

    for (auto _ : state)
    {
        engine.process (juce::dsp::ProcessContextNonReplacing<float> (in, out));
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    reportRealtimeFactor (state, sampleRate, blockSize);
}
} // namespace

BENCHMARK (wobbleEngine)->ArgName ("shape")->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (unisonEngine)->ArgName ("voices")->Arg (3)->Arg (7)->Unit (benchmark::kMicrosecond);
