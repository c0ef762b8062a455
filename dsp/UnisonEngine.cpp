#include "UnisonEngine.h"

void UnisonEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;

    for (auto& line : lines)
        line.prepare (spec.sampleRate, maxDelaySeconds);

    for (auto& voice : voices)
    {
        for (auto* smoother : { &voice.increment, &voice.presence })
            smoother->reset (spec.sampleRate, glideSeconds);

        voice.randomOffset = 2.0f * random.nextFloat() - 1.0f;
    }

    for (auto* smoother : { &detuneCents, &spread, &move })
        smoother->reset (spec.sampleRate, glideSeconds);

    reset();
}

void UnisonEngine::reset() noexcept
{
    for (auto& line : lines)
        line.reset();

    for (int v = 0; v < maxVoices; ++v)
        voices[(size_t) v].phase = (float) v / (float) maxVoices;

    takeNextSettingsAsTheyAre = true;
}

int UnisonEngine::voiceCountForIndex (int index) noexcept
{
    static constexpr int counts[] { 2, 3, 4, 5, 7 };
    return counts[juce::jlimit (0, 4, index)];
}

float UnisonEngine::voicePosition (int voice, int count) noexcept
{
    const float centre = (float) (count - 1) * 0.5f;
    return ((float) voice - centre) / centre;
}

float UnisonEngine::voiceRate (int distribution, float position, float randomOffset, float randomPercent) noexcept
{
    switch (distribution)
    {
        case linear:      return 0.5f * (1.0f + 0.3f * position);
        case exponential: return 0.5f * (1.0f + 0.5f * position * std::abs (position));
        case randomised:  return 0.5f * (1.0f + 0.8f * randomPercent / 100.0f * randomOffset);
        default:          return 0.5f;
    }
}

float UnisonEngine::voiceSwing (float position, float detune, float fs) noexcept
{
    return (1.0f + 0.2f * position) * (detune / 50.0f) * 0.003f * fs;
}

