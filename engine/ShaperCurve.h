#pragma once

namespace ox
{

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
