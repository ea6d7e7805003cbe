#pragma once

#include <algorithm>
#include <cmath>

namespace ox
{

/** The downward static curve: gain reduction against detected level (see staticCurveDb). */
struct StaticCurve
{
    double thresholdDb = -20.0;
    double ratio = 4.0; // at least 1
    double kneeDb = 6.0; // full knee width, at least 0
};

/** Static gain reduction in dB (0 or more for a ratio of at least 1) of a detected level in dB:
    zero below the knee, quadratic inside it, (1 - 1/ratio) of the overshoot above it.

    The one curve of the downward compressors: their feed-forward models run it on every
    sample. Written with selects instead of branches, so that a loop over a whole chunk of
    levels vectorises; called with a curve held in a local, the loop-invariant parts leave the
    loop. */
inline double staticCurveDb (const StaticCurve& curve, double levelDb) noexcept
{
    const double knee = std::max (curve.kneeDb, 1e-6);
    const double slope = 1.0 - 1.0 / curve.ratio;
    const double d = levelDb - curve.thresholdDb;
    const double inKnee = slope * (d + 0.5 * knee) * (d + 0.5 * knee) / (2.0 * knee);
    return 2.0 * d < -knee ? 0.0 : (2.0 * std::abs (d) <= knee ? inKnee : slope * d);
}

} // namespace ox
