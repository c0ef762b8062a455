/*
 * Runs the audio processor behind CLAP's table of C callbacks. Incoming events cut each block into
 * parts, so a parameter, modulation or transport change takes hold at its own sample, and the
 * processor works on the host's output buffer. Changes made on the plug-in's side go the other
 * way: listener callbacks put them in a queue that process() or flush() empties into the host's
 * event list. A thread-local flag keeps the host's own changes out of that queue. Creating,
 * ending, saving and loading the processor happen on JUCE's message thread, whichever thread that
 * is at the time.
 */
#include "ClapPlugin.h"

#include "ClapGui.h"

#include <clap/ext/thread-check.h>

#include <cstring>

namespace
{
// Set while a change from the host is being applied, so it is not sent back to the host.
thread_local bool applyingHostChange = false;

// A session saved by JUCE's VST3 wrapper ends with the wrapper's own data: the processor's
// state, the wrapper's data, its size and this mark.
constexpr const char* vst3WrapperDataMark = "JUCEPrivateData";

/** The processor's part of a session saved by any of the formats. */
juce::MemoryBlock processorStateIn (const juce::MemoryBlock& session)
{
    const auto markLength = std::strlen (vst3WrapperDataMark);
    const auto size = session.getSize();

    // The length is checked first, as the subtraction in the comparison would wrap for a shorter
    // session.
    if (size < markLength + sizeof (juce::uint64)
        || std::memcmp (static_cast<const char*> (session.getData()) + size - markLength, vst3WrapperDataMark, markLength) != 0)
        return session;

    juce::uint64 wrapperDataSize = 0;
    std::memcpy (&wrapperDataSize, static_cast<const char*> (session.getData()) + size - markLength - sizeof (juce::uint64), sizeof (juce::uint64));
    wrapperDataSize = juce::ByteOrder::swapIfBigEndian (wrapperDataSize);

    const auto footer = markLength + sizeof (juce::uint64);
    // Compared by subtraction, not by adding to the stored size, which could overflow when that
    // size is nonsense; such a session is passed on whole.
    if (wrapperDataSize > size - footer)
        return session;

    // A session of 1000 bytes with 40 of wrapper data and the footer of 8 + 15 leaves the first
    // 937.
    return juce::MemoryBlock (session.getData(), (size_t) (size - footer - wrapperDataSize));
}

/** Runs `work` on JUCE's message thread, there and then if this is it. */
template <typename Work>
void onJuceMessageThread (Work&& work)
{
    // callFunctionOnMessageThread() waits until the function has run, so work and whatever it
    // captures by reference can live on the caller's stack.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        work();
    else
        juce::MessageManager::getInstance()->callFunctionOnMessageThread ([] (void* context) -> void* {
            (*static_cast<Work*> (context))();
            return nullptr;
        }, &work);
}

// Filled by position, in the order of CLAP's struct. Null texts and result pointers from the host
// are turned away here, so the methods behind can take references.
const clap_plugin_params_t paramsExtension {
    [] (const clap_plugin_t*) -> uint32_t { return (uint32_t) ClapParameters::count; },
    [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) { return info != nullptr && ClapPlugin::of (p).getParameterInfo (index, *info); },
    [] (const clap_plugin_t* p, clap_id id, double* value) { return value != nullptr && ClapPlugin::of (p).getParameterValue (id, *value); },
    [] (const clap_plugin_t* p, clap_id id, double value, char* text, uint32_t size) { return text != nullptr && ClapPlugin::of (p).valueToText (id, value, text, size); },
    [] (const clap_plugin_t* p, clap_id id, const char* text, double* value) { return text != nullptr && value != nullptr && ClapPlugin::of (p).textToValue (id, text, *value); },
    [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) { ClapPlugin::of (p).flush (in, out); },
};

const clap_plugin_state_t stateExtension {
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { return stream != nullptr && ClapPlugin::of (p).save (*stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { return stream != nullptr && ClapPlugin::of (p).load (*stream); },
};

const clap_plugin_audio_ports_t audioPortsExtension {
    [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
    [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info) { return info != nullptr && ClapPlugin::getAudioPort (index, isInput, *info); },
};

const clap_plugin_latency_t latencyExtension {
    [] (const clap_plugin_t* p) { return ClapPlugin::of (p).getLatency(); },
};

const clap_plugin_timer_support_t timerExtension {
    [] (const clap_plugin_t* p, clap_id timerId) { ClapPlugin::of (p).onTimer (timerId); },
};
} // namespace

ClapPlugin::ClapPlugin (const clap_host_t& hostToUse, const clap_plugin_descriptor_t& descriptor) : host (hostToUse)
{
    plugin.desc = &descriptor;
    // C callbacks cannot capture, so the object travels in the struct the host hands back on every
    // call.
    plugin.plugin_data = this;
    plugin.init = [] (const clap_plugin_t*) { return true; };
    plugin.destroy = [] (const clap_plugin_t* p) { delete &ClapPlugin::of (p); };
    plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t, uint32_t maxFrames) { return ClapPlugin::of (p).activate (rate, maxFrames); };
    plugin.deactivate = [] (const clap_plugin_t* p) { ClapPlugin::of (p).deactivate(); };
    plugin.start_processing = [] (const clap_plugin_t*) { return true; };
    plugin.stop_processing = [] (const clap_plugin_t*) {};
    plugin.reset = [] (const clap_plugin_t* p) { ClapPlugin::of (p).reset(); };
    plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) {
        return process != nullptr ? ClapPlugin::of (p).process (*process) : (clap_process_status) CLAP_PROCESS_ERROR;
    };
    plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return id != nullptr ? ClapPlugin::of (p).getExtension (id) : nullptr; };
    plugin.on_main_thread = [] (const clap_plugin_t*) {};

