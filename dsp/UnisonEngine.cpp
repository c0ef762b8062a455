#include "UnisonEngine.h"

UnisonEngine::UnisonEngine (DelayLines& left, DelayLines& right, VoiceValues& phases,
                            VoiceValues& randomOffsets, juce::Random& randomSource) noexcept
    : delaysLeft (left), delaysRight (right), voicePhases (phases), voiceRandomOffsets (randomOffsets), random (randomSource)
{
}

void UnisonEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (int v = 0; v < maxVoices; ++v)
    {
        delaysLeft[(size_t) v].prepare (spec.sampleRate, maxDelaySeconds);
        delaysRight[(size_t) v].prepare (spec.sampleRate, maxDelaySeconds);
    }

    for (int v = 0; v < maxVoices; ++v)
    {
        voicePhases[(size_t) v] = (float) v / (float) maxVoices;
        voiceRandomOffsets[(size_t) v] = 2.0f * random.nextFloat() - 1.0f;
    }
}

int UnisonEngine::voiceCountForIndex (int index) noexcept
{
    static constexpr int counts[] { 2, 3, 4, 5, 7 };
    return counts[juce::jlimit (0, 4, index)];
}

float UnisonEngine::voicePosition (int voice, int numVoices) noexcept
{
    const float centre = (float) (numVoices - 1) * 0.5f;
    return ((float) voice - centre) / centre;
}

float UnisonEngine::voiceRate (int distribution, float position, float randomOffset) noexcept
{
    switch (distribution)
    {
        case linear:      return 0.5f * (1.0f + 0.3f * position);
        case exponential: return 0.5f * (1.0f + 0.5f * position * std::abs (position));
        case randomised:  return 0.5f * (1.0f + 0.4f * randomOffset);
        default:          return 0.5f;
    }
}

float UnisonEngine::voiceSwing (float position, float detuneCents, float sampleRate) noexcept
{
    return (1.0f + 0.2f * position) * (detuneCents / 50.0f) * 0.003f * sampleRate;
}

std::pair<float, float> UnisonEngine::panGains (float position, float spread) noexcept
{
    const float angle = (position * spread + 1.0f) * 0.25f * juce::MathConstants<float>::pi;
    return { std::cos (angle), std::sin (angle) };
}

void UnisonEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                            int numSamples, const Settings& settings, double sampleRate) noexcept
{
    const int numChannels = input.getNumChannels();
    const int numVoices = settings.numVoices;

    if (numChannels == 0)
        return;

    const float fs = (float) sampleRate;
    const float centre = 0.05f * fs;
    const float longest = 1.5f * centre;
    const float spread = settings.spreadPercent / 100.0f;

    const bool stereo = numChannels > 1;
    const float* inputs[2] { input.getReadPointer (0), stereo ? input.getReadPointer (1) : nullptr };
    float* outputs[2] { output.getWritePointer (0), stereo ? output.getWritePointer (1) : nullptr };

    // What each voice needs for the whole block.
    struct Voice
    {
        float increment, swing;
        float gains[2];
    };

    std::array<Voice, maxVoices> voices;

    for (int v = 0; v < numVoices; ++v)
    {
        const float position = voicePosition (v, numVoices);
        const auto [gainLeft, gainRight] = panGains (position, spread);
        const float rate = voiceRate (settings.distribution, position, voiceRandomOffsets[(size_t) v]);
        voices[(size_t) v] = { rate / fs, voiceSwing (position, settings.detuneCents, fs), { gainLeft, gainRight } };
    }

    constexpr int runLength = ModulatedDelayLine::Taps::capacity;
    float phases[maxVoices][runLength];
    float delays[runLength];
    ModulatedDelayLine::Taps taps;

    // Runs of samples. Voices are still summed in order for every sample; within a run the
    // LFO phases of all voices advance side by side, so their additions overlap in time.
    for (int start = 0; start < numSamples; start += runLength)
    {
        const int length = std::min (runLength, numSamples - start);

        for (int i = 0; i < length; ++i)
        {
            for (int v = 0; v < numVoices; ++v)
            {
                float& phase = voicePhases[(size_t) v];
                phases[v][i] = phase;
                phase += voices[(size_t) v].increment;
                if (phase > 1.0f)
                    phase -= 1.0f;
            }
        }

        const float* const in[2] { inputs[0] + start, stereo ? inputs[1] + start : nullptr };
        float* const out[2] { outputs[0] + start, stereo ? outputs[1] + start : nullptr };

        for (int v = 0; v < numVoices; ++v)
        {
            const auto& voice = voices[(size_t) v];

            for (int i = 0; i < length; ++i)
                delays[i] = std::sin (juce::MathConstants<float>::twoPi * phases[v][i]);

            for (int i = 0; i < length; ++i)
                delays[i] = std::max (std::min (longest, delays[i] * voice.swing + centre), 1.0f);

            // Both channels of a voice follow one delay curve, so its taps are resolved once.
            const ModulatedDelayLine::Channels lines { delaysLeft[(size_t) v], stereo ? &delaysRight[(size_t) v] : nullptr };
            lines.left.computeTaps (delays, length, taps);
            ModulatedDelayLine::pushThenPopAdding (lines, in, taps, voice.gains, out, length);
        }
    }

    const float normalise = 1.0f / (float) numVoices;

    for (int ch = 0; ch < output.getNumChannels(); ++ch)
    {
        float* samples = output.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::tanh (samples[i] * normalise);
    }
}
