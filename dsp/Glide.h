#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <utility>

/** Where a glide starts: at its first target (a stage starts where its settings are), or
    from zero (the stage fades its effect in once, when the instance is new). */
enum class GlideStart
{
    atFirstTarget,
    fromZero
};

/** A setting that glides to each new target over a fixed time, so automating it never
    clicks. Unless it starts from zero, the first target after construction or `restart` is
    taken at once; every later one glides. */
template <typename Smoothing = juce::ValueSmoothingTypes::Linear>
class Glide : public juce::SmoothedValue<float, Smoothing>
{
public:
    explicit Glide (GlideStart start = GlideStart::atFirstTarget) noexcept : takeNextTargetAtOnce (start == GlideStart::atFirstTarget) {}

    /** The glide time; a glide under way keeps going from where it is. */
    void prepare (double sampleRate, double seconds) noexcept { this->reset (sampleRate, seconds); }

    /** The next target is taken at once, as after construction. */
    void restart() noexcept { takeNextTargetAtOnce = true; }

    /** Ends a glide at its target. */
    void settle() noexcept { this->setCurrentAndTargetValue (this->getTargetValue()); }

    /** Glides to `target`, or takes it at once if it is the first since a restart. */
    void setTarget (float newTarget) noexcept
    {
        if (std::exchange (takeNextTargetAtOnce, false))
            this->setCurrentAndTargetValue (newTarget);
        else
            this->setTargetValue (newTarget);
    }

    /** True from a restart until the next target arrives. */
    bool takesNextTargetAtOnce() const noexcept { return takeNextTargetAtOnce; }

private:
    bool takeNextTargetAtOnce;
};
