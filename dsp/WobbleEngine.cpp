#include "WobbleEngine.h"

#include <limits>

float WobbleLfo::triangleAt (float p) noexcept
{
    if (p < 0.25f)
        return 4.0f * p;
    if (p < 0.75f)
        return 2.0f - 4.0f * p;
    return 4.0f * p - 4.0f;
}

float WobbleLfo::randomLevelOf (std::int64_t cycle) const noexcept
{
    // A counter-based generator (splitmix64's mixing of the seed and the cycle's number):
    // any cycle's level at once, with no state to carry from one to the next.
    auto x = (std::uint64_t) seed + (std::uint64_t) cycle * 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    x ^= x >> 31;
    return (float) (x >> 40) * (2.0f / 16777216.0f) - 1.0f;
}

void WobbleLfo::advance (float increment, float* phases, std::int64_t* cycles, int numSamples) noexcept
{
    phase.run (increment, phases, numSamples, cycles);
}

void WobbleLfo::advance (const float* increments, float* phases, std::int64_t* cycles, int numSamples) noexcept
{
    phase.run (increments, phases, numSamples, cycles);
}

void WobbleLfo::valuesOf (int shape, const float* phases, const std::int64_t* cycles, float* values, int numSamples) const noexcept
{
    if (shape == triangle)
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] = triangleAt (phases[i]);
        return;
    }

    if (shape == smoothedRandom)
    {
        // From each cycle's level to the next along an S-curve, which leaves and lands flat:
        // a slow random drift at the rate, smooth through every cycle's end.
        for (int i = 0; i < numSamples; ++i)
        {
            const float from = randomLevelOf (cycles[i]);
            const float to = randomLevelOf (cycles[i] + 1);
            const float p = phases[i];
            values[i] = from + (to - from) * (p * p * (3.0f - 2.0f * p));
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
        line.prepare (spec.sampleRate, EngineConstants::lineSeconds);

    for (auto* glide : { &swing, &increment })
        glide->prepare (spec.sampleRate, EngineConstants::glideSeconds);

    jump.prepare (spec.sampleRate, EngineConstants::timelineJumpSeconds);

    for (auto& weight : shapeWeights)
        weight.prepare (spec.sampleRate, EngineConstants::glideSeconds);

    reset();
}

void WobbleEngine::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    lfo.reset();
    jump.setCurrentAndTargetValue (1.0f);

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
        { "1/16",  (float) (4.0 * beatsPerSecond),              4.0 },
        { "1/8T",  (float) (beatsPerSecond / (double) 0.333f),  1.0 / (double) 0.333f },
        { "1/8",   (float) (2.0 * beatsPerSecond),              2.0 },
        { "1/4",   (float) beatsPerSecond,                      1.0 },
        { "1/2",   (float) (0.5 * beatsPerSecond),              0.5 },
        { "1 bar", (float) (0.25 * beatsPerSecond),             0.25 },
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

void WobbleEngine::followTimeline (juce::int64 samplePosition, std::optional<double> quarterNotes, bool jumped) noexcept
{
    // The LFO stands where a steady one started at the timeline's zero would stand now. Synced,
    // that is on the beats for as long as the tempo has held since the zero; where the host's
    // beats say otherwise (the tempo changed on the way), the beats win.
    auto target = LfoPhase::after (0.0f, increment.getTargetValue(), samplePosition);
    const bool synced = lastSettings.cyclesPerBeat > 0.0 && quarterNotes.has_value();

    if (synced)
        if (const auto onTheBeat = LfoPhase::atCycles (*quarterNotes * lastSettings.cyclesPerBeat); std::abs (target.distanceTo (onTheBeat)) > 1.0e-3)
            target = onTheBeat;

    if (lfo.getPosition() == target)
        return;

    // Between jumps it runs on by itself, though a synced one that drifts from the beats (as a
    // host's tempo changes) is brought back to them.
    if (! jumped && ! (synced && std::abs (lfo.getPosition().distanceTo (target)) > 1.0e-3))
        return;

    lfoBeforeJump = lfo;
    lfo.jumpTo (target);
    jump.setCurrentAndTargetValue (0.0f);
    jump.setTargetValue (1.0f);
}

bool WobbleEngine::isGliding() const noexcept
{
    if (swing.isSmoothing() || increment.isSmoothing() || jump.isSmoothing())
        return true;

    for (const auto& weight : shapeWeights)
        if (weight.isSmoothing())
            return true;

    return false;
}

void WobbleEngine::valuesOf (WobbleLfo& source, const float* steps, const bool* weighed, const float (*weights)[DelayTaps::capacity],
                             float* values, int numSamples) noexcept
{
    constexpr int capacity = DelayTaps::capacity;
    alignas (64) float phases[capacity];
    alignas (64) float shapeValues[capacity];
    std::int64_t cycles[capacity];

    source.advance (steps, phases, cycles, numSamples);
    std::fill (values, values + numSamples, 0.0f);

    // Only the shapes with some weight are worked out.
    for (int s = 0; s < WobbleLfo::numShapes; ++s)
    {
        if (! weighed[s])
            continue;

        source.valuesOf (s, phases, cycles, shapeValues, numSamples);

        for (int i = 0; i < numSamples; ++i)
            values[i] += weights[s][i] * shapeValues[i];
    }
}

void WobbleEngine::delayCurve (float* offsets, int numSamples) noexcept
{
    constexpr int capacity = DelayTaps::capacity;
    alignas (64) float phases[capacity];
    alignas (64) float values[capacity];
    std::int64_t cycles[capacity];

    if (! isGliding())
    {
        const float depth = swing.getTargetValue();
        lfo.advance (increment.getTargetValue(), phases, cycles, numSamples);
        lfo.valuesOf (shape, phases, cycles, values, numSamples);

        for (int i = 0; i < numSamples; ++i)
            offsets[i] = values[i] * depth + centre.fraction;

        return;
    }

    alignas (64) float steps[capacity];
    for (int i = 0; i < numSamples; ++i)
        steps[i] = increment.getNextValue();

    alignas (64) float weights[WobbleLfo::numShapes][capacity];
    bool weighed[WobbleLfo::numShapes];
    for (int s = 0; s < WobbleLfo::numShapes; ++s)
    {
        auto& weight = shapeWeights[(size_t) s];
        weighed[s] = weight.isSmoothing() || weight.getCurrentValue() > 0.0f;

        if (weighed[s])
            for (int i = 0; i < numSamples; ++i)
                weights[s][i] = weight.getNextValue();
    }

    valuesOf (lfo, steps, weighed, weights, values, numSamples);

    // After a jump of the timeline, from where the LFO was going to where it now is.
    if (jump.isSmoothing())
    {
        alignas (64) float valuesBefore[capacity];
        valuesOf (lfoBeforeJump, steps, weighed, weights, valuesBefore, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const float towards = jump.getNextValue();
            values[i] = valuesBefore[i] + (values[i] - valuesBefore[i]) * towards;
        }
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
