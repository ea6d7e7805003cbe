#pragma once

#include <algorithm>
#include <cmath>

namespace ox
{

/** The clipper's cubic knee: x - x^3 / 6.75 up to 1.5, then +-1. */
[[gnu::always_inline]] inline double clipCubic (double x) noexcept
{
    const double s = x < 0.0 ? -1.0 : 1.0;
    // 6.75 = 3 * 1.5^2.
    return std::abs (x) >= 1.5 ? s : std::clamp (x - x * x * x / 6.75, -1.0, 1.0);
}

/** The clipper's quintic knee, which reaches 1 at 1.875. */
[[gnu::always_inline]] inline double clipQuintic (double x) noexcept
{
    const double s = x < 0.0 ? -1.0 : 1.0;
    const double x2 = x * x;
    // The coefficients are 2 / (3 * 1.875^2) and 1 / (5 * 1.875^4). Rounded, they overshoot 1
    // by an ulp just below 1.875: the polynomial is held to +-1 so that the clipper's ceiling
    // is exact.
    return std::abs (x) >= 1.875 ? s : std::clamp (x - 0.18962962962962962 * x2 * x + 0.01618172839506173 * x2 * x2 * x, -1.0, 1.0);
}

/** The clipper's curve C(x, hardness), within +-1 for every x. The hardness (held to 0..1) moves
    the knee from a quintic that reaches 1 at x = 1.875 (hardness 0), through a cubic that reaches
    it at 1.5 (hardness 0.5), to the hard clip at 1 (hardness 1); both polynomials leave with
    slope 1 at 0 and arrive with slope 0. Defined here so that loops over a block inline and
    vectorise it. */
[[gnu::always_inline]] inline double clipCurve (double x, double hardness) noexcept
{
    const double cubic = clipCubic (x);
    const double quintic = clipQuintic (x);
    const double hardClip = std::clamp (x, -1.0, 1.0);

    const double g = std::clamp (hardness, 0.0, 1.0);
    if (g <= 0.5)
        return 2.0 * g * cubic + (1.0 - 2.0 * g) * quintic;

    const double t = (g - 0.5) * 2.0;
    return t * hardClip + (1.0 - t) * cubic;
}

/** clipCurve at the two hardnesses that need one knee only, for finite x: 0.5 is the cubic
    alone (the quintic's share is an exact zero) and 1 the hard clip alone. Adding 0.0 turns a
    -0 into the +0 that the blend gives. Bit for bit the same as clipCurve (x, 0.5) and
    clipCurve (x, 1.0). */
[[gnu::always_inline]] inline double clipCurveCubicOnly (double x) noexcept { return clipCubic (x) + 0.0; }
[[gnu::always_inline]] inline double clipCurveHardOnly (double x) noexcept { return std::clamp (x, -1.0, 1.0) + 0.0; }

} // namespace ox
