#include "WobbleEngine.h"

WobbleLfo::WobbleLfo (float& lfoPhase, float& randomState, juce::Random& randomSource) noexcept
    : phase (lfoPhase), randomValue (randomState), random (randomSource)
{
}

float WobbleLfo::triangleAt (float p) noexcept
{
    if (p < 0.25f)
        return 4.0f * p;
    if (p < 0.75f)
        return 2.0f - 4.0f * p;
    return 4.0f * p - 4.0f;
}

float WobbleLfo::next (int shape, float increment) noexcept
{
    float value;

    if (shape == triangle)
    {
        value = triangleAt (phase);
    }
    else if (shape == smoothedRandom)
    {
        // White noise through a one-pole smoother: a slow drift whose speed ignores the rate.
        const float target = 2.0f * random.nextFloat() - 1.0f;
        randomValue += (target - randomValue) * 0.0005f;
        value = randomValue;
    }
    else
    {
        value = std::sin (juce::MathConstants<float>::twoPi * phase);
    }

    phase += increment;
    if (phase > 1.0f)
        phase -= 1.0f;

    return value;
}

WobbleEngine::WobbleEngine (ModulatedDelayLine& left, ModulatedDelayLine& right,
                            float& lfoPhase, float& randomState, juce::Random& randomGenerator) noexcept
    : delayLeft (left), delayRight (right), phase (lfoPhase), randomValue (randomState),
      lfo (lfoPhase, randomState, randomGenerator)
{
}

void WobbleEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    delayLeft.prepare (spec.sampleRate, maxDelaySeconds);
    delayRight.prepare (spec.sampleRate, maxDelaySeconds);
    reset();
}

void WobbleEngine::reset() noexcept
{
    delayLeft.reset();
    delayRight.reset();
    phase = 0.0f;
    randomValue = 0.0f;
}

float WobbleEngine::eraScaledDepth (float depthCents, int eraIndex) noexcept
{
    static constexpr float eraFactors[] { 1.2f, 1.0f, 0.8f };
    return depthCents * eraFactors[juce::jlimit (0, 2, eraIndex)];
}

float WobbleEngine::nearestSyncedRate (float rateHz, double bpm) noexcept
{
    const double beatsPerSecond = bpm / 60.0;
    // 0.333 is the single-precision constant widened to double, not one third.
    const float divisions[] {
        (float) (4.0 * beatsPerSecond),
        (float) (beatsPerSecond / (double) 0.333f),
        (float) (2.0 * beatsPerSecond),
        (float) beatsPerSecond,
        (float) (0.5 * beatsPerSecond),
        (float) (0.25 * beatsPerSecond),
    };

    float chosen = divisions[0];
    float smallestDistance = std::abs (rateHz - chosen);

    for (auto division : divisions)
    {
        const float distance = std::abs (rateHz - division);

        if (distance < smallestDistance)
        {
            smallestDistance = distance;
            chosen = division;
        }
    }

    return chosen;
}

void WobbleEngine::process (juce::AudioBuffer<float>& buffer, int numSamples, const Settings& settings, double sampleRate) noexcept
{
    const int numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    const float fs = (float) sampleRate;
    const float centre = centreDelaySeconds * fs;
    const float ratio = std::pow (2.0f, settings.depthCents / 1200.0f);
    const float swing = (ratio - 1.0f) * centre;
    const float increment = settings.rateHz / fs;

    const ModulatedDelayLine::Channels lines { delayLeft, numChannels > 1 ? &delayRight : nullptr };
    float* channels[2] { buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr };

    // Runs of samples: first the delay curve, then each line along it. Both channels
    // follow one curve, so its taps are resolved once.
    float delays[ModulatedDelayLine::Taps::capacity];
    ModulatedDelayLine::Taps taps;

    for (int start = 0; start < numSamples; start += ModulatedDelayLine::Taps::capacity)
    {
        const int length = std::min (ModulatedDelayLine::Taps::capacity, numSamples - start);

        for (int i = 0; i < length; ++i)
            delays[i] = lfo.next (settings.shape, increment) * swing + centre;

        delayLeft.computeTaps (delays, length, taps);

        float* const run[2] { channels[0] + start, channels[1] != nullptr ? channels[1] + start : nullptr };
        ModulatedDelayLine::pushThenPop (lines, run, taps, length);
    }
}
