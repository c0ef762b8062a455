#pragma once

// A VST3 host of the test's own, talking to the built plug-in through the SDK's interfaces
// alone. JUCE's own hosting sends every parameter change at the start of a block; this one
// sends automation points at any offset inside it, as DAWs do. (The interfaces' IDs come with
// JUCE's VST3 hosting, compiled into the shared code the tests link.)

#include "support/MessageThread.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The SDK's own code, warned about as JUCE's wrappers and hosting are not.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace test::vst3
{
using namespace Steinberg;

/** The test's objects live on its stack or in its fixtures: reference counting is moot. */
#define TOVREL_TEST_VST3_UNCOUNTED(Interface)                                                        \
    tresult PLUGIN_API queryInterface (const TUID queried, void** object) override                  \
    {                                                                                                \
        if (FUnknownPrivate::iidEqual (queried, Interface::iid) || FUnknownPrivate::iidEqual (queried, FUnknown::iid)) \
        {                                                                                            \
            *object = this;                                                                          \
            return kResultOk;                                                                        \
        }                                                                                            \
        *object = nullptr;                                                                           \
        return kNoInterface;                                                                         \
    }                                                                                                \
    uint32 PLUGIN_API addRef() override { return 1; }                                                \
    uint32 PLUGIN_API release() override { return 1; }

/** One automation point: a parameter's normalised value from `offset` samples into a block on. */
struct Point
{
    Vst::ParamID id;
    int offset;
    double value;
};

/** A parameter's points in one block. */
class ValueQueue final : public Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Vst::ParamID idToUse) : id (idToUse) {}

    TOVREL_TEST_VST3_UNCOUNTED (Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return kInvalidArgument;

        offset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultTrue;
    }

    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (offset, value);
        return kResultTrue;
    }

private:
    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

/** The points of one block, a queue per parameter in the order the parameters first appear. */
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    explicit ParameterChanges (const std::vector<Point>& points)
    {
        queues.reserve (points.size());

        for (const auto& point : points)
        {
            int32 index = 0;
            Vst::IParamValueQueue* queue = queueFor (point.id);
            if (queue == nullptr)
                queue = addParameterData (point.id, index);
            queue->addPoint (point.offset, point.value, index);
        }
    }

    TOVREL_TEST_VST3_UNCOUNTED (Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[(size_t) index] : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // Reserved for every point up front: the queues handed out keep their addresses.
        if (queues.size() == queues.capacity())
            return nullptr;

        index = getParameterCount();
        return &queues.emplace_back (id);
    }

private:
    ValueQueue* queueFor (Vst::ParamID id)
    {
        for (auto& queue : queues)
            if (queue.getParameterId() == id)
                return &queue;
        return nullptr;
    }

    std::vector<ValueQueue> queues;
};

/** A saved state: the bytes a host keeps in its session. */
class StateStream final : public IBStream
{
public:
    StateStream() = default;
    explicit StateStream (const juce::MemoryBlock& bytes) : data (bytes) {}

    TOVREL_TEST_VST3_UNCOUNTED (IBStream)

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto count = (int32) juce::jlimit<juce::int64> (0, (juce::int64) data.getSize() - position, numBytes);
        data.copyTo (buffer, (int) position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        if ((juce::int64) data.getSize() < position + numBytes)
            data.setSize ((size_t) (position + numBytes));
        data.copyFrom (buffer, (int) position, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? (juce::int64) data.getSize() : 0;
        position = juce::jlimit<juce::int64> (0, (juce::int64) data.getSize(), base + pos);
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;
        *pos = position;
        return kResultOk;
    }

    juce::MemoryBlock data;

private:
    juce::int64 position = 0;
};

/** The host's side of the edit controller: what the plug-in tells it, and whether it did so
    from inside one of the host's own calls, which a host may hold a lock around. */
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    TOVREL_TEST_VST3_UNCOUNTED (Vst::IComponentHandler)

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return heard ("beginEdit"); }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return heard ("performEdit"); }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return heard ("endEdit"); }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        restartFlags |= flags;
        return heard ("restartComponent");
    }

    /** Set while the host is inside one of its calls to the plug-in. */
    const char* insideHostCall = nullptr;

    /** What the plug-in called back with from inside the host's calls, and what it asked of
        restartComponent at any time. */
    juce::StringArray calledBackFromInside;
    int32 restartFlags = 0;

private:
    tresult heard (const char* what)
    {
        if (insideHostCall != nullptr)
            calledBackFromInside.add (juce::String (what) + " inside " + insideHostCall);
        return kResultOk;
    }
};

