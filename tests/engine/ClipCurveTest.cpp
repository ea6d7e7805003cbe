#include "engine/ClipCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST (ClipCurve, KneeValuesFromQuinticThroughCubicToHardClip)
{
    struct Case
    {
        double x, hardness, expected;
    };
    const Case cases[] = {
        { 0.75, 0.5, 0.6875 }, // the cubic x - x^3 / 6.75
        { 1.0, 0.0, 0.826552 }, // the quintic
        { 1.0, 0.5, 0.851852 },
        { 1.5, 0.5, 1.0 }, // the cubic reaches 1 at 1.5
        { 1.875, 0.0, 1.0 }, // the quintic at 1.875
        { -1.0, 0.0, -0.826552 }, // odd symmetry
        { 0.5, 1.0, 0.5 }, // hard clip passes what is under 1
        { 1.2, 1.0, 1.0 },
        { 1.0, 0.25, 0.839202 }, // halfway between quintic and cubic
        { 1.0, 0.75, 0.925926 }, // halfway between cubic and hard clip
        { 1.0, 3.0, 1.0 }, // hardness held to 0..1
        { 1.0, -2.0, 0.826552 },
        { 40.0, 0.3, 1.0 },
        { -40.0, 0.9, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ox::clipCurve (c.x, c.hardness), c.expected, 1.0e-6) << "x " << c.x << " hardness " << c.hardness;
}

TEST (ClipCurve, StaysWithinOneAndNeverFoldsBack)
{
    for (double h = 0.0; h <= 1.0; h += 0.05)
    {
        double previous = -2.0;
        for (double x = -12.0; x <= 12.0; x += 0.001)
        {
            const double c = ox::clipCurve (x, h);
            ASSERT_LE (std::abs (c), 1.0) << "x " << x << " hardness " << h;
            ASSERT_GE (c, previous) << "x " << x << " hardness " << h;
            previous = c;
        }
    }
}

TEST (ClipCurve, SmallSignalsPassWithUnitGain)
{
    for (double h : { 0.0, 0.3, 0.5, 0.8, 1.0 })
        EXPECT_NEAR (ox::clipCurve (1.0e-4, h) / 1.0e-4, 1.0, 1.0e-7) << h;
}

TEST (ClipCurve, SingleKneeFormsAreTheBlendBitForBit)
{
    // The clipper runs these at hardness 0.5 and 1 instead of the blend, so they must give the
    // very same doubles, signed zeros included.
    std::vector<double> xs { 0.0, -0.0, 1.0e-300, -1.0e-300, 4.9e-324, 1.5, -1.5, 1.875, -1.875, 1.0, -1.0, 1.0e300, -1.0e300 };
    for (double x = -5.0; x <= 5.0; x += 0.0009765625 * 0.37)
        xs.push_back (x);
    for (double x : xs)
    {
        const double cubic = ox::clipCurveCubicOnly (x), blendHalf = ox::clipCurve (x, 0.5);
        const double hard = ox::clipCurveHardOnly (x), blendOne = ox::clipCurve (x, 1.0);
        ASSERT_EQ (std::memcmp (&cubic, &blendHalf, sizeof (double)), 0) << "x " << x << ": " << cubic << " vs " << blendHalf;
        ASSERT_EQ (std::memcmp (&hard, &blendOne, sizeof (double)), 0) << "x " << x << ": " << hard << " vs " << blendOne;
    }
}
