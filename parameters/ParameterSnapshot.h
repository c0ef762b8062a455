#pragma once

#include "Parameters.h"

#include <algorithm>
#include <array>
#include <cmath>

/** Every parameter's plain value, read once at the start of a block. */
struct ParameterSnapshot
{
    std::array<float, Parameters::count> values {};

    /** Every parameter at its default. */
    static ParameterSnapshot defaults() noexcept
    {
        ParameterSnapshot snapshot;
        for (size_t index = 0; index < Parameters::count; ++index)
            snapshot.values[index] = Parameters::all[index].defaultValue;
        return snapshot;
    }

    /** Sets a plain value, kept inside the parameter's range; a NaN (which a host can send)
        reads as the default. */
    void set (Parameters::Index parameter, float plain) noexcept
    {
        const auto& description = Parameters::all[parameter];
        values[parameter] = std::isnan (plain) ? description.defaultValue
                                               : std::min (description.end, std::max (description.start, plain));
    }

    float operator[] (Parameters::Index parameter) const noexcept { return values[parameter]; }

    /** A choice's index (the plain value truncated). */
    int choice (Parameters::Index parameter) const noexcept { return (int) values[parameter]; }

    /** A choice as the enum its stage names the choices by, in the same order. */
    template <typename Choices>
    Choices choice (Parameters::Index parameter) const noexcept
    {
        return static_cast<Choices> (choice (parameter));
    }

    /** A switch counts as on above one half. */
    bool isOn (Parameters::Index parameter) const noexcept { return values[parameter] > 0.5f; }
};