    onJuceMessageThread ([this] {
        // Must come directly before the construction, since the next processor made picks this
        // type up.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor = std::make_unique<TovrelAudioProcessor>();
        processor->addListener (this);
        processor->setPlayHead (&playHead);
    });
}

ClapPlugin::~ClapPlugin()
{
    // The window goes first: it refers to the processor and calls it while closing.
    destroyGui();
    onJuceMessageThread ([this] {
        processor->removeListener (this);
        processor = nullptr;
    });
}

juce::RangedAudioParameter& ClapPlugin::parameterAt (int index) const noexcept
{
    if (index == ClapParameters::bypassIndex)
        return const_cast<juce::AudioParameterBool&> (bypass);

    // Not checked: the index must be one from ClapParameters below the bypass, and the processor
    // must list its parameters in that table's order.
    return static_cast<juce::RangedAudioParameter&> (*processor->getParameters()[index]);
}

const void* ClapPlugin::getExtension (const char* id) const noexcept
{
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerExtension;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &ClapGui::extension;
    return nullptr;
}

//==============================================================================
bool ClapPlugin::activate (double rate, uint32_t maxFrames)
{
    sampleRate = rate;
    const auto blockSize = (int) juce::jmax (1u, maxFrames);
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    return true;
}

void ClapPlugin::deactivate()
{
    processor->releaseResources();
}

void ClapPlugin::reset() noexcept
{
    processor->reset();
}

