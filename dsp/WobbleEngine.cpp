#include "WobbleEngine.h"

#include <limits>

void WobbleLfo::reset() noexcept
{
    phase.set (0.0f);
    randomValue = 0.0f;
    random.setSeed (seed);
}

float WobbleLfo::triangleAt (float p) noexcept
{
    if (p < 0.25f)
        return 4.0f * p;
    if (p < 0.75f)
        return 2.0f - 4.0f * p;
    return 4.0f * p - 4.0f;
}

void WobbleLfo::advance (float increment, float* phases, int numSamples) noexcept
{
    phase.run (increment, phases, numSamples);
}

void WobbleLfo::advance (const float* increments, float* phases, int numSamples) noexcept
{
    phase.run (increments, phases, numSamples);
}

void WobbleLfo::valuesOf (int shape, const float* phases, float* values, int numSamples) noexcept
{
    if (shape == triangle)
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] = triangleAt (phases[i]);
        return;
    }

    if (shape == smoothedRandom)
    {
        // White noise through a one-pole smoother: a slow drift whose speed ignores the rate.
        for (int i = 0; i < numSamples; ++i)
        {
            const float target = 2.0f * random.nextFloat() - 1.0f;
            randomValue += (target - randomValue) * 0.0005f;
            values[i] = randomValue;
        }
        return;
    }

    maths->sine (phases, values, numSamples);
}

void WobbleEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    centre = EngineConstants::DelayCentre::at (sampleRate);

    for (auto& line : lines)
        line.prepare (spec.sampleRate, EngineConstants::maxDelaySeconds);

    for (auto* glide : { &swing, &increment })
        glide->prepare (spec.sampleRate, EngineConstants::glideSeconds);

    for (auto& weight : shapeWeights)
        weight.prepare (spec.sampleRate, EngineConstants::glideSeconds);

    reset();
}

void WobbleEngine::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    lfo.reset();

    for (auto* glide : { &swing, &increment })
        glide->restart();

    for (auto& weight : shapeWeights)
        weight.restart();
}

float WobbleEngine::eraScaledDepth (float depthCents, Era era) noexcept
{
    static constexpr float eraFactors[numEras] { 1.2f, 1.0f, 0.8f };
    return depthCents * eraFactors[juce::jlimit (0, numEras - 1, (int) era)];
}

WobbleEngine::SyncDivision WobbleEngine::nearestSyncDivision (float rateHz, double bpm) noexcept
{
    const double beatsPerSecond = bpm / 60.0;
    // 0.333 is the single-precision constant widened to double, not one third.
    const SyncDivision divisions[] {
        { "1/16",  (float) (4.0 * beatsPerSecond) },
        { "1/8T",  (float) (beatsPerSecond / (double) 0.333f) },
        { "1/8",   (float) (2.0 * beatsPerSecond) },
        { "1/4",   (float) beatsPerSecond },
        { "1/2",   (float) (0.5 * beatsPerSecond) },
        { "1 bar", (float) (0.25 * beatsPerSecond) },
    };

    auto chosen = divisions[0];
    float smallestDistance = std::abs (rateHz - chosen.rateHz);

    for (const auto& division : divisions)
    {
        const float distance = std::abs (rateHz - division.rateHz);

        if (distance < smallestDistance)
        {
            smallestDistance = distance;
            chosen = division;
        }
    }

    return chosen;
}

void WobbleEngine::setSettings (const Settings& settings) noexcept
{
    // Hosts at low latency ask for every few dozen samples: held settings cost nothing.
    const bool starting = swing.takesNextTargetAtOnce();

    if (! starting && settings == lastSettings)
        return;

    lastSettings = settings;

    const float centreSamples = EngineConstants::centreDelaySeconds * sampleRate;
    const float ratio = std::pow (2.0f, settings.depthCents / 1200.0f);
    const float swingTarget = (ratio - 1.0f) * centreSamples;
    const float incrementTarget = settings.rateHz / sampleRate;
    const int newShape = juce::jlimit (0, WobbleLfo::numShapes - 1, (int) settings.shape);

    swing.setTarget (swingTarget);
    increment.setTarget (incrementTarget);

    if (starting || newShape != shape)
    {
        // Every weight ramps over the same time, so they keep summing to one, even when
        // the shape changes again half-way.
        for (int s = 0; s < WobbleLfo::numShapes; ++s)
            shapeWeights[(size_t) s].setTarget (s == newShape ? 1.0f : 0.0f);

        shape = newShape;
    }
}

bool WobbleEngine::isGliding() const noexcept
{
    if (swing.isSmoothing() || increment.isSmoothing())
        return true;

    for (const auto& weight : shapeWeights)
        if (weight.isSmoothing())
            return true;

    return false;
}

void WobbleEngine::delayCurve (float* offsets, int numSamples) noexcept
{
    constexpr int capacity = DelayTaps::capacity;
    alignas (64) float phases[capacity];
    alignas (64) float values[capacity];

    if (! isGliding())
    {
        const float depth = swing.getTargetValue();
        lfo.advance (increment.getTargetValue(), phases, numSamples);
        lfo.valuesOf (shape, phases, values, numSamples);

        for (int i = 0; i < numSamples; ++i)
            offsets[i] = values[i] * depth + centre.fraction;

        return;
    }

    alignas (64) float steps[capacity];
    for (int i = 0; i < numSamples; ++i)
        steps[i] = increment.getNextValue();
    lfo.advance (steps, phases, numSamples);

    // Only the shapes with some weight are worked out; the random one moves on only then.
    alignas (64) float shapeValues[capacity];
    std::fill (values, values + numSamples, 0.0f);

    for (int s = 0; s < WobbleLfo::numShapes; ++s)
    {
        auto& weight = shapeWeights[(size_t) s];

        if (! (weight.isSmoothing() || weight.getCurrentValue() > 0.0f))
            continue;

        lfo.valuesOf (s, phases, shapeValues, numSamples);

        for (int i = 0; i < numSamples; ++i)
            values[i] += weight.getNextValue() * shapeValues[i];
    }

    for (int i = 0; i < numSamples; ++i)
        offsets[i] = values[i] * swing.getNextValue() + centre.fraction;
}

void WobbleEngine::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    const int numSamples = (int) block.getNumSamples();
    const int numChannels = (int) std::min<size_t> (2, block.getNumChannels());

    if (numChannels == 0)
        return;

    // Runs of samples: first the delay curve, then each line along it. Both channels
    // follow one curve, so its taps are resolved once.
    alignas (64) float offsets[DelayTaps::capacity];
    DelayTaps taps;
    const float unlimited = std::numeric_limits<float>::max();

    for (int start = 0; start < numSamples; start += DelayTaps::capacity)
    {
        const int length = std::min (DelayTaps::capacity, numSamples - start);

        delayCurve (offsets, length);
        lines[0].resolve (centre.whole, offsets, -unlimited, unlimited, length, taps);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& line = lines[(size_t) channel];
            float* samples = block.getChannelPointer ((size_t) channel) + start;

            // Each sample goes in before it is read, so a delay of 0 gives the sample itself.
            if (line.canWriteRunBeforeReading (taps, length))
            {
                const auto origin = line.pushRun (samples, length);
                line.readRun (origin, taps, samples, length);
                continue;
            }

            for (int i = 0; i < length; ++i)
            {
                const auto origin = line.nextOrigin();
                line.push (samples[i]);
                samples[i] = line.read (origin, taps, i);
            }
        }
    }
}
