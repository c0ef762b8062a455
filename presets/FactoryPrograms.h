#pragma once

#include "HalvornPresetManager.h"

/** The factory presets as a host's list of programs. An LV2 bundle carries its programs as
    the presets of the host's menu (the bundle's files are written from them when it is
    built), so there they are the factory presets, and choosing one loads it as the preset bar
    does. Other formats show one unnamed program, as the sessions saved with them expect:
    presets live in the preset bar. */
class FactoryPrograms
{
public:
    FactoryPrograms (HalvornPresetManager& manager, bool factoryPresetsAreHostPrograms) noexcept
        : presetManager (manager), areFactoryPresets (factoryPresetsAreHostPrograms)
    {
    }

    int count() const noexcept;

    /** The current preset's program, or 0 when it is none of them. */
    int current() const;

    /** Loads the program's preset; an index out of range does nothing. */
    void select (int index);

    juce::String nameOf (int index) const;

private:
    HalvornPresetManager& presetManager;
    const bool areFactoryPresets;
};