clap_process_status ClapPlugin::process (const clap_process_t& p) noexcept
{
    // Before the check on the outputs, so that queued changes go out even when the block itself is
    // refused.
    if (p.out_events != nullptr)
        sendQueuedChanges (*p.out_events);

    if (p.audio_outputs_count < 1 || p.audio_outputs[0].data32 == nullptr)
        return CLAP_PROCESS_ERROR;

    const auto frames = p.frames_count;
    auto* const* outputs = p.audio_outputs[0].data32;
    const auto numChannels = juce::jmin (2u, p.audio_outputs[0].channel_count);

    // The effect works in place on the output: the input goes there first, unless the host
    // hands over one buffer for both.
    const auto* input = p.audio_inputs_count > 0 ? &p.audio_inputs[0] : nullptr;
    for (uint32_t channel = 0; channel < numChannels; ++channel)
    {
        // A channel the input lacks is cleared: one input channel into two outputs leaves the
        // second silent.
        const float* source = input != nullptr && input->data32 != nullptr && channel < input->channel_count ? input->data32[channel] : nullptr;
        if (source == nullptr)
            juce::FloatVectorOperations::clear (outputs[channel], (int) frames);
        else if (source != outputs[channel])
            juce::FloatVectorOperations::copy (outputs[channel], source, (int) frames);
    }

    // Each event sounds from its own sample: the block is played in parts between them.
    playHead.setTransport (p.transport, 0, sampleRate);
    uint32_t position = 0;
    const auto numEvents = p.in_events != nullptr ? p.in_events->size (p.in_events) : 0u;

    for (uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* event = p.in_events->get (p.in_events, i);
        if (event == nullptr)
            continue;

        // An event timed past the block counts as being at its end.
        const auto time = juce::jmin (event->time, frames);
        // With 512 frames and events at 128, 128 and 300, the parts are 0 to 128, 128 to 300 and
        // 300 to 512; the second event at 128 is applied without an empty part between. An event
        // timed earlier than the one before it takes effect at the current position, as audio
        // already played cannot change.
        if (time > position)
        {
            playPart (outputs, numChannels, position, time);
            position = time;
        }

        handleEvent (*event, position, sampleRate);
    }

    if (position < frames)
        playPart (outputs, numChannels, position, frames);

    // Asks for further blocks whatever the input does, so the effect can ring on after it stops.
    return CLAP_PROCESS_CONTINUE;
}

void ClapPlugin::playPart (float* const* channels, uint32_t numChannels, uint32_t start, uint32_t end) noexcept
{
    playHead.moveTo (start);
    juce::AudioBuffer<float> part (channels, (int) numChannels, (int) start, (int) (end - start));

    // Never waits on the audio thread: the lock is held elsewhere only while the processor
    // suspends itself, when the part is to be silent anyway.
    const juce::ScopedTryLock lock (processor->getCallbackLock());

    if (! lock.isLocked() || processor->isSuspended())
        part.clear();
    else if (bypassed)
        processor->processBlockBypassed (part, noMidi);
    else
        processor->processBlock (part, noMidi);
}

void ClapPlugin::handleEvent (const clap_event_header_t& event, uint32_t offset, double rate) noexcept
{
    // Type numbers mean something only within their space; another space's event with the same
    // number would be cast to the wrong struct below.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
        return;

    switch (event.type)
    {
        case CLAP_EVENT_PARAM_VALUE:
        {
            const auto& change = reinterpret_cast<const clap_event_param_value_t&> (event);
            if (const auto index = ClapParameters::indexOf (change.param_id))
                setFromHost (*index, change.value);
            break;
        }

        case CLAP_EVENT_PARAM_MOD:
        {
            // On top of the set value, which stays as it is.
            const auto& modulation = reinterpret_cast<const clap_event_param_mod_t&> (event);
            if (const auto index = ClapParameters::indexOf (modulation.param_id); index && ClapParameters::isModulatable (*index))
                processor->setModulation ((Parameters::Index) *index, std::isfinite (modulation.amount) ? (float) modulation.amount : 0.0f);
            break;
        }

        case CLAP_EVENT_TRANSPORT:
            // The offset makes this event's position the new origin, so later parts are counted
            // from here and not from the block's start.
            playHead.setTransport (&reinterpret_cast<const clap_event_transport_t&> (event), offset, rate);
            break;

        default:
            break;
    }
}

