/*
 * Sums up to seven delayed copies of the input, each swept by its own sine LFO, panned, scaled by
 * the number sounding and saturated. For each block setSettings() turns the settings into glide
 * targets and held values, followTimeline() may then move the LFOs using the rates just set, and
 * process() renders in runs of up to 64 samples. A run first works out phases, swings and gains
 * per voice, resolves the delays into taps, then reads each channel's line through those same
 * taps. The voices share the move and jump glides, so these step once per sample however many
 * voices sound.
 */
#include "UnisonEngine.h"

void UnisonEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    centre = EngineConstants::DelayCentre::at (sampleRate);

    for (auto& line : lines)
        line.prepare (spec.sampleRate, EngineConstants::lineSeconds);

    for (auto& voice : voices)
        for (auto* glide : { &voice.increment, &voice.presence })
            glide->prepare (spec.sampleRate, EngineConstants::glideSeconds);

    for (auto* glide : { &detuneCents, &spread, &move })
        glide->prepare (spec.sampleRate, EngineConstants::glideSeconds);

    jump.prepare (spec.sampleRate, EngineConstants::timelineJumpSeconds);

    reset();
}

void UnisonEngine::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    for (int v = 0; v < maxVoices; ++v)
    {
        voices[(size_t) v].phase.set (startingPhase (v));
        voices[(size_t) v].presence.restart();
    }

    drawRandomOffsets();

    // Resting at 1 means no cross-fade is under way, so phaseBeforeJump is not read until a
    // timeline jump sets it.
    jump.setCurrentAndTargetValue (1.0f);

    for (auto* glide : { &detuneCents, &spread, &move })
        glide->restart();
}

void UnisonEngine::setRandomSeed (juce::int64 newSeed) noexcept
{
    seed = newSeed;
    drawRandomOffsets();
    // Without this flag setSettings() would return early on unchanged settings and the new offsets
    // would never reach the rates.
    ratesStale = true;
}

void UnisonEngine::drawRandomOffsets() noexcept
{
    // A fresh generator from the same seed repeats the same sequence. All seven offsets are drawn
    // whatever the voice count, so a voice keeps its offset when the count changes.
    juce::Random random (seed);

    for (auto& voice : voices)
        voice.randomOffset = 2.0f * random.nextFloat() - 1.0f;
}

int UnisonEngine::voiceCountForIndex (int index) noexcept
{
    // Out-of-range indices are clamped: -1 gives 2 voices and 9 gives 7. The last step goes from 5
    // straight to 7.
    return voiceCounts[(size_t) juce::jlimit (0, (int) voiceCounts.size() - 1, index)];
}

float UnisonEngine::voicePosition (int voice, int count) noexcept
{
    // With 5 voices the centre is 2, so voice 0 lands on -1, voice 2 on 0 and voice 4 on +1. The
    // count must be at least 2, or this divides by zero; setSettings() clamps it.
    const float centre = (float) (count - 1) * 0.5f;
    return ((float) voice - centre) / centre;
}

float UnisonEngine::voiceRate (Distribution distribution, float position, float randomOffset, float randomPercent) noexcept
{
    // Linear runs from 0.35 to 0.65 Hz across the positions and exponential from 0.25 to 0.75 Hz.
    // Multiplying by the absolute value squares the position but keeps its sign, so the outer
    // voices spread more than the inner ones.
    switch (distribution)
    {
        case linear:      return 0.5f * (1.0f + 0.3f * position);
        case exponential: return 0.5f * (1.0f + 0.5f * position * std::abs (position));
        case randomised:  return 0.5f * (1.0f + 0.8f * randomPercent / 100.0f * randomOffset);
        case numDistributions: break;
    }

    return 0.5f;
}

float UnisonEngine::voiceSwing (float position, float detune, float fs) noexcept
{
    // At 15 cents and 48 kHz the centre voice swings 0.3 × 0.003 × 48000 = 43.2 samples either
    // way, and the last voice 1.2 times that, 51.84.
    return (1.0f + 0.2f * position) * (detune / 50.0f) * 0.003f * fs;
}

