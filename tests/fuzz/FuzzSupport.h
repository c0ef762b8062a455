#pragma once

#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzz
{
/** Points the home and data folders at a scratch folder of this process's own and keeps
    diagnostics quiet: the preset manager and the resource provider log every rejected input,
    millions of times here. */
void prepareQuietScratchHome();

/** The scratch folder prepareQuietScratchHome made. */
juce::File scratchFolder();

/** One processor for the whole run (making one per input would cost most of the time),
    put back into the same starting state for every input: default parameters, the name
    "Default", a fixed random seed and freshly prepared for stereo at 48 kHz. So a finding
    replays from its saved input alone, whatever the fuzzer ran before it. */
TovrelAudioProcessor& processorInItsStartingState();

/** Processes a few blocks of noise and aborts, so the fuzzer reports it, if any parameter has
    left its range or any output sample is not finite. */
void processAndCheck (TovrelAudioProcessor& processor);

/** Aborts (a finding for the fuzzer) with `what` on the error stream unless `condition` holds. */
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what); // stderr itself, not the silenced std::cerr
        std::abort();
    }
}
} // namespace fuzz
