#include "engine/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using ox::FastMath;

namespace
{
/** Arguments spread evenly in the exponent over [lo, hi] (both positive), plus the ends. */
std::vector<double> logSpread (double lo, double hi, int count)
{
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> exponent (std::log2 (lo), std::log2 (hi));
    std::vector<double> xs { lo, hi, 1.0, std::sqrt (2.0), std::nextafter (std::sqrt (2.0), 3.0) };
    for (int i = 0; i < count; ++i)
        xs.push_back (std::exp2 (exponent (rng)));
    return xs;
}

std::vector<double> linearSpread (double lo, double hi, int count)
{
    std::mt19937_64 rng (11);
    std::uniform_real_distribution<double> dist (lo, hi);
    std::vector<double> xs { lo, hi, 0.0 };
    for (int i = 0; i < count; ++i)
        xs.push_back (dist (rng));
    return xs;
}
} // namespace

// The compressor's detector reads peaks from 1e-12 and mean squares from 1e-24 up; a station can
// see levels far above full scale. The error is measured in dB against the library.
TEST (FastMath, DecibelsOfLevelsMatchTheLibraryLogarithm)
{
    struct Case
    {
        double (*fast) (double);
        double scale; // 20 for amplitudes, 10 for powers
        double lo, hi;
    };
    const Case cases[] = {
        { FastMath::gainToDb, 20.0, 1e-12, 1e12 },
        { FastMath::powerToDb, 10.0, 1e-24, 1e24 },
        { FastMath::gainToDb, 20.0, 0.5, 2.0 }, // densely around 0 dB, where the mantissa split sits
    };

    for (const auto& c : cases)
    {
        double worst = 0.0;
        for (double x : logSpread (c.lo, c.hi, 200000))
            worst = std::max (worst, std::abs (c.fast (x) - c.scale * std::log10 (x)));
        EXPECT_LT (worst, 1e-12) << c.lo << " .. " << c.hi;
    }
}

// Gains from a few hundred dB of reduction up to a few hundred dB of boost, relative error.
TEST (FastMath, GainsOfDecibelsMatchTheLibraryPower)
{
    double worst = 0.0;
    for (double db : linearSpread (-800.0, 800.0, 200000))
    {
        const double exact = std::pow (10.0, db / 20.0);
        worst = std::max (worst, std::abs (FastMath::dbToGain (db) / exact - 1.0));
    }
    EXPECT_LT (worst, 1e-13);

    // No reduction is exactly unity gain, and whole powers of two are exact.
    EXPECT_EQ (FastMath::dbToGain (0.0), 1.0);
    EXPECT_EQ (FastMath::dbToGain (-0.0), 1.0);
    for (int n = -1000; n <= 1000; n += 37)
        EXPECT_EQ (FastMath::exp2 ((double) n), std::ldexp (1.0, n)) << n;

    // Beyond the held range the result stays a finite, positive number.
    EXPECT_EQ (FastMath::exp2 (-5000.0), std::ldexp (1.0, -1020));
    EXPECT_EQ (FastMath::exp2 (5000.0), std::ldexp (1.0, 1020));
}

TEST (FastMath, Log2AndExp2AreInverse)
{
    for (double x : logSpread (1e-300, 1e300, 20000))
        EXPECT_NEAR (FastMath::exp2 (FastMath::log2 (x)) / x, 1.0, 1e-12) << x;
}

// tanh is held to a small relative error also near 0, where a formula on exp would cancel.
TEST (FastMath, TanhMatchesTheLibraryOverTheWholeLine)
{
    double worstAbs = 0.0, worstRel = 0.0;
    auto xs = linearSpread (-60.0, 60.0, 200000);
    for (double x : logSpread (1e-300, 1.0, 50000))
    {
        xs.push_back (x);
        xs.push_back (-x);
    }

    for (double x : xs)
    {
        const double exact = std::tanh (x), fast = FastMath::tanh (x);
        worstAbs = std::max (worstAbs, std::abs (fast - exact));
        if (exact != 0.0)
            worstRel = std::max (worstRel, std::abs (fast / exact - 1.0));
        ASSERT_LE (std::abs (fast), 1.0) << x;
        ASSERT_EQ (std::signbit (fast), std::signbit (x)) << x;
    }
    EXPECT_LT (worstAbs, 1e-15);
    EXPECT_LT (worstRel, 1e-14);

    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (FastMath::tanh (0.0), 0.0);
    EXPECT_EQ (FastMath::tanh (inf), 1.0);
    EXPECT_EQ (FastMath::tanh (-inf), -1.0);
    EXPECT_TRUE (std::isnan (FastMath::tanh (std::numeric_limits<double>::quiet_NaN())));
}

