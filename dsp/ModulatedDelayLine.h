#pragma once

#include "VectorMath.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/** A single-channel fractional delay line with third-order Lagrange interpolation.

    Given a delay, it gives what juce::dsp::DelayLine<float, Lagrange3rd> gives (capacity
    rule, delay clamping, interpolation formula, where a delay of 0 lands before and after
    writing), but it is built for modulated delays in tight loops:
    - the delays of a run of samples are resolved into taps first, and every line following
      the same delay curve shares those taps;
    - a delay can be given as a whole base plus an offset, so a swing of a few hundred samples
      around 50 ms keeps the offset's precision instead of float's 1/4096 sample at 2400;
    - a run can be written first and read afterwards, by one reader or by several (the
      unison voices all read one line), as long as no tap reaches the ring's far end, where
      a later sample of the same run would already have landed; reading before writing (the
      pre-delay's feedback) works on a run as long as every tap reaches back past it;
    - the ring moves forwards and holds every sample twice (and its first run's worth a
      third time), so a run's taps are plain loads, mostly contiguous ones, with no modulo.
*/
class ModulatedDelayLine
{
public:
    /** A line that resolves and reads its taps with `vectorMath`, which must outlive it. */
    explicit ModulatedDelayLine (const VectorMath& vectorMath = VectorMath::fastest()) noexcept : maths (&vectorMath) {}


    /** Room for `maxDelaySeconds` at `sampleRate`, cleared. Allocates: not for the audio thread. */
    void prepare (double sampleRate, double maxDelaySeconds)
    {
        setMaximumDelayInSamples ((int) (sampleRate * maxDelaySeconds));
    }

    /** Room for delays up to `maxDelayInSamples`, cleared. Allocates. */
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        size = std::max (4, maxDelayInSamples + 2);
        buffer.assign ((size_t) (2 * size + DelayTaps::capacity), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return size - 2; }

    /** Clears the content and restarts the write position. */
    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        position = 0;
    }

    /** Resolves `numDelays` (at most DelayTaps::capacity) delays of `base` + offsets[i] samples,
        each kept within lowest .. highest and within the line; NaN reads as the shortest. */
    void resolve (std::int32_t base, const float* offsets, float lowest, float highest, int numDelays, DelayTaps& taps) const noexcept
    {
        const float shortest = std::max (lowest, (float) -base);
        const float longest = std::min (highest, (float) (getMaximumDelayInSamples() - base));
        maths->resolve (base, offsets, shortest, longest, numDelays, taps);
    }

    /** Resolves `numDelays` delays given in samples, each kept within the line. */
    void resolve (const float* delays, int numDelays, DelayTaps& taps) const noexcept
    {
        resolve (0, delays, 0.0f, (float) getMaximumDelayInSamples(), numDelays, taps);
    }

    /** True when a run of `numSamples` with these taps can be written whole before any of
        it is read: no tap reaches the slots the run's later samples overwrite. */
    bool canWriteRunBeforeReading (const DelayTaps& taps, int numSamples) const noexcept
    {
        return taps.largestWhole + 3 + numSamples - 1 < size;
    }

    /** True when a run can be read whole before any of it is written: every tap reaches
        back past the run's own samples. */
    static bool canReadRunBeforeWriting (const DelayTaps& taps, int numSamples) noexcept
    {
        return taps.smallestWhole >= numSamples;
    }

    /** Where the next sample goes, as the readers count: a sample is read from its own place. */
    std::int32_t nextOrigin() const noexcept { return position + size; }

    /** Writes one sample. */
    void push (float sample) noexcept
    {
        buffer[(size_t) position] = sample;
        buffer[(size_t) (position + size)] = sample;

        if (position < DelayTaps::capacity)
            buffer[(size_t) (position + 2 * size)] = sample;

        position = position + 1 == size ? 0 : position + 1;
    }

    /** Writes `numSamples` samples; returns where the first went, for reading the run back. */
    std::int32_t pushRun (const float* samples, int numSamples) noexcept
    {
        const auto origin = nextOrigin();

        // Up to the ring's end, then on from its start: each piece to each of its copies.
        while (numSamples > 0)
        {
            const int piece = std::min (numSamples, size - position);
            writeCopies (position, samples, piece);
            samples += piece;
            numSamples -= piece;
            position = position + piece == size ? 0 : position + piece;
        }

        return origin;
    }

    /** The interpolated sample taps entry `i` reaches from the sample whose place is `origin`. */
    float read (std::int32_t origin, const DelayTaps& taps, int i) const noexcept
    {
        const float* t = buffer.data() + origin - taps.whole[i];
        return t[0] * taps.w1[i] + taps.fraction[i] * (t[-1] * taps.w2[i] + t[-2] * taps.w3[i] + t[-3] * taps.w4[i]);
    }

    /** Reads taps entry `i` for the next sample to be pushed, as if `incoming` were already
        in its place: delays under two samples reach it instead of the ring's oldest sample.
        The push that follows writes the sample that stays. */
    float readWithIncoming (float incoming, const DelayTaps& taps, int i) noexcept
    {
        buffer[(size_t) (position + size)] = incoming;
        return read (nextOrigin(), taps, i);
    }

    /** output[i] = the delayed sample i of a run whose first sample's place is `origin`. */
    void readRun (std::int32_t origin, const DelayTaps& taps, float* output, int numSamples) const noexcept
    {
        maths->read (buffer.data(), origin, taps, numSamples, output);
    }

    /** output[i] += gains[i] × the delayed sample i of a run whose first sample's place is `origin`. */
    void addRun (std::int32_t origin, const DelayTaps& taps, const float* gains, float* output, int numSamples) const noexcept
    {
        maths->addRead (buffer.data(), origin, taps, gains, numSamples, output);
    }

private:
    void writeCopies (std::int32_t start, const float* samples, int count) noexcept
    {
        float* data = buffer.data();
        std::copy (samples, samples + count, data + start);
        std::copy (samples, samples + count, data + start + size);

        if (start < DelayTaps::capacity)
            std::copy (samples, samples + std::min (count, DelayTaps::capacity - start), data + start + 2 * size);
    }

    // Sample p sits at p, p + size and, for p below one run, at p + 2 × size too.
    std::vector<float> buffer;
    std::int32_t size = 4;
    std::int32_t position = 0;
    const VectorMath* maths;
};
