#pragma once

#include "ModulatedDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <utility>

/** Two to seven voices, each a delay line per channel swinging around the 50 ms centre
    under its own slow sine LFO, panned with a constant-power law, summed, scaled by
    1 / voices and soft-saturated with tanh.

    The lines, phases and per-voice random offsets belong to the processor. Voices that
    are not active keep their phase and line content, so they resume where they stopped.
*/
class UnisonEngine
{
public:
    static constexpr int maxVoices = 7;

    using DelayLines = std::array<ModulatedDelayLine, maxVoices>;
    using VoiceValues = std::array<float, maxVoices>;

    enum Distribution { linear = 0, exponential = 1, randomised = 2 };

    struct Settings
    {
        int numVoices = 3;
        float detuneCents = 15.0f;
        int distribution = linear;
        float spreadPercent = 75.0f;
    };

    UnisonEngine (DelayLines& left, DelayLines& right, VoiceValues& phases,
                  VoiceValues& randomOffsets, juce::Random& randomSource) noexcept;

    /** Sizes and clears every voice line, restarts the phases at v / 7 and draws new
        per-voice random offsets. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Reads channels 0 and 1 of `input` and leaves the normalised, saturated voice sum in
        `output`, which must be silent and have the input's shape. */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  int numSamples, const Settings& settings, double sampleRate) noexcept;

    /** Voice count for a `unison_voices` choice index: 2, 3, 4, 5 or 7. */
    static int voiceCountForIndex (int index) noexcept;

    /** Position of voice `voice` of `numVoices`, from -1 (first) to +1 (last). */
    static float voicePosition (int voice, int numVoices) noexcept;

    /** LFO rate in hertz of a voice at `position` for the distribution. */
    static float voiceRate (int distribution, float position, float randomOffset) noexcept;

    /** Delay swing in samples of a voice at `position`: 3 ms at 50 cents for the centre voice. */
    static float voiceSwing (float position, float detuneCents, float sampleRate) noexcept;

    /** Constant-power left and right gains of a voice at `position` for a spread of 0 to 1. */
    static std::pair<float, float> panGains (float position, float spread) noexcept;

    static constexpr double maxDelaySeconds = 0.06;

private:
    DelayLines& delaysLeft;
    DelayLines& delaysRight;
    VoiceValues& voicePhases;
    VoiceValues& voiceRandomOffsets;
    juce::Random& random;
};
