#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8, AcceptsWellFormedTextOnly)
{
    struct Case { std::string bytes; bool wellFormed; };
    const Case cases[] {
        { "plain ASCII", true },
        { "\xc3\xa9t\xc3\xa9 \xe2\x80\x93 \xe6\x97\xa5 \xf0\x9f\x8e\x9b", true },   // two, three and four bytes
        { std::string ("text\0\xff after the end", 20), true },                 // JUCE strings end at a zero byte
        { "\xde\xde", false },                                                  // lead without continuation
        { "\xe2\x80", false },                                                  // cut short at the end
        { "\x80 stray continuation", false },
        { "\xc0\xaf", false },                                                  // overlong '/'
        { "\xe0\x80\xaf", false },                                              // overlong, three bytes
        { "\xed\xa0\x80", false },                                              // a surrogate
        { "\xf4\x90\x80\x80", false },                                          // above U+10FFFF
        { "\xf8\x88\x80\x80\x80", false },                                      // five-byte form
        { "\xff", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes.data(), c.bytes.size()), c.wellFormed) << c.bytes;
}