/** A DAW's transport, playing at a steady tempo in 4/4: where a block at `position` starts. */
inline Vst::ProcessContext playingAt (juce::int64 position, double sampleRate, double bpm)
{
    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid
                  | Vst::ProcessContext::kProjectTimeMusicValid | Vst::ProcessContext::kBarPositionValid
                  | Vst::ProcessContext::kContTimeValid;
    context.sampleRate = sampleRate;
    context.projectTimeSamples = position;
    context.continousTimeSamples = position;
    context.tempo = bpm;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    context.projectTimeMusic = (double) position / sampleRate * bpm / 60.0;
    context.barPositionMusic = 4.0 * std::floor (context.projectTimeMusic / 4.0);
    return context;
}

/** The host's message loop, lent to the plug-in as DAWs lend theirs: what the plug-in does
    "on the message thread" runs here, between the host's own calls. */
class HostRunLoop final : public Linux::IRunLoop
{
public:
    TOVREL_TEST_VST3_UNCOUNTED (Linux::IRunLoop)

    ~HostRunLoop()
    {
        for (const auto& [fd, handler] : handlers)
            juce::LinuxEventLoop::unregisterFdCallback (fd);
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || handlers.count (fd) != 0)
            return kInvalidArgument;

        handlers[fd] = handler;
        juce::LinuxEventLoop::registerFdCallback (fd, [this] (int ready) {
            if (const auto found = handlers.find (ready); found != handlers.end())
                found->second->onFDIsSet (ready);
        });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        for (auto entry = handlers.begin(); entry != handlers.end();)
        {
            if (entry->second == handler)
            {
                juce::LinuxEventLoop::unregisterFdCallback (entry->first);
                entry = handlers.erase (entry);
            }
            else
            {
                ++entry;
            }
        }
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        timers.push_back (std::make_unique<Ticker> (handler, (int) milliseconds));
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const auto& timer) { return timer->handler == handler; }), timers.end());
        return kResultTrue;
    }

private:
    struct Ticker final : juce::Timer
    {
        Ticker (Linux::ITimerHandler* h, int milliseconds) : handler (h) { startTimer (milliseconds); }
        ~Ticker() override { stopTimer(); }
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };

    std::map<int, Linux::IEventHandler*> handlers;
    std::vector<std::unique_ptr<Ticker>> timers;
};

/** The plug-in's module, loaded as a host loads it (its entry point called first), with the
    host's message loop lent to it. Made and ended on the message thread. */
class Module
{
public:
    explicit Module (const juce::String& bundle)
    {
        const auto library = juce::File (bundle).findChildFiles (juce::File::findFiles, true, "*.so").getFirst();
        handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_LOCAL | RTLD_NOW);
        if (handle == nullptr)
        {
            error = "cannot load " + library.getFullPathName() + ": " + juce::String (dlerror());
            return;
        }

        using Entry = bool (PLUGIN_API*) (void*);
        using GetFactory = IPluginFactory* (PLUGIN_API*)();
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        entered = entry != nullptr && entry (handle);

        if (! entered || getFactory == nullptr || (factory = getFactory()) == nullptr)
        {
            error = "no VST3 entry points in " + library.getFullPathName();
            return;
        }

        if (FUnknownPtr<IPluginFactory3> withContext (factory); withContext != nullptr)
            withContext->setHostContext (&runLoop);
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (const auto exit = reinterpret_cast<bool (PLUGIN_API*)()> (dlsym (handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            dlclose (handle);
    }

    /** Why the module could not be used; empty when it can. */
    juce::String error;

    IPluginFactory& getFactory() const { return *factory; }

    /** An address inside the module's library. */
    const void* getEntryPoint() const { return handle != nullptr ? dlsym (handle, "GetPluginFactory") : nullptr; }

private:
    HostRunLoop runLoop; // outlives the factory, which holds it
    void* handle = nullptr;
    bool entered = false;
    IPluginFactory* factory = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Module)
};

/** One instance of the plug-in: its component and edit controller, connected to each other,
    processing stereo in 32-bit floats. Made and ended on the message thread; process() runs
    on the calling thread, which stands for the host's audio thread. */
class Instance
{
public:
    Instance (const Module& module, double sampleRateToUse, int maxBlockSize) : sampleRate (sampleRateToUse)
    {
        error = onMessageThread ([&] { return create (module, maxBlockSize); });
    }

