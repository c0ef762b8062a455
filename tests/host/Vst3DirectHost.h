#pragma once

// A VST3 host of the test's own, talking to the built plug-in through the SDK's interfaces
// alone. JUCE's own hosting sends every parameter change at the start of a block; this one
// sends automation points at any offset inside it, as DAWs do. (The interfaces' IDs come with
// JUCE's VST3 hosting, compiled into the shared code the tests link.)

#include "support/MessageThread.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The SDK's own code, warned about as JUCE's wrappers and hosting are not.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <cmath>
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

/** The plug-in's module, loaded as a host loads it (its entry point called first). */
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
            error = "no VST3 entry points in " + library.getFullPathName();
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
                controller->terminate();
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
        float* inputs[] { const_cast<float*> (input.getReadPointer (0, start)), const_cast<float*> (input.getReadPointer (1, start)) };
        float* outputs[] { output.getWritePointer (0, start), output.getWritePointer (1, start) };

        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = outputBus.numChannels = 2;
        inputBus.channelBuffers32 = inputs;
        outputBus.channelBuffers32 = outputs;

        auto context = playingAt (position, sampleRate, 120.0);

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
