// Arbitrary bytes as a saved session: restore, play, save, restore the saved block again.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::prepareQuietScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzz::processorInItsStartingState();

    processor.setStateInformation (data, (int) size);
    fuzz::processAndCheck (processor);

    // Whatever was accepted saves as a well-formed block that restores to the same state.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    fuzz::require (saved.getSize() > 9 && juce::ByteOrder::littleEndianInt (static_cast<const char*> (saved.getData()) + 4) == saved.getSize() - 9,
                   "a saved block has a wrong length field");

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    processor.getStateInformation (savedAgain);
    fuzz::require (savedAgain == saved, "restoring a saved block changed what is saved next");

    fuzz::processAndCheck (processor);
    return 0;
}