void ClapPlugin::setFromHost (int index, double plainValue) noexcept
{
    if (! std::isfinite (plainValue))
        return;

    auto& parameter = parameterAt (index);
    const auto normalised = parameter.convertTo0to1 ((float) plainValue);

    if (index == ClapParameters::bypassIndex)
    {
        // The bypass is the wrapper's own parameter, not one of the processor's, so it is set
        // without notifying anybody; bypassed is the copy playPart() reads. The cast is needed as
        // AudioParameterBool hides setValue().
        static_cast<juce::AudioProcessorParameter&> (bypass).setValue (normalised);
        bypassed = bypass.get();
        return;
    }

    if (juce::approximatelyEqual (parameter.getValue(), normalised))
        return;

    // Listeners are called on this thread before setValueNotifyingHost() returns, so the flag
    // covers them. Being thread-local, it does not hide a change another thread makes in the
    // editor at that moment.
    const juce::ScopedValueSetter<bool> fromHost (applyingHostChange, true);
    parameter.setValueNotifyingHost (normalised);
}

void ClapPlugin::flush (const clap_input_events_t* in, const clap_output_events_t* out) noexcept
{
    const auto numEvents = in != nullptr ? in->size (in) : 0u;
    // No audio runs here, so the events' times are ignored and they are applied in order.
    for (uint32_t i = 0; i < numEvents; ++i)
        if (const auto* event = in->get (in, i))
            handleEvent (*event, 0, sampleRate);

    if (out != nullptr)
        sendQueuedChanges (*out);
}

//==============================================================================
bool ClapPlugin::getParameterInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= (uint32_t) ClapParameters::count)
        return false;

    info = ClapParameters::describe (parameterAt ((int) index), (int) index);
    return true;
}

bool ClapPlugin::getParameterValue (clap_id id, double& value) const
{
    const auto index = ClapParameters::indexOf (id);
    if (! index)
        return false;

    const auto& parameter = parameterAt (*index);
    value = parameter.convertFrom0to1 (parameter.getValue());
    return true;
}

bool ClapPlugin::valueToText (clap_id id, double value, char* text, uint32_t size) const
{
    const auto index = ClapParameters::indexOf (id);
    if (! index || size == 0 || ! std::isfinite (value))
        return false;

    // The parameter's own text, as the VST3 and the LV2 show it.
    const auto& parameter = parameterAt (*index);
    // For a buffer of 16 it asks for at most 15 characters; copyToUTF8() then keeps to the buffer
    // in bytes, ending included, where a character takes more than one.
    parameter.getText (parameter.convertTo0to1 ((float) value), (int) size - 1).copyToUTF8 (text, size);
    return true;
}

bool ClapPlugin::textToValue (clap_id id, const char* text, double& value) const
{
    const auto index = ClapParameters::indexOf (id);
    if (! index)
        return false;

    const auto& parameter = parameterAt (*index);
    value = parameter.convertFrom0to1 (parameter.getValueForText (juce::String::fromUTF8 (text)));
    return true;
}

//==============================================================================
bool ClapPlugin::save (const clap_ostream_t& stream)
{
    juce::MemoryBlock session;
    onJuceMessageThread ([&] { processor->getStateInformation (session); });

    // The host may take less than offered: 10000 bytes at 4096 a time go out as 4096, 4096 and
    // 1808. A count of 0 is treated as failure, since waiting on it could loop for ever.
    for (size_t written = 0; written < session.getSize();)
    {
        const auto count = stream.write (&stream, static_cast<const char*> (session.getData()) + written, session.getSize() - written);
        if (count <= 0)
            return false;
        written += (size_t) count;
    }

    return true;
}

