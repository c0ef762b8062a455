/*
 * Looks a requested URL path up in webResourcePaths and answers with the compiled-in bytes at the
 * same index, plus a MIME type chosen from the path's ending.
 */
#include "ResourceProvider.h"

#include "BinaryData.h"
#include "WebResourcePaths.h"

#include <iostream>
#include <iterator>

// getWebResource walks both lists with one index, so equal lengths keep it in bounds; the check
// compares counts, not order.
static_assert (std::size (webResourcePaths) == BinaryData::namedResourceListSize,
               "every compiled-in web file needs its URL path, from the one list of web files");

namespace
{
const char* mimeTypeOf (const juce::String& path)
{
    static constexpr std::pair<const char*, const char*> types[] {
        { ".html", "text/html" }, { ".js", "text/javascript" }, { ".css", "text/css" }, { ".json", "application/json" },
        { ".jpg", "image/jpeg" }, { ".png", "image/png" },      { ".svg", "image/svg+xml" }, { ".woff2", "font/woff2" },
    };

    // "/data.json" does not end with ".js", so the order of the pairs does not matter.
    for (const auto& [extension, type] : types)
        if (path.endsWith (extension))
            return type;

    return "application/octet-stream";
}
} // namespace

std::optional<juce::WebBrowserComponent::Resource> getWebResource (const juce::String& path)
{
    const auto wanted = path == "/" ? juce::String ("/index.html") : path;

    for (int index = 0; index < BinaryData::namedResourceListSize; ++index)
    {
        if (wanted == webResourcePaths[index])
        {
            int size = 0;
            const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::getNamedResource (BinaryData::namedResourceList[index], size));
            // The type comes from wanted, so a request for "/" gets text/html.
            return juce::WebBrowserComponent::Resource { std::vector<std::byte> (bytes, bytes + size), mimeTypeOf (wanted) };
        }
    }

    std::cerr << "Resource not found: " << path << std::endl;
    return std::nullopt;
}
