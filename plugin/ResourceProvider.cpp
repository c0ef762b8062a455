#include "ResourceProvider.h"

#include "BinaryData.h"

#include <iostream>

namespace
{
struct EmbeddedFile
{
    const char* path;
    const char* data;
    int size;
    const char* mimeType;
};

const EmbeddedFile embeddedFiles[] {
    { "/",                                 BinaryData::index_html,              BinaryData::index_htmlSize,              "text/html" },
    { "/index.html",                       BinaryData::index_html,              BinaryData::index_htmlSize,              "text/html" },
    { "/js/juce/index.js",                 BinaryData::index_js,                BinaryData::index_jsSize,                "text/javascript" },
    { "/js/juce/check_native_interop.js",  BinaryData::check_native_interop_js, BinaryData::check_native_interop_jsSize, "text/javascript" },
    { "/assets/paper1.jpg",                BinaryData::paper1_jpg,              BinaryData::paper1_jpgSize,              "image/jpeg" },
    { "/assets/slug.png",                  BinaryData::slug_png,                BinaryData::slug_pngSize,                "image/png" },
    { "/modules/preset-manager.js",        BinaryData::presetmanager_js,        BinaryData::presetmanager_jsSize,        "text/javascript" },
};
} // namespace

std::optional<juce::WebBrowserComponent::Resource> getWebResource (const juce::String& path)
{
    for (const auto& file : embeddedFiles)
    {
        if (path == file.path)
        {
            const auto* bytes = reinterpret_cast<const std::byte*> (file.data);
            return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + file.size), file.mimeType };
        }
    }

    std::cerr << "Resource not found: " << path << std::endl;
    return std::nullopt;
}
