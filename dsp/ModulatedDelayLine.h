#pragma once

#include <algorithm>
#include <vector>

/** A single-channel fractional delay line with third-order Lagrange interpolation.

    It follows juce::dsp::DelayLine<float, Lagrange3rd> sample for sample (capacity rule,
    delay clamping, interpolation formula, separate read and write positions) but is built
    for modulated delays in tight loops:
    - the delays of a run of samples are resolved into taps first, in a loop that
      vectorises, and lines following the same delay curve share those taps;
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
    }

    /** Resolves `numDelays` (at most Taps::capacity) delays in samples, each limited to
        0 .. the maximum delay; NaN counts as 0. */
    void computeTaps (const float* delays, int numDelays, Taps& taps) const noexcept
    {
        const auto upperLimit = (float) getMaximumDelayInSamples();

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
        }
    }

    /** The lines of the channels that follow one delay curve: left always, right optional. */
    struct Channels
    {
        ModulatedDelayLine& left;
        ModulatedDelayLine* right;
    };

    /** For each sample and channel: push input[i], read at tap i, add gain × the result to
        output[i]. */
    static void pushThenPopAdding (Channels lines, const float* const* input, const Taps& taps,
                                   const float* gains, float* const* output, int numSamples) noexcept
    {
        forEachSample (lines, taps, numSamples, [&] (Cursor& line, int channel, int i, const Tap& tap) {
            line.push (input[channel][i]);
            output[channel][i] += line.pop (tap) * gains[channel];
        });
    }

    /** For each sample and channel: push samples[i], then read at tap i into samples[i]. */
    static void pushThenPop (Channels lines, float* const* samples, const Taps& taps, int numSamples) noexcept
    {
        forEachSample (lines, taps, numSamples, [&] (Cursor& line, int channel, int i, const Tap& tap) {
            line.push (samples[channel][i]);
            samples[channel][i] = line.pop (tap);
        });
    }

    /** For each sample and channel: read y at tap i, push samples[i] + y × feedback[i], and
        leave y in samples[i]. */
    static void popThenPushWithFeedback (Channels lines, float* const* samples, const Taps& taps,
                                         const float* feedback, int numSamples) noexcept
    {
        forEachSample (lines, taps, numSamples, [&] (Cursor& line, int channel, int i, const Tap& tap) {
            const float delayed = line.pop (tap);
            line.push (samples[channel][i] + delayed * feedback[i]);
            samples[channel][i] = delayed;
        });
    }

private:
    /** One sample's entry of Taps, read into registers before any sample is written. */
    struct Tap
    {
        int whole;
        float fraction, w1, w2, w3, w4;
    };

    /** The line's positions held in locals for a run of samples, written back at the end. */
    class Cursor
    {
    public:
        explicit Cursor (ModulatedDelayLine& lineToUse) noexcept
            : line (lineToUse), data (line.buffer.data()), size (line.size),
              write (line.writePosition), read (line.readPosition)
        {
        }

        ~Cursor()
        {
            line.writePosition = write;
            line.readPosition = read;
        }

        void push (float sample) noexcept
        {
            data[write] = sample;
            data[write + size] = sample;
            write = previous (write);
        }

        float pop (const Tap& tap) noexcept
        {
            const float* t = data + read + tap.whole;
            read = previous (read);
            return t[0] * tap.w1 + tap.fraction * (t[1] * tap.w2 + t[2] * tap.w3 + t[3] * tap.w4);
        }

    private:
        // Positions move backwards through the ring, so older samples sit at higher offsets.
        int previous (int index) const noexcept { return (index == 0 ? size : index) - 1; }

        ModulatedDelayLine& line;
        float* data;
        int size, write, read;
    };

    /** Runs `step` for every sample, on the left line and then, if there is one, the right,
        with both lines' positions held in registers for the whole run. */
    template <typename Step>
    static void forEachSample (Channels lines, const Taps& taps, int numSamples, Step&& step) noexcept
    {
        auto tapAt = [&taps] (int i) {
            return Tap { taps.whole[i], taps.fraction[i], taps.w1[i], taps.w2[i], taps.w3[i], taps.w4[i] };
        };

        Cursor left (lines.left);

        if (lines.right == nullptr)
        {
            for (int i = 0; i < numSamples; ++i)
                step (left, 0, i, tapAt (i));
            return;
        }

        Cursor right (*lines.right);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto tap = tapAt (i);
            step (left, 0, i, tap);
            step (right, 1, i, tap);
        }
    }

    std::vector<float> buffer; // each sample twice, at p and at p + size
    int size = 4;
    int writePosition = 0;
    int readPosition = 0;
};
