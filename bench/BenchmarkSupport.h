#pragma once

#include <benchmark/benchmark.h>

/** Reports throughput in samples (per channel) per second and how many times faster than
    real time that is at `sampleRate`. */
inline void reportRealtimeFactor (benchmark::State& state, double sampleRate, int samplesPerIteration)
{
    const auto samples = (double) state.iterations() * samplesPerIteration;
    state.counters["samples_per_second"] = benchmark::Counter (samples, benchmark::Counter::kIsRate);
    state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}
