#pragma once

#include <algorithm>
#include <vector>

/** A single-channel fractional delay line with third-order Lagrange interpolation.

    It follows juce::dsp::DelayLine<float, Lagrange3rd> sample for sample (capacity rule,
    delay clamping, interpolation formula, positions that move back through the ring) but
    is built for modulated delays in tight loops:
    - the delays of a run of samples are resolved into taps first, in a loop that
      vectorises, and every line following the same delay curve shares those taps;
    - a run can be written first and read afterwards, by one reader or by several (the
      unison voices all read one line), as long as no tap reaches the ring's far end,
      where a later sample of the same run would already have landed;
    - the buffer holds every sample twice, so the four taps never wrap and the audio path
      has no modulo.
*/
class ModulatedDelayLine
{
public:
    /** Resolved delays for a run of up to `capacity` samples: the whole part of each
        delay and its Lagrange weights. */
    struct Taps
    {
        static constexpr int capacity = 64;
        int whole[capacity];
        float fraction[capacity], w1[capacity], w2[capacity], w3[capacity], w4[capacity];
        int largestWhole = 0;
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

    /** Clears the content and restarts the write position. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        position = 0;
    }

    /** Resolves `numDelays` (at most Taps::capacity) delays in samples, each limited to
        0 .. the maximum delay; NaN counts as 0. */
    void computeTaps (const float* delays, int numDelays, Taps& taps) const noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();
        int largestWhole = 0;

        // Written without branches so that it vectorises.
        for (int i = 0; i < numDelays; ++i)
        {
            const float delay = std::min (upperLimit, std::max (0.0f, delays[i])); // max (0, NaN) is 0

            // Never negative here, so truncation is the floor.
            const int truncated = (int) delay;

            // Keep the fractional point between the middle two of the four taps.
            const int shift = truncated >= 1 ? 1 : 0;
            const int whole = truncated - shift;
            const float fraction = (delay - (float) truncated) + (float) shift;

            const float d1 = fraction - 1.0f;
            const float d2 = fraction - 2.0f;
            const float d3 = fraction - 3.0f;

            taps.whole[i] = whole;
            taps.fraction[i] = fraction;
            taps.w1[i] = -d1 * d2 * d3 / 6.0f;
            taps.w2[i] = d2 * d3 * 0.5f;
            taps.w3[i] = -d1 * d3 * 0.5f;
            taps.w4[i] = d1 * d2 / 6.0f;
            largestWhole = std::max (largestWhole, whole);
        }

        taps.largestWhole = largestWhole;
    }

    /** True when a run of `numSamples` with these taps can be written whole before any of
        it is read: no tap reaches the slots the run's later samples overwrite. */
    bool canWriteRunBeforeReading (const Taps& taps, int numSamples) const noexcept
    {
        return taps.largestWhole + 3 + numSamples - 1 < size;
    }

    /** The slot the next sample goes to. A sample is read back through its own slot, so
        reading before writing it gives the line's oldest content at delay 0. */
    int nextSlot() const noexcept { return position; }

    /** Writes one sample. */
    void push (float sample) noexcept
    {
        buffer[(size_t) position] = sample;
        buffer[(size_t) (position + size)] = sample;
        position = (position == 0 ? size : position) - 1;
    }

    /** Writes `numSamples` samples; returns the slot of the first, for reading the run back. */
    int pushRun (const float* samples, int numSamples) noexcept
    {
        const int first = position;

        for (int i = 0; i < numSamples; ++i)
            push (samples[i]);

        return first;
    }

    /** The slot of sample `i` of a run whose first sample went to `firstSlot`. */
    int slotOf (int firstSlot, int i) const noexcept
    {
        const int slot = firstSlot - i;
        return slot < 0 ? slot + size : slot;
    }

    /** The interpolated sample `taps` entry `i` reaches from `slot`. */
    float read (int slot, const Taps& taps, int i) const noexcept
    {
        const float* t = buffer.data() + slot + taps.whole[i];
        return t[0] * taps.w1[i] + taps.fraction[i] * (t[1] * taps.w2[i] + t[2] * taps.w3[i] + t[3] * taps.w4[i]);
    }

    /** output[i] = the delayed sample i of a run written from `firstSlot`. */
    void readRun (int firstSlot, const Taps& taps, float* output, int numSamples) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = read (slotOf (firstSlot, i), taps, i);
    }

    /** output[i] += gains[i] × the delayed sample i of a run written from `firstSlot`. */
    void addRun (int firstSlot, const Taps& taps, const float* gains, float* output, int numSamples) const noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] += read (slotOf (firstSlot, i), taps, i) * gains[i];
    }

private:
    std::vector<float> buffer; // each sample twice, at p and at p + size
    int size = 4;
    int position = 0; // positions move backwards through the ring, so older samples sit higher
};
