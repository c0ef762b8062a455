// The engines do their sines, cosines, tanh and delay taps in the widest vector instructions
// the processor has (AVX2, else SSE2 on x86-64; NEON on ARM64). Each table this processor can
// run must stay within 1e-5 (-100 dBFS) of the exact scalar forms on full-scale noise.

#include "dsp/UnisonEngine.h"
#include "dsp/WobbleEngine.h"
#include "support/Signals.h"
#include "support/StageHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
constexpr double sampleRate = 48000.0;

/** Deep fast wobble, then seven widely detuned voices with random rates, on the same noise. */
juce::AudioBuffer<float> bothEngines (const VectorMath& maths, const juce::AudioBuffer<float>& input)
{
    const juce::dsp::ProcessSpec spec { sampleRate, 512, 2 };

    WobbleEngine wobble (maths);
    wobble.prepare (spec);
    juce::AudioBuffer<float> wobbled (input);
    test::processInPlace (wobble, wobbled, 512, [&] (int) { wobble.setSettings ({ 7.3f, 120.0f, WobbleLfo::sine }); });

    UnisonEngine unison (maths);
    unison.setRandomSeed (5);
    unison.prepare (spec);
    juce::AudioBuffer<float> output (2, input.getNumSamples());
    juce::dsp::AudioBlock<const float> in (wobbled);
    juce::dsp::AudioBlock<float> out (output);
    for (int start = 0; start < input.getNumSamples(); start += 512)
    {
        const auto length = (size_t) std::min (512, input.getNumSamples() - start);
        unison.setSettings ({ 7, 50.0f, UnisonEngine::randomised, 100.0f, 100.0f });
        auto inBlock = in.getSubBlock ((size_t) start, length);
        auto outBlock = out.getSubBlock ((size_t) start, length);
        unison.process (juce::dsp::ProcessContextNonReplacing<float> (inBlock, outBlock));
    }
    return output;
}
} // namespace

TEST (VectorMathKernels, TellWhichInstructionsTheyRun)
{
    // The emulated-processor runs of the test script name the table they expect.
    const auto& fastest = VectorMath::fastest();
    std::cout << "  kernels in use: " << fastest.name << " (baseline " << VectorMath::baseline().name << ")" << std::endl;

    if (const char* expected = std::getenv ("TOVREL_EXPECT_KERNELS"))
    {
        EXPECT_STREQ (fastest.name, expected);
    }
}

TEST (VectorMathKernels, EnginesStayWithinAHundredThousandthOfTheExactMaths)
{
    const auto input = test::noise (2, (int) (2 * sampleRate), 1.0f, 4);

    const auto exact = bothEngines (VectorMath::exact(), input);

    for (const auto* kernels : { &VectorMath::fastest(), &VectorMath::baseline() })
    {
        const auto fast = bothEngines (*kernels, input);

        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (fast.getSample (ch, i) - exact.getSample (ch, i)));

        std::cout << "  " << kernels->name << ": " << largest << std::endl;
        EXPECT_LE (largest, 1.0e-5f) << kernels->name;
    }
}
