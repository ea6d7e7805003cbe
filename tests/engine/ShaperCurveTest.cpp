/*
 * Checks ox::ShaperCurve's nine models, indexed 0 to 8, against reference values at six points,
 * and checks that each model's curve and antiderivative are exactly zero at the origin. Indices
 * outside the list are clamped to the nearest end, for the curve and for isAntiAliased alike. For
 * the anti-aliased models 1, 2, 6 and 8, a central difference of the antiderivative must reproduce
 * the curve. ox::logCosh must match the library logarithm of cosh where that is finite, and must
 * stay finite beyond it.
 */
#include "engine/ShaperCurve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using ox::ShaperCurve;

// The points come in pairs of x and -x, so a model whose two halves differ in magnitude shows it,
// as models 3, 4 and 6 do in the table.
constexpr double xs[] = { -3.0, -1.0, -0.5, 0.5, 1.0, 3.0 };

struct CurveCase
{
    const char* name;
    int model;
    double values[6]; // f at each of xs
};

// Each row's model number equals its position in the list. The values are given to six decimals,
// matching the 1.0e-6 tolerance below.
const CurveCase curveCases[] = {
    { "Silk", 0, { -0.995055, -0.761594, -0.462117, 0.462117, 0.761594, 0.995055 } },
    { "Glass", 1, { -0.666667, -0.666667, -0.458333, 0.458333, 0.666667, 0.666667 } },
    { "Iron", 2, { -0.948683, -0.707107, -0.447214, 0.447214, 0.707107, 0.948683 } },
    { "Valve", 3, { -0.713965, -0.632394, -0.431691, 0.462117, 0.761594, 0.995055 } },
    { "Pentode", 4, { -0.624985, -0.596999, -0.460659, 0.415023, 0.576043, 0.624915 } },
    { "Fold", 5, { -0.628713, -0.984819, -0.687044, 0.687044, 0.984819, 0.628713 } },
    { "Diode", 6, { -1.354632, -0.743582, -0.429415, 0.393469, 0.632121, 0.950213 } },
    { "Kernel", 7, { -0.995055, -0.761594, -0.462117, 0.462117, 0.761594, 0.995055 } },
    { "Hard", 8, { -1.0, -1.0, -0.5, 0.5, 1.0, 1.0 } },
};
} // namespace

TEST (ShaperCurve, ValuesOfEveryModel)
{
    for (const auto& c : curveCases)
    {
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (ShaperCurve::apply (c.model, xs[i]), c.values[i], 1.0e-6) << c.name << " at " << xs[i];

        // Exact equality at 0, with no tolerance, for every model.
        EXPECT_EQ (ShaperCurve::apply (c.model, 0.0), 0.0) << c.name;
        EXPECT_EQ (ShaperCurve::antiderivative (c.model, 0.0), 0.0) << c.name;
    }
}

TEST (ShaperCurve, ModelIndexOutsideTheListActsAsTheNearestEnd)
{
    for (double x : xs)
    {
        // The index -2 must act exactly like model 0, and 12 exactly like model 8.
        EXPECT_EQ (ShaperCurve::apply (-2, x), ShaperCurve::apply (0, x));
        EXPECT_EQ (ShaperCurve::apply (12, x), ShaperCurve::apply (8, x));
    }
    EXPECT_FALSE (ShaperCurve::isAntiAliased (-2));
    EXPECT_TRUE (ShaperCurve::isAntiAliased (12));
}

TEST (ShaperCurve, AntiderivativesOfTheAntiAliasedModelsDifferentiateToTheirCurves)
{
    // On smooth stretches the central difference errs by about h squared, roughly 1.0e-10, far
    // inside the 1.0e-5 tolerance.
    const double h = 1.0e-5;
    for (int model : { 1, 2, 6, 8 })
    {
        ASSERT_TRUE (ShaperCurve::isAntiAliased (model));
        for (double x = -6.0; x <= 6.0; x += 0.0625) // hits the kinks at +-1 exactly
        {
            const double slope = (ShaperCurve::antiderivative (model, x + h) - ShaperCurve::antiderivative (model, x - h)) / (2.0 * h);
            EXPECT_NEAR (slope, ShaperCurve::apply (model, x), 1.0e-5) << "model " << model << " at " << x;
        }
    }
    for (int model : { 0, 3, 4, 5, 7 })
        EXPECT_FALSE (ShaperCurve::isAntiAliased (model));
}

TEST (ShaperCurve, LogCoshIsExactAndNeverOverflows)
{
    // For these inputs cosh is finite, so the library value serves as an exact reference to
    // 1.0e-12.
    for (double x : { -20.0, -3.0, -0.5, 0.0, 0.25, 1.0, 7.0, 20.0 })
        EXPECT_NEAR (ox::logCosh (x), std::log (std::cosh (x)), 1.0e-12) << x;

    // cosh overflows a double beyond about 710; ln cosh x is then |x| - ln 2.
    for (double x : { 800.0, -1.0e6, 1.0e300 })
    {
        EXPECT_TRUE (std::isfinite (ox::logCosh (x))) << x;
        // A relative check, because at 1.0e300 the absolute error cannot be small and |x| - ln 2
        // rounds to |x| itself.
        EXPECT_NEAR (ox::logCosh (x) / (std::abs (x) - 0.6931471805599453), 1.0, 1.0e-12) << x;
    }
}