float UnisonEngine::panAngle (float position, float spreadProportion) noexcept
{
    // At full spread position -1 gives angle 0 (left only) and +1 gives π/2 (right only). At zero
    // spread every voice sits at π/4, with both gains about 0.707.
    return (position * spreadProportion + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
}

std::pair<float, float> UnisonEngine::panGains (float position, float spreadProportion) noexcept
{
    const float angle = panAngle (position, spreadProportion);
    return { std::cos (angle), std::sin (angle) };
}

float UnisonEngine::positionOf (const Voice& voice) const noexcept
{
    return voice.positionFrom + (voice.positionTo - voice.positionFrom) * sCurve (move.getCurrentValue());
}

void UnisonEngine::setSettings (const Settings& settings) noexcept
{
    // Hosts at low latency ask for every few dozen samples: held settings cost nothing.
    const bool glide = ! detuneCents.takesNextTargetAtOnce(); // false for the first settings since a reset

    if (glide && settings == lastSettings && ! ratesStale)
        return;

    lastSettings = settings;
    ratesStale = false;

    const int count = juce::jlimit (2, maxVoices, settings.numVoices);
    // Compared with the count of the previous settings, which is why numVoices is updated only at
    // the end.
    const bool voicesMove = glide && count != numVoices;

    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        const bool sounds = v < count;

        if (sounds)
        {
            const float position = voicePosition (v, count);
            // Cycles per sample: the rate in hertz divided by the sample rate.
            const float increment = voiceRate (settings.distribution, position, voice.randomOffset, settings.randomPercent) / sampleRate;

            // A voice coming in from rest takes its place at once: it is silent until it fades in.
            if (glide && voice.isSounding())
            {
                if (voicesMove)
                {
                    // Starts from where the voice is now, even halfway through an earlier move. It
                    // has to be read before positionTo is overwritten and before the move glide
                    // returns to 0 below.
                    voice.positionFrom = positionOf (voice);
                    voice.positionTo = position;
                }

                voice.increment.setTargetValue (increment);
            }
            else
            {
                // With both ends equal, the position is the same whatever the progress of the
                // shared move glide.
                voice.positionFrom = voice.positionTo = position;
                voice.increment.setCurrentAndTargetValue (increment);
            }
        }
        else if (voicesMove)
        {
            voice.positionFrom = voice.positionTo = positionOf (voice); // a leaving voice stays where it is
        }

        voice.presence.setTarget (sounds ? 1.0f : 0.0f);
    }

    // Only after the loop, since positionOf() needs the old progress for each voice.
    if (voicesMove)
        move.setCurrentAndTargetValue (0.0f);

    if (voicesMove || ! glide)
        move.setTarget (1.0f);

    const float spreadProportion = settings.spreadPercent / 100.0f;

    detuneCents.setTarget (settings.detuneCents);
    spread.setTarget (spreadProportion);

    // What each voice plays once the glides are over, worked out once.
    for (int v = 0; v < count; ++v)
    {
        // These leave out presence, because process() uses them only once every glide has ended
        // and the sounding voices are all at full presence.
        auto& voice = voices[(size_t) v];
        const auto [gainLeft, gainRight] = panGains (voice.positionTo, spreadProportion);
        voice.heldSwing = voiceSwing (voice.positionTo, settings.detuneCents, sampleRate);
        voice.heldGains[0] = gainLeft;
        voice.heldGains[1] = gainRight;
    }

    numVoices = count;
}

void UnisonEngine::followTimeline (juce::int64 samplePosition, bool jumped) noexcept
{
    if (! jumped)
        return;

    bool moved = false;

    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        // Worked out from the target rate, so the block's settings must be in place first. Resting
        // voices are moved too, and come in later at the right phase.
        const auto target = LfoPhase::after (startingPhase (v), voice.increment.getTargetValue(), samplePosition);
        voice.phaseBeforeJump = voice.phase;
        moved = moved || target != voice.phase;
        voice.phase = target;
    }

    // If each LFO already stands where the timeline puts it, no cross-fade starts.
    if (moved)
    {
        jump.setCurrentAndTargetValue (0.0f);
        jump.setTargetValue (1.0f);
    }
}

