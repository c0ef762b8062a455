#include "BinaryData.h"
#include "plugin/ResourceProvider.h"
#include "support/PresetFolders.h"

#include <gtest/gtest.h>

namespace
{
juce::File sourceFile (const juce::String& relativePath)
{
    return juce::File (TOVREL_SOURCE_DIR).getChildFile (relativePath);
}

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
        test::StandardErrorCapture log;
        const auto resource = getWebResource (c.path);
        EXPECT_EQ (log.text(), "") << c.path;

        ASSERT_TRUE (resource.has_value()) << c.path;
        EXPECT_EQ (resource->mimeType, c.mimeType) << c.path;

        juce::MemoryBlock expected;
        ASSERT_TRUE (c.source.loadFileAsData (expected)) << c.source.getFullPathName();
        ASSERT_EQ (resource->data.size(), expected.getSize()) << c.path;
        EXPECT_EQ (std::memcmp (resource->data.data(), expected.getData(), expected.getSize()), 0) << c.path;
    }

    // Every request gets its own copy.
    auto first = getWebResource ("/");
    first->data[0] = std::byte { 0 };
    EXPECT_NE (getWebResource ("/")->data[0], std::byte { 0 });
}

TEST (ResourceProvider, AnswersNothingButALogLineForAnyOtherPath)
{
    for (const auto* path : { "/Index.html", "/index.html?v=2", "/index.html#top", "index.html", "", "/favicon.ico",
                              "/assets/", "/js/juce/../../index.html", "/assets/slug.png/" })
    {
        test::StandardErrorCapture log;
        EXPECT_FALSE (getWebResource (path).has_value()) << path;
        EXPECT_EQ (log.text(), std::string ("Resource not found: ") + path + "\n");
    }
}

TEST (ResourceProvider, BinaryDataLooksUpResourcesByName)
{
    const std::vector<std::pair<const char*, const char*>> names {
        { "index_html", "index.html" }, { "index_js", "index.js" }, { "check_native_interop_js", "check_native_interop.js" },
        { "presetmanager_js", "preset-manager.js" }, { "paper1_jpg", "paper1.jpg" }, { "slug_png", "slug.png" },
    };

    ASSERT_EQ (BinaryData::namedResourceListSize, (int) names.size());
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], names[i].first);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (names[i].first), names[i].second);

        int size = -1;
        EXPECT_NE (BinaryData::getNamedResource (names[i].first, size), nullptr);
        EXPECT_GT (size, 0);
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("slug_png", size), BinaryData::slug_png);
    EXPECT_EQ (size, BinaryData::slug_pngSize);
    EXPECT_EQ (size, (int) sourceFile ("web/assets/slug.png").getSize());

    EXPECT_EQ (BinaryData::getNamedResource ("slug.png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("slug.png"), nullptr);
}
