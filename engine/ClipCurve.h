#pragma once

#include <algorithm>
#include <cmath>

namespace ox
{

/** The clipper's curve C(x, hardness), within +-1 for every x. The hardness (held to 0..1) moves
    the knee from a quintic that reaches 1 at x = 1.875 (hardness 0), through a cubic that reaches
    it at 1.5 (hardness 0.5), to the hard clip at 1 (hardness 1); both polynomials leave with
    slope 1 at 0 and arrive with slope 0. Defined here so that loops over a block inline and
    vectorise it. */
[[gnu::always_inline]] inline double clipCurve (double x, double hardness) noexcept
{
    const double s = x < 0.0 ? -1.0 : 1.0;
    const double a = std::abs (x);

    // 6.75 = 3 * 1.5^2; the quintic's coefficients are 2 / (3 * 1.875^2) and 1 / (5 * 1.875^4).
    // The quintic's rounded coefficients overshoot 1 by an ulp just below 1.875: both polynomials
    // are held to +-1 so that the clipper's ceiling is exact.
    const double cubic = a >= 1.5 ? s : std::clamp (x - x * x * x / 6.75, -1.0, 1.0);
    const double x2 = x * x;
    const double quintic = a >= 1.875 ? s
                                      : std::clamp (x - 0.18962962962962962 * x2 * x + 0.01618172839506173 * x2 * x2 * x, -1.0, 1.0);
    const double hardClip = std::clamp (x, -1.0, 1.0);

    const double g = std::clamp (hardness, 0.0, 1.0);
    if (g <= 0.5)
        return 2.0 * g * cubic + (1.0 - 2.0 * g) * quintic;

    const double t = (g - 0.5) * 2.0;
    return t * hardClip + (1.0 - t) * cubic;
}

} // namespace ox
