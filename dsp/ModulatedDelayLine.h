#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** A single-channel fractional delay line with third-order Lagrange interpolation.

    It follows juce::dsp::DelayLine<float, Lagrange3rd> sample for sample (capacity rule,
    delay clamping, interpolation formula, push-then-pop order) but is built for modulated
    use in tight loops: no modulo on the audio path (the buffer holds every sample twice, so
    the four taps never wrap), and the interpolation weights of a delay can be computed once
    and shared by several lines that follow the same delay curve.
*/
class ModulatedDelayLine
{
public:
    /** A delay resolved into a whole part and Lagrange weights. */
    struct Tap
    {
        int whole = 0;
        float fraction = 0.0f;
        float w1 = 1.0f, w2 = 0.0f, w3 = 0.0f, w4 = 0.0f;
    };

    /** Room for `maxDelaySeconds` at `sampleRate`, cleared. Allocates: not for the audio thread. */
    void prepare (double sampleRate, double maxDelaySeconds)
    {
        setMaximumDelayInSamples ((int) (sampleRate * maxDelaySeconds));
    }

    /** Room for delays up to `maxDelayInSamples`, cleared. Allocates. */
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        size = std::max (4, maxDelayInSamples + 2);
        buffer.assign ((size_t) size * 2, 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return size - 2; }

    /** Clears the content and restarts the read and write positions. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writePosition = 0;
        readPosition = 0;
        tap = {};
    }

    /** The tap for a delay in samples, limited to 0 .. the maximum delay (NaN counts as 0). */
    Tap tapFor (float delayInSamples) const noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        const float delay = delayInSamples > upperLimit ? upperLimit : (delayInSamples >= 0.0f ? delayInSamples : 0.0f);

        Tap t;
        t.whole = (int) std::floor (delay);
        t.fraction = delay - (float) t.whole;

        // Keep the fractional point between the middle two of the four taps.
        if (t.fraction < 2.0f && t.whole >= 1)
        {
            t.fraction++;
            t.whole--;
        }

        const float d1 = t.fraction - 1.0f;
        const float d2 = t.fraction - 2.0f;
        const float d3 = t.fraction - 3.0f;

        t.w1 = -d1 * d2 * d3 / 6.0f;
        t.w2 = d2 * d3 * 0.5f;
        t.w3 = -d1 * d3 * 0.5f;
        t.w4 = d1 * d2 / 6.0f;
        return t;
    }

    /** Sets the delay used by popSample(). */
    void setDelay (float delayInSamples) noexcept { tap = tapFor (delayInSamples); }

    /** Writes one sample and moves the write position on. */
    void pushSample (float sample) noexcept
    {
        buffer[(size_t) writePosition] = sample;
        buffer[(size_t) (writePosition + size)] = sample;
        writePosition = previous (writePosition);
    }

    /** Reads at the delay set last, then moves on by one sample. */
    float popSample() noexcept { return popSample (tap); }

    /** Reads at `t`, then moves on by one sample. */
    float popSample (const Tap& t) noexcept
    {
        const float* taps = buffer.data() + readPosition + t.whole;
        const float result = taps[0] * t.w1 + t.fraction * (taps[1] * t.w2 + taps[2] * t.w3 + taps[3] * t.w4);
        readPosition = previous (readPosition);
        return result;
    }

private:
    // Positions move backwards through the ring, so older samples sit at higher offsets.
    int previous (int index) const noexcept { return (index == 0 ? size : index) - 1; }

    std::vector<float> buffer; // each sample twice, at p and at p + size
    int size = 4;
    int writePosition = 0;
    int readPosition = 0;
    Tap tap;
};
