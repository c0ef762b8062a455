// Arbitrary text as a preset file picked by the user: load it through the preset manager, then play.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::prepareQuietScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzz::processorInItsStartingState();
    static const auto file = fuzz::scratchFolder().getChildFile ("preset.json");

    file.replaceWithData (data, size);
    const auto nameBefore = processor.presetManager.getCurrentPresetName();

    if (! processor.presetManager.loadPresetFromFile (file))
        fuzz::require (processor.presetManager.getCurrentPresetName() == nameBefore, "a failed load changed the preset name");

    fuzz::processAndCheck (processor);
    return 0;
}