    ~Instance()
    {
        onMessageThread ([&] {
            if (processor != nullptr)
            {
                processor->setProcessing (false);
                component->setActive (false);
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            if (controller != nullptr)
            {
                controller->setComponentHandler (nullptr);
                controller->terminate();
            }
            if (component != nullptr)
                component->terminate();
            processor = nullptr;
            componentPoint = controllerPoint = nullptr;
            controller = nullptr;
            component = nullptr;
        });
    }

    /** Why the instance could not be made and set up; empty when it is ready to play. */
    juce::String error;

    Vst::IEditController& getController() const { return *controller; }

    /** The host's side of the controller: what the plug-in has told it. */
    ComponentHandler handler;

    /** Reinitialises the instance as hosts do (before an export, say): processing stopped and
        the component deactivated, then both started again. */
    void reactivate()
    {
        onMessageThread ([&] {
            processor->setProcessing (false);
            component->setActive (false);
            component->setActive (true);
            processor->setProcessing (true);
        });
    }

    /** The state a host saves with its session. */
    juce::MemoryBlock saveState()
    {
        return onMessageThread ([&] {
            StateStream stream;
            EXPECT_EQ (component->getState (&stream), kResultOk);
            return stream.data;
        });
    }

    /** Restores a saved state as hosts do: the component first, then the controller, one
        after the other on the message thread. */
    void restoreState (const juce::MemoryBlock& state)
    {
        onMessageThread ([&] {
            StateStream forComponent (state), forController (state);
            handler.insideHostCall = "setState";
            EXPECT_EQ (component->setState (&forComponent), kResultOk);
            handler.insideHostCall = "setComponentState";
            EXPECT_EQ (controller->setComponentState (&forController), kResultOk);
            handler.insideHostCall = nullptr;
        });
    }

    /** The parameter the controller lists under this title. */
    std::optional<Vst::ParamID> idOf (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == kResultOk && titleOf (info) == title)
                return info.id;
        }
        return std::nullopt;
    }

    static juce::String titleOf (const Vst::ParameterInfo& info)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
    }

    /** Plays `numSamples` of `input` from `start` into the same place in `output`, with the
        host's transport at `position` and `changes` timed inside the block. */
    tresult process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int start, int numSamples,
                     juce::int64 position, Vst::IParameterChanges* changes = nullptr)
    {
        auto context = playingAt (position, sampleRate, 120.0);
        return process (input, output, start, numSamples, context, changes);
    }

    /** The same with the transport as `context` tells it. */
    tresult process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int start, int numSamples,
                     Vst::ProcessContext& context, Vst::IParameterChanges* changes = nullptr)
    {
        float* inputs[] { const_cast<float*> (input.getReadPointer (0, start)), const_cast<float*> (input.getReadPointer (1, start)) };
        float* outputs[] { output.getWritePointer (0, start), output.getWritePointer (1, start) };

        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputs;
        outputBus.channelBuffers32 = outputs;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;
        data.processContext = &context;
        return processor->process (data);
    }

private:
    juce::String create (const Module& module, int maxBlockSize)
    {
        if (module.error.isNotEmpty())
            return module.error;

        auto& factory = module.getFactory();

        for (int32 i = 0; i < factory.countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory.getClassInfo (i, &info) == kResultOk && std::string (info.category) == kVstAudioEffectClass)
            {
                void* object = nullptr;
                if (factory.createInstance (info.cid, Vst::IComponent::iid, &object) == kResultOk)
                    component = owned (static_cast<Vst::IComponent*> (object));
            }
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return "the module makes no audio component";

        TUID controllerId {};
        void* object = nullptr;
        if (component->getControllerClassId (controllerId) != kResultTrue
            || factory.createInstance (controllerId, Vst::IEditController::iid, &object) != kResultOk)
            return "the module makes no edit controller";
        controller = owned (static_cast<Vst::IEditController*> (object));
        controller->initialize (nullptr);
        controller->setComponentHandler (&handler);

        // The two halves find each other as in a host that runs them in one process.
        componentPoint = FUnknownPtr<Vst::IConnectionPoint> (component);
        controllerPoint = FUnknownPtr<Vst::IConnectionPoint> (controller);
        processor = FUnknownPtr<Vst::IAudioProcessor> (component);
        if (componentPoint == nullptr || controllerPoint == nullptr || processor == nullptr)
            return "the component or controller lacks an interface every VST3 plug-in has";
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);

        Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlockSize, sampleRate };
        if (processor->setBusArrangements (&stereo, 1, &stereo, 1) != kResultTrue
            || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultTrue
            || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultTrue
            || processor->setupProcessing (setup) != kResultTrue || component->setActive (true) != kResultOk)
            return "the plug-in refuses stereo processing at " + juce::String (sampleRate) + " Hz";

        processor->setProcessing (true);
        return {};
    }

    template <typename Interface>
    static IPtr<Interface> owned (Interface* object)
    {
        return IPtr<Interface> (object, false);
    }

    double sampleRate;
    IPtr<Vst::IComponent> component;
    IPtr<Vst::IEditController> controller;
    IPtr<Vst::IAudioProcessor> processor;
    IPtr<Vst::IConnectionPoint> componentPoint, controllerPoint;

    JUCE_DECLARE_NON_COPYABLE (Instance)
};

#undef TOVREL_TEST_VST3_UNCOUNTED
} // namespace test::vst3
