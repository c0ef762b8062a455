#pragma once

// Emscripten 3.1.6 ships libc++ 13, whose <charconv> has only the integer conversions. The
// parameter texts write floats as their shortest round-tripping decimal and read numbers
// whole with std::to_chars and std::from_chars; the WebAssembly build is handed these two in
// their place (force-included, see ../CMakeLists.txt), with the same results: the shortest
// digits that read back (the nearest of them), in fixed or scientific form, whichever is
// shorter; and the from_chars grammar, read correctly rounded by the C library's strtod.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace std
{
inline to_chars_result to_chars (char* first, char* last, float value)
{
    std::string text;

    if (std::signbit (value))
        text += '-';

    const float magnitude = std::fabs (value);

    if (magnitude == 0.0f)
    {
        text += '0';
    }
    else
    {
        // The fewest significant digits that read back as the same float.
        char scientific[32];
        for (int digits = 1; digits <= 9; ++digits)
        {
            std::snprintf (scientific, sizeof (scientific), "%.*e", digits - 1, (double) magnitude);
            if (std::strtof (scientific, nullptr) == magnitude)
                break;
        }

        const char* exponentText = std::strchr (scientific, 'e');
        const int exponent = std::atoi (exponentText + 1);
        std::string significant;
        for (const char* c = scientific; c < exponentText; ++c)
            if (*c != '.')
                significant += *c;

        // %e form as to_chars writes it: d[.ddd]e±XX.
        std::string asScientific = significant.substr (0, 1);
        if (significant.size() > 1)
            asScientific += "." + significant.substr (1);
        char exponentPart[8];
        std::snprintf (exponentPart, sizeof (exponentPart), "e%c%02d", exponent < 0 ? '-' : '+', std::abs (exponent));
        asScientific += exponentPart;

        // %f form with just these digits.
        std::string asFixed;
        const int digitsBeforePoint = exponent + 1;
        if (digitsBeforePoint <= 0)
            asFixed = "0." + std::string ((size_t) -digitsBeforePoint, '0') + significant;
        else if ((size_t) digitsBeforePoint >= significant.size())
            asFixed = significant + std::string ((size_t) digitsBeforePoint - significant.size(), '0');
        else
            asFixed = significant.substr (0, (size_t) digitsBeforePoint) + "." + significant.substr ((size_t) digitsBeforePoint);

        text += asFixed.size() <= asScientific.size() ? asFixed : asScientific;
    }

    if ((size_t) (last - first) < text.size())
        return { last, errc::value_too_large };

    std::memcpy (first, text.data(), text.size());
    return { first + text.size(), errc() };
}

inline from_chars_result from_chars (const char* first, const char* last, double& value, chars_format = chars_format::general)
{
    // The longest prefix of the form -?(digits[.digits*]|.digits)([eE][+-]?digits)?
    const auto digitsFrom = [last] (const char* p) {
        while (p < last && *p >= '0' && *p <= '9')
            ++p;
        return p;
    };

    const char* p = first;
    if (p < last && *p == '-')
        ++p;

    const char* wholeEnd = digitsFrom (p);
    const char* end = wholeEnd;
    bool anyDigits = wholeEnd > p;

    if (end < last && *end == '.')
    {
        const char* fractionEnd = digitsFrom (end + 1);
        anyDigits = anyDigits || fractionEnd > end + 1;
        end = fractionEnd;
    }

    if (! anyDigits)
        return { first, errc::invalid_argument };

    if (end < last && (*end == 'e' || *end == 'E'))
    {
        const char* exponent = end + 1;
        if (exponent < last && (*exponent == '+' || *exponent == '-'))
            ++exponent;
        if (const char* exponentEnd = digitsFrom (exponent); exponentEnd > exponent)
            end = exponentEnd;
    }

    const std::string number (first, end);
    const double read = std::strtod (number.c_str(), nullptr);

    if (std::isinf (read))
        return { end, errc::result_out_of_range };

    value = read;
    return { end, errc() };
}
} // namespace std