bool ClapPlugin::load (const clap_istream_t& stream)
{
    // Far more than any session: a stream that runs on is not one.
    constexpr size_t largestSession = 16 * 1024 * 1024;
    juce::MemoryOutputStream read;
    char buffer[4096];

    for (;;)
    {
        const auto count = stream.read (&stream, buffer, sizeof (buffer));
        // A negative count means an error, 0 the end of the stream, and the limit is tested before
        // the bytes are stored.
        if (count < 0 || read.getDataSize() + (size_t) juce::jmax<int64_t> (0, count) > largestSession)
            return false;
        if (count == 0)
            break;
        read.write (buffer, (size_t) count);
    }

    const auto state = processorStateIn (read.getMemoryBlock());
    onJuceMessageThread ([&] {
        // Set inside the lambda, as the flag is thread-local and has to be true on the thread that
        // applies the state.
        const juce::ScopedValueSetter<bool> fromHost (applyingHostChange, true);
        processor->setStateInformation (state.getData(), (int) state.getSize());
    });

    // The loaded values were kept out of the queue, so the host is told to read them all again.
    if (const auto* params = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS); params != nullptr && params->rescan != nullptr)
        params->rescan (&host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}

//==============================================================================
bool ClapPlugin::getAudioPort (uint32_t index, bool isInput, clap_audio_port_info_t& info) noexcept
{
    if (index != 0)
        return false;

    info = {};
    info.id = 0;
    std::strncpy (info.name, isInput ? "Input" : "Output", CLAP_NAME_SIZE - 1);
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = 2;
    info.port_type = CLAP_PORT_STEREO;
    // Pairs with the port of the same id on the other side, so the host may pass one buffer for
    // both; process() then skips its copy.
    info.in_place_pair = 0;
    return true;
}

//==============================================================================
void ClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    if (! applyingHostChange)
    {
        const auto& parameter = parameterAt (index);
        queue ({ Change::value, ClapParameters::idOf (index), (double) parameter.convertFrom0to1 (value) });
    }
}

void ClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    queue ({ Change::gestureBegin, ClapParameters::idOf (index), 0.0 });
}

void ClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    queue ({ Change::gestureEnd, ClapParameters::idOf (index), 0.0 });
}

void ClapPlugin::queue (const Change& change)
{
    {
        // The queue's indices allow one writer at a time, but changes can come from several
        // threads, so writers take turns. The reader does not take this lock.
        const juce::SpinLock::ScopedLockType lock (queueing);
        const auto scope = changeQueue.write (1);
        // A full queue gives no room, and the change is dropped. One slot never spans the wrap, so
        // the first block is enough.
        if (scope.blockSize1 > 0)
            changes[(size_t) scope.startIndex1] = change;
    }

    // The host then asks for them, with its next block or a flush.
    if (const auto* params = hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS); params != nullptr && params->request_flush != nullptr)
        params->request_flush (&host);
}

void ClapPlugin::sendQueuedChanges (const clap_output_events_t& out) noexcept
{
    // A run past the end of the ring comes as two blocks: in a ring of 8, three changes from slot
    // 6 are slots 6 and 7, then slot 0. The slots are freed only when scope ends, after both are
    // sent.
    const auto scope = changeQueue.read (changeQueue.getNumReady());

    const auto send = [&] (int start, int count) {
        for (int i = start; i < start + count; ++i)
        {
            const auto& change = changes[(size_t) i];
            if (change.kind == Change::value)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = change.id;
                // -1 stands for any note, port, channel and key, so the value is for the whole
                // plug-in.
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = change.plainValue;
                out.try_push (&out, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                // The kind goes out unchanged as the event type, so gestureBegin and gestureEnd
                // have to equal CLAP's own numbers.
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, change.kind, 0 };
                event.param_id = change.id;
                out.try_push (&out, &event.header);
            }
        }
    };

    send (scope.startIndex1, scope.blockSize1);
    send (scope.startIndex2, scope.blockSize2);
}

//==============================================================================
bool ClapPlugin::createGui()
{
    const auto* timers = hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
    // Without a timer from the host nothing would drive the editor's messages, so no window is
    // made; nor is a second one beside the first.
    if (gui != nullptr || timers == nullptr || timers->register_timer == nullptr)
        return false;

    gui = std::make_unique<ClapGui> (*processor, host, *timers);
    return true;
}

void ClapPlugin::destroyGui()
{
    gui = nullptr;
}

void ClapPlugin::onTimer (clap_id timerId)
{
    if (gui != nullptr)
        gui->onTimer (timerId);
}
