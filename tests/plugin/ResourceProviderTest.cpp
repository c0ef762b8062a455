/*
 * Checks the lookup from a request path to the bytes and MIME type of a web file compiled into the
 * plugin. The expected contents are read from the source trees while the tests run, so what was
 * built in is compared with what is on disk. A known path must return the file, and any other must
 * return nothing and leave one log line. The last test checks the path table itself against the
 * resource list, entry by entry.
 */
#include "BinaryData.h"
#include "WebResourcePaths.h"
#include "plugin/ResourceProvider.h"
#include "support/PresetFolders.h"

#include <gtest/gtest.h>

namespace
{
juce::File sourceFile (const juce::String& relativePath)
{
    return juce::File (TOVREL_SOURCE_DIR).getChildFile (relativePath);
}

// This one script is read from JUCE's own source tree, not from web/.
juce::File juceFrontEndScript()
{
    return juce::File (TOVREL_JUCE_DIR).getChildFile ("modules/juce_gui_extra/native/javascript/index.js");
}
} // namespace

TEST (ResourceProvider, ServesEachEmbeddedFileAtItsPath)
{
    struct Case { const char* path; juce::File source; const char* mimeType; };
    const Case cases[] {
        { "/",                                sourceFile ("web/index.html"),                         "text/html" },
        { "/index.html",                      sourceFile ("web/index.html"),                         "text/html" },
        { "/js/juce/index.js",                juceFrontEndScript(),                                  "text/javascript" },
        { "/js/juce/check_native_interop.js", sourceFile ("web/js/juce/check_native_interop.js"),    "text/javascript" },
        { "/modules/preset-manager.js",       sourceFile ("web/modules/preset-manager.js"),          "text/javascript" },
        { "/assets/paper1.jpg",               sourceFile ("web/assets/paper1.jpg"),                  "image/jpeg" },
        { "/assets/slug.png",                 sourceFile ("web/assets/slug.png"),                    "image/png" },
    };

    for (const auto& c : cases)
    {
        // A new capture per path, started before the lookup, so text logged for one path cannot be
        // blamed on the next.
        test::StandardErrorCapture log;
        const auto resource = getWebResource (c.path);
        EXPECT_EQ (log.text(), "") << c.path;

        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.mimeType) << c.path;

        juce::MemoryBlock expected;
        ASSERT_TRUE (c.source.loadFileAsData (expected)) << c.source.getFullPathName();
        // The sizes must agree first, because memcmp reads expected.getSize() bytes from both
        // sides.
        ASSERT_EQ (resource->data.size(), expected.getSize()) << c.path;
        EXPECT_EQ (std::memcmp (resource->data.data(), expected.getData(), expected.getSize()), 0) << c.path;
    }

    // Every request gets its own copy.
    auto first = getWebResource ("/");
    first->data[0] = std::byte { 0 };
    EXPECT_NE (getWebResource ("/")->data[0], std::byte { 0 });
}

TEST (ResourceProvider, ServesEveryFileOfThePageFolder)
{
    const auto web = sourceFile ("web");

    for (const auto& file : web.findChildFiles (juce::File::findFiles, true))
    {
        // Request paths use forward slashes, while getRelativePathFrom uses the platform's
        // separator.
        const auto path = "/" + file.getRelativePathFrom (web).replaceCharacter ('\\', '/');
        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected)) << path;

        const auto resource = getWebResource (path);
        ASSERT_TRUE (resource.has_value()) << path << " is in web/ but not served: list it in cmake/WebFiles.cmake";
        EXPECT_EQ (resource->data.size(), expected.getSize()) << path;
    }
}

TEST (ResourceProvider, AnswersNothingButALogLineForAnyOtherPath)
{
    // Matching is exact: a different case, a query, a fragment, a missing or extra slash, or dot
    // segments that would lead to a real file all miss.
    for (const auto* path : { "/Index.html", "/index.html?v=2", "/index.html#top", "index.html", "", "/favicon.ico",
                              "/assets/", "/js/juce/../../index.html", "/assets/slug.png/" })
    {
        test::StandardErrorCapture log;
        EXPECT_FALSE (getWebResource (path).has_value()) << path;
        EXPECT_EQ (log.text(), std::string ("Resource not found: ") + path + "\n");
    }
}

TEST (ResourceProvider, EachPathServesTheFileOfThatName)
{
    // The path table is generated apart from the compiled-in resources: both must keep the
    // order of the one list of web files.
    for (int index = 0; index < BinaryData::namedResourceListSize; ++index)
    {
        // Takes what follows the last slash, so "/assets/slug.png" becomes "slug.png", and
        // compares it with the name of the resource at the same index.
        const juce::String path (webResourcePaths[index]);
        EXPECT_EQ (juce::String (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[index])),
                   path.fromLastOccurrenceOf ("/", false, false))
            << path;
    }
}
