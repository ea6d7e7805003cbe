#pragma once

#include <algorithm>
#include <cmath>

namespace ox
{

/** Decibels for the read-outs that the editor shows to a tenth of a dB, worked out in single
    precision: a float logarithm costs a fraction of a double one, and within +-300 dB its
    result differs from the double one by less than 1e-4 dB. Ratios beyond 1e-30 .. 1e30 are
    held there (+-300 dB). */
namespace ReadoutDecibels
{
    /** 10 log10 (ratio) of a ratio of powers. */
    inline float ofPowerRatio (double ratio) noexcept
    {
        return 4.3429448190325175f * std::log ((float) std::clamp (ratio, 1.0e-30, 1.0e30));
    }

    /** 20 log10 (gain) of an amplitude ratio (a gain above 1e-15). */
    inline float ofGain (float gain) noexcept
    {
        return 8.6858896380650365f * std::log (std::clamp (gain, 1.0e-15f, 1.0e15f));
    }
} // namespace ReadoutDecibels

} // namespace ox