// The single-precision versions feed the compressor's detected levels and its gains. Their error
// is measured in dB over every level the detector can meet (peaks from 1e-12, mean squares from
// 1e-24, up to the largest doubles), densely around 0 dB and the mantissa split at sqrt 2.
TEST (FastMath, SinglePrecisionDecibelsStayWithinAMillionthOfADecibel)
{
    struct Case
    {
        double (*fast) (double);
        double scale; // 20 for amplitudes, 10 for powers
        double lo, hi;
    };
    const Case cases[] = {
        { FastMath::gainToDbSingle, 20.0, 1e-12, 1e12 },
        { FastMath::powerToDbSingle, 10.0, 1e-24, 1e24 },
        { FastMath::gainToDbSingle, 20.0, 0.5, 2.0 },
        { FastMath::powerToDbSingle, 10.0, 1e-300, 1e300 },
    };

    for (const auto& c : cases)
    {
        double worst = 0.0;
        for (double x : logSpread (c.lo, c.hi, 400000))
            worst = std::max (worst, std::abs (c.fast (x) - c.scale * std::log10 (x)));
        EXPECT_LT (worst, 1e-6) << c.lo << " .. " << c.hi;
    }

    // Whole powers of two come out exact: full scale reads exactly 0 dB.
    EXPECT_EQ (FastMath::gainToDbSingle (1.0), 0.0);
    for (int n = -1000; n <= 1000; n += 37)
        EXPECT_EQ (FastMath::log2Single (std::ldexp (1.0, n)), (double) n) << n;
}

// The float version reads peaks and mean squares already rounded to floats, over the range the
// detector holds them to (1e-24 up to 1e30), against the library's logarithm of the same float.
TEST (FastMath, LogarithmOfAFloatStaysWithinAMillionthOfADecibel)
{
    double worst = 0.0;
    for (double x : logSpread (1e-24, 1e30, 400000))
    {
        const float f = (float) x;
        worst = std::max (worst, std::abs (FastMath::log2Float (f) - std::log2 ((double) f)) * FastMath::twentyLog10Of2);
    }
    EXPECT_LT (worst, 1e-6);

    for (int n = -79; n <= 99; ++n)
        EXPECT_EQ (FastMath::log2Float (std::ldexp (1.0f, n)), (double) n) << n;
}

// The saturation's tanh in single precision, against the library's tanh of the same float: over
// the whole line, densely where the curve bends, and down to the smallest normal floats.
TEST (FastMath, SinglePrecisionTanhStaysWithinAFewUnitsOfTheLastPlace)
{
    double worst = 0.0;
    const auto check = [&] (float x)
    {
        const double exact = std::tanh ((double) x);
        worst = std::max (worst, std::abs ((double) FastMath::tanhSingle (x) - exact) / std::abs (exact));
    };
    for (double x : logSpread (1e-37, 20.0, 400000))
    {
        check ((float) x);
        check ((float) -x);
    }
    for (float x = 0.0005f; x < 12.0f; x += 0.001f)
        check (x);
    EXPECT_LT (worst, 2.5e-7);

    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (FastMath::tanhSingle (0.0f), 0.0f);
    EXPECT_EQ (FastMath::tanhSingle (30.0f), 1.0f);
    EXPECT_EQ (FastMath::tanhSingle (-inf), -1.0f);
    EXPECT_TRUE (std::isnan (FastMath::tanhSingle (std::numeric_limits<float>::quiet_NaN())));
}

// Gains for -200 dB of reduction up to +40 dB of boost, and on to the ends of the float range.
TEST (FastMath, SinglePrecisionGainsMatchTheLibraryPower)
{
    for (auto [lo, hi] : { std::pair { -200.0, 40.0 }, std::pair { -750.0, 750.0 } })
    {
        double worst = 0.0;
        for (double db : linearSpread (lo, hi, 400000))
        {
            const double exact = std::pow (10.0, db / 20.0);
            worst = std::max (worst, std::abs ((double) FastMath::dbToGainSingle (db) / exact - 1.0));
        }
        EXPECT_LT (worst, 2e-7) << lo << " .. " << hi;
    }

    // No reduction is exactly unity gain, and whole powers of two are exact.
    EXPECT_EQ (FastMath::dbToGainSingle (0.0), 1.0f);
    EXPECT_EQ (FastMath::dbToGainSingle (-0.0), 1.0f);
    for (int n = -126; n <= 127; ++n)
        EXPECT_EQ (FastMath::exp2Single ((double) n), std::ldexp (1.0f, n)) << n;

    // Beyond the float range the gain stays a finite, positive, normal number.
    EXPECT_EQ (FastMath::dbToGainSingle (-5000.0), std::ldexp (1.0f, -126));
    EXPECT_EQ (FastMath::dbToGainSingle (5000.0), std::ldexp (1.0f, 127));
}