// Decides whether process() steps its values per sample or uses the held ones, so a glide that
// affects the sound has to be counted here.
bool UnisonEngine::isGliding() const noexcept
{
    if (detuneCents.isSmoothing() || spread.isSmoothing() || move.isSmoothing() || jump.isSmoothing())
        return true;

    for (const auto& voice : voices)
        if (voice.increment.isSmoothing() || voice.presence.isSmoothing())
            return true;

    return false;
}

void UnisonEngine::process (const juce::dsp::ProcessContextNonReplacing<float>& context) noexcept
{
    const auto& inputBlock = context.getInputBlock();
    auto& outputBlock = context.getOutputBlock();
    const int numSamples = (int) outputBlock.getNumSamples();
    const int numChannels = (int) std::min<size_t> (2, inputBlock.getNumChannels());

    // The voices are added into the output, so it must start at zero. This happens before the
    // input is read, so the two blocks must not share memory.
    outputBlock.clear();

    if (numChannels == 0)
        return;

    // The delays stay between 1 sample and 1.5 times the centre.
    const float longest = 1.5f * (EngineConstants::centreDelaySeconds * sampleRate);
    // The limits are relative to the whole part of the centre delay, as the offsets are. With a
    // whole part of 2400, a delay of 1 sample is an offset of -2399.
    const float shortestOffset = 1.0f - (float) centre.whole;
    const float longestOffset = longest - (float) centre.whole;
    // Taken once for the block: a glide ending partway stays on the per-sample path until the
    // block ends, and no glide starts inside process().
    const bool gliding = isGliding();
    const auto& kernels = *maths;

    int sounding[maxVoices];
    int numSounding = 0;

    // Packs the sounding slots in ascending order, so k indexes the rows of voiceRuns while
    // sounding[k] is the voice's slot.
    for (int v = 0; v < maxVoices; ++v)
        if (voices[(size_t) v].isSounding())
            sounding[numSounding++] = v;

    auto& [phases, phasesBeforeJump, swings, gains, taps] = voiceRuns;
    alignas (64) float presenceSum[runLength];
    alignas (64) float scale[runLength];
    alignas (64) float offsets[runLength];
    alignas (64) float jumpWeights[runLength];

    for (int start = 0; start < numSamples; start += runLength)
    {
        // A block of 150 samples is rendered as runs of 64, 64 and 22.
        const int length = std::min (runLength, numSamples - start);
        const bool jumping = jump.isSmoothing();

        if (gliding)
        {
            // Everything a voice's sound depends on steps once per sample.
            alignas (64) float detune[runLength], spreadProportion[runLength], moved[runLength];
            // Stepped into arrays before the voice loop, because stepping them inside it would
            // advance them once per voice.
            for (int i = 0; i < length; ++i)
            {
                detune[i] = detuneCents.getNextValue();
                spreadProportion[i] = spread.getNextValue();
                moved[i] = sCurve (move.getNextValue());
            }

            std::fill (presenceSum, presenceSum + length, 0.0f);

            for (int k = 0; k < numSounding; ++k)
            {
                auto& voice = voices[(size_t) sounding[k]];
                alignas (64) float angles[runLength], increments[runLength], presences[runLength];

                for (int i = 0; i < length; ++i)
                {
                    const float position = voice.positionFrom + (voice.positionTo - voice.positionFrom) * moved[i];
                    const float presence = sCurve (voice.presence.getNextValue());

                    presences[i] = presence;
                    increments[i] = voice.increment.getNextValue();
                    swings[k][i] = voiceSwing (position, detune[i], sampleRate);
                    angles[i] = panAngle (position, spreadProportion[i]);
                    presenceSum[i] += presence;
                }

                voice.phase.run (increments, phases[k], length);

                // The old phase keeps running at the same rate, so the cross-fade leaves from a
                // moving LFO and not a frozen one.
                if (jumping)
                    voice.phaseBeforeJump.run (increments, phasesBeforeJump[k], length);

                alignas (64) float rightGains[runLength], leftGains[runLength];
                kernels.sineAndCosine (angles, rightGains, leftGains, length);

                for (int i = 0; i < length; ++i)
                {
                    gains[k][0][i] = leftGains[i] * presences[i];
                    gains[k][1][i] = rightGains[i] * presences[i];
                }
            }

            // Scaled by one over the voices sounding, counting a fading voice by its presence,
            // so the level holds while voices come and go.
            for (int i = 0; i < length; ++i)
                scale[i] = 1.0f / presenceSum[i];

            if (jumping)
                for (int i = 0; i < length; ++i)
                    jumpWeights[i] = jump.getNextValue();
        }
        else
        {
            // Held settings: each voice's values as they are, for the whole run.
            for (int k = 0; k < numSounding; ++k)
            {
                // No glide is running here, so the sounding voices are exactly the numVoices in
                // use and a plain 1 / numVoices scales them.
                auto& voice = voices[(size_t) sounding[k]];
                voice.phase.run (voice.increment.getTargetValue(), phases[k], length);
                std::fill (swings[k], swings[k] + length, voice.heldSwing);
                std::fill (gains[k][0], gains[k][0] + length, voice.heldGains[0]);
                std::fill (gains[k][1], gains[k][1] + length, voice.heldGains[1]);
            }

            std::fill (scale, scale + length, 1.0f / (float) numVoices);
        }

        for (int k = 0; k < numSounding; ++k)
        {
            // Only the fraction of the centre delay is added here; resolve() below takes the whole
            // part separately, which keeps the offset precise.
            kernels.scaledSine (phases[k], swings[k], centre.fraction, offsets, length);

            // After a jump of the timeline, from where the voice was going to where it now is.
            if (jumping)
            {
                // The two delays are blended, not two signals, so each voice still reads the line
                // once. Weight 0 is the old delay and 1 the new.
                alignas (64) float offsetsBeforeJump[runLength];
                kernels.scaledSine (phasesBeforeJump[k], swings[k], centre.fraction, offsetsBeforeJump, length);

                for (int i = 0; i < length; ++i)
                    offsets[i] = offsetsBeforeJump[i] + (offsets[i] - offsetsBeforeJump[i]) * jumpWeights[i];
            }

            // The taps hold delays, not audio, so resolving them once serves both channels.
            lines[0].resolve (centre.whole, offsets, shortestOffset, longestOffset, length, taps[k]);
        }

        // Each channel's run is written once for all voices, so a single voice that cannot allow
        // it sends the whole run down the per-sample path.
        bool writeRunFirst = true;
        for (int k = 0; k < numSounding; ++k)
            writeRunFirst = writeRunFirst && lines[0].canWriteRunBeforeReading (taps[k], length);

        // Voices are summed in slot order for every sample, then scaled and saturated.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto& line = lines[(size_t) channel];
            const float* in = inputBlock.getChannelPointer ((size_t) channel) + start;
            float* out = outputBlock.getChannelPointer ((size_t) channel) + start;

            if (writeRunFirst)
            {
                const auto origin = line.pushRun (in, length);

                for (int k = 0; k < numSounding; ++k)
                    line.addRun (origin, taps[k], gains[k][channel], out, length);
            }
            else
            {
                for (int i = 0; i < length; ++i)
                {
                    // The origin is taken before the push and read from after it, so the current
                    // input sample is already in the line.
                    const auto origin = line.nextOrigin();
                    line.push (in[i]);

                    for (int k = 0; k < numSounding; ++k)
                        out[i] += line.read (origin, taps[k], i) * gains[k][channel][i];
                }
            }

            // The scale applies inside the tanh: four voices summing to 2.0 become 0.5, then about
            // 0.46.
            kernels.saturate (out, scale, length);
        }
    }
}
