#pragma once

#include <cstddef>
#include <cstdint>

/** True when `text` (up to `numBytes`, or its first zero byte) is well-formed UTF-8: every
    sequence complete, continuation bytes where they belong, no overlong forms, no surrogates,
    nothing above U+10FFFF. JUCE's XML and JSON parsers assume as much and read past the end
    of a broken sequence, so text from outside is checked with this first. */
inline bool isWellFormedUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < numBytes;)
    {
        const unsigned char lead = bytes[i];

        if (lead == 0)
            return true;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t extra;
        std::uint32_t codePoint, smallest;

        if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                            return false;

        if (numBytes - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const unsigned char next = bytes[i + k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
