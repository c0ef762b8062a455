#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <clap/events.h>

#include <optional>

/** What a CLAP host says of its transport, for the part of a block being played: the host
    tells where the block (or a transport event inside it) starts, and each part of the block
    is told where it starts, as the VST3 wrapper tells the parts it splits a block into. */
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    /** The transport from sample `offset` of the block on; none when the host gives none. */
    void setTransport (const clap_event_transport_t* transport, uint32_t offset, double sampleRate) noexcept;

    /** The next part of the block starts at sample `offset`. */
    void moveTo (uint32_t offset) noexcept { partStart = offset; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    std::optional<clap_event_transport_t> transport;
    uint32_t transportStart = 0, partStart = 0;
    double sampleRate = 48000.0;
};