std::pair<float, float> UnisonEngine::panGains (float position, float spreadProportion) noexcept
{
    const float angle = (position * spreadProportion + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    return { std::cos (angle), std::sin (angle) };
}

float UnisonEngine::positionOf (const Voice& voice) const noexcept
{
    return voice.positionFrom + (voice.positionTo - voice.positionFrom) * sCurve (move.getCurrentValue());
}

void UnisonEngine::setSettings (const Settings& settings) noexcept
{
    const int count = juce::jlimit (2, maxVoices, settings.numVoices);
    const bool glide = ! takeNextSettingsAsTheyAre;
    const bool voicesMove = glide && count != numVoices;

    for (int v = 0; v < maxVoices; ++v)
    {
        auto& voice = voices[(size_t) v];
        const bool sounds = v < count;

        if (sounds)
        {
            const float position = voicePosition (v, count);
            const float increment = voiceRate (settings.distribution, position, voice.randomOffset, settings.randomPercent) / sampleRate;

            // A voice coming in from rest takes its place at once: it is silent until it fades in.
            if (glide && voice.isSounding())
            {
                if (voicesMove)
                {
                    voice.positionFrom = positionOf (voice);
                    voice.positionTo = position;
                }

                voice.increment.setTargetValue (increment);
            }
            else
            {
                voice.positionFrom = voice.positionTo = position;
                voice.increment.setCurrentAndTargetValue (increment);
            }
        }
        else if (voicesMove)
        {
            voice.positionFrom = voice.positionTo = positionOf (voice); // a leaving voice stays where it is
        }

        if (glide)
            voice.presence.setTargetValue (sounds ? 1.0f : 0.0f);
        else
            voice.presence.setCurrentAndTargetValue (sounds ? 1.0f : 0.0f);
    }

    if (voicesMove)
    {
        move.setCurrentAndTargetValue (0.0f);
        move.setTargetValue (1.0f);
    }
    else if (! glide)
    {
        move.setCurrentAndTargetValue (1.0f);
    }

    const float spreadProportion = settings.spreadPercent / 100.0f;

    if (glide)
    {
        detuneCents.setTargetValue (settings.detuneCents);
        spread.setTargetValue (spreadProportion);
    }
    else
    {
        detuneCents.setCurrentAndTargetValue (settings.detuneCents);
        spread.setCurrentAndTargetValue (spreadProportion);
    }

    numVoices = count;
    takeNextSettingsAsTheyAre = false;
}

bool UnisonEngine::isGliding() const noexcept
{
    if (detuneCents.isSmoothing() || spread.isSmoothing() || move.isSmoothing())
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

    outputBlock.clear();

    if (numChannels == 0)
        return;

    const float centre = 0.05f * sampleRate;
    const float longest = 1.5f * centre;
    const bool gliding = isGliding();

    int sounding[maxVoices];
    int numSounding = 0;

    for (int v = 0; v < maxVoices; ++v)
        if (voices[(size_t) v].isSounding())
            sounding[numSounding++] = v;

    // Per sounding voice and sample: LFO phase, swing and gain per channel.
    float phases[maxVoices][runLength];
    float swings[maxVoices][runLength];
    float gains[maxVoices][2][runLength];
    float presenceSum[runLength];
    float scale[runLength];
    float delays[runLength];
    ModulatedDelayLine::Taps taps[maxVoices];

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int length = std::min (runLength, numSamples - start);

        if (gliding)
        {
            // Everything a voice's sound depends on steps once per sample.
            std::fill (presenceSum, presenceSum + length, 0.0f);

            for (int i = 0; i < length; ++i)
            {
                const float detune = detuneCents.getNextValue();
                const float spreadProportion = spread.getNextValue();
                const float moved = sCurve (move.getNextValue());

                for (int k = 0; k < numSounding; ++k)
                {
                    auto& voice = voices[(size_t) sounding[k]];
                    const float position = voice.positionFrom + (voice.positionTo - voice.positionFrom) * moved;
                    const float presence = sCurve (voice.presence.getNextValue());
                    const auto [gainLeft, gainRight] = panGains (position, spreadProportion);

                    phases[k][i] = voice.phase;
                    voice.phase += voice.increment.getNextValue();
                    if (voice.phase > 1.0f)
                        voice.phase -= 1.0f;

                    swings[k][i] = voiceSwing (position, detune, sampleRate);
                    gains[k][0][i] = gainLeft * presence;
                    gains[k][1][i] = gainRight * presence;
                    presenceSum[i] += presence;
                }
            }

            // Scaled by one over the voices sounding, counting a fading voice by its presence,
            // so the level holds while voices come and go.
            for (int i = 0; i < length; ++i)
                scale[i] = 1.0f / presenceSum[i];
        }
        else
        {
            // Held settings: each voice's values as they are, for the whole run.
            for (int k = 0; k < numSounding; ++k)
            {
                auto& voice = voices[(size_t) sounding[k]];
                const float increment = voice.increment.getTargetValue();

                for (int i = 0; i < length; ++i)
                {
                    phases[k][i] = voice.phase;
                    voice.phase += increment;
                    if (voice.phase > 1.0f)
                        voice.phase -= 1.0f;
                }

                const auto [gainLeft, gainRight] = panGains (voice.positionTo, spread.getTargetValue());
                std::fill (swings[k], swings[k] + length, voiceSwing (voice.positionTo, detuneCents.getTargetValue(), sampleRate));
                std::fill (gains[k][0], gains[k][0] + length, gainLeft);
                std::fill (gains[k][1], gains[k][1] + length, gainRight);
            }

            std::fill (scale, scale + length, 1.0f / (float) numVoices);
        }

        for (int k = 0; k < numSounding; ++k)
        {
            for (int i = 0; i < length; ++i)
                delays[i] = std::sin (juce::MathConstants<float>::twoPi * phases[k][i]);

            for (int i = 0; i < length; ++i)
                delays[i] = std::max (std::min (longest, delays[i] * swings[k][i] + centre), 1.0f);

            lines[0].computeTaps (delays, length, taps[k]);
        }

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
                const int first = line.pushRun (in, length);

                for (int k = 0; k < numSounding; ++k)
                    line.addRun (first, taps[k], gains[k][channel], out, length);
            }
            else
            {
                for (int i = 0; i < length; ++i)
                {
                    const int slot = line.nextSlot();
                    line.push (in[i]);

                    for (int k = 0; k < numSounding; ++k)
                        out[i] += line.read (slot, taps[k], i) * gains[k][channel][i];
                }
            }

            for (int i = 0; i < length; ++i)
                out[i] = std::tanh (out[i] * scale[i]);
        }
    }
}
