#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace test
{
/** Counts the gestures a processor tells its host of, per parameter index: what format
    wrappers hear and pass on as a host's touch and release. */
class GestureCounter final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

    std::map<int, int> begun, ended;
};
} // namespace test
