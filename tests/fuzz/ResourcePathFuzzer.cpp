// Arbitrary request paths for the editor's resource provider.

#include "FuzzSupport.h"
#include "plugin/ResourceProvider.h"

// Feeds each input to the resource lookup as UTF-8 text: finding nothing passes, while a resource
// that is found must have data and a MIME type, and its path must start with a slash.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::prepareQuietScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto path = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    if (const auto resource = getWebResource (path))
        fuzz::require (! resource->data.empty() && resource->mimeType.isNotEmpty() && path.startsWithChar ('/'),
                       "a resource was served for a path that is not one of the page's");

    return 0;
}
