#pragma once

#include <algorithm>
#include <cmath>

namespace ox
{

/** The curves and antiderivatives of the anti-aliased models that need no library call
    ("Glass", "Iron", "Hard"), inline so that a loop over a block vectorises them. ShaperCurve
    answers from the same functions, so both give the same bits. */
namespace shaperCurves
{
    [[gnu::always_inline]] inline double glass (double x) noexcept
    {
        // Cubic soft clip, flat beyond |x| = 1.
        return x <= -1.0 ? -2.0 / 3.0 : (x >= 1.0 ? 2.0 / 3.0 : x - x * x * x / 3.0);
    }

    [[gnu::always_inline]] inline double glassAntiderivative (double x) noexcept
    {
        return x <= -1.0 ? -(2.0 / 3.0) * x - 0.25 : (x >= 1.0 ? (2.0 / 3.0) * x - 0.25 : x * x / 2.0 - x * x * x * x / 12.0);
    }

    [[gnu::always_inline]] inline double iron (double x) noexcept { return x / std::sqrt (x * x + 1.0); }

    [[gnu::always_inline]] inline double ironAntiderivative (double x) noexcept { return std::sqrt (x * x + 1.0) - 1.0; }

    [[gnu::always_inline]] inline double hard (double x) noexcept { return std::clamp (x, -1.0, 1.0); }

    [[gnu::always_inline]] inline double hardAntiderivative (double x) noexcept
    {
        return std::abs (x) <= 1.0 ? x * x / 2.0 : std::abs (x) - 0.5;
    }
} // namespace shaperCurves

/** The saturation's nine static transfer curves and their antiderivatives, by model index:
    0 "Silk", 1 "Glass", 2 "Iron", 3 "Valve", 4 "Pentode", 5 "Fold", 6 "Diode", 7 "Kernel",
    8 "Hard". Stateless; an index outside 0..8 is held to the nearest end. */
struct ShaperCurve
{
    /** The curve f(x) of a model. */
    static double apply (int model, double x) noexcept;

    /** The antiderivative F(x) of a model's curve, zero at x = 0, used for first-order
        antiderivative anti-aliasing. Exact for the anti-aliased models (1, 2, 6, 8); the others
        answer ln cosh x. */
    static double antiderivative (int model, double x) noexcept;

    /** True for the models whose curve is evaluated with antiderivative anti-aliasing. */
    static bool isAntiAliased (int model) noexcept;

    static constexpr int numModels = 9;
};

/** ln cosh x, finite for every finite x (no overflow of cosh for large arguments). */
double logCosh (double x) noexcept;

} // namespace ox
