#pragma once

#include "plugin/PluginProcessor.h"

#include <cstdlib>

namespace fuzz
{
/** Points the home and data folders at a scratch folder and keeps diagnostics quiet: the
    store and the resource provider log every rejected input, millions of times here. */
void prepareQuietScratchHome();

/** A processor prepared for stereo at 48 kHz, made once for the whole run. */
TovrelAudioProcessor& sharedProcessor();

/** Processes a few blocks of noise and aborts, so the fuzzer reports it, if any parameter has
    left its range or any output sample is not finite. */
void processAndCheck (TovrelAudioProcessor& processor);

inline void require (bool condition)
{
    if (! condition)
        std::abort();
}
} // namespace fuzz
