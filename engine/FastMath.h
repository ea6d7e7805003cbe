#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ox
{

/** Inline double-precision log2, exp2, decibel conversions and tanh for the per-sample paths.

    They use only arithmetic, comparisons and bit operations, so a loop over a block that calls
    them vectorises, where a call into the maths library would not. Each stays within a few units
    in the last place of the library function over the range the engine uses it on (the tests
    measure it): far below anything that reaches a float sample.

    The single-precision log2 and exp2 serve where the result is only a level in dB or a gain:
    they are accurate to about a millionth of a dB, and run twice as many lanes per vector. They
    are forced inline: a call left in a loop would keep the loop from vectorising, and would run
    the plain build's code inside an AVX2 one.
*/
struct FastMath
{
    /** log2 x for a positive, normal, finite x (the callers hold their arguments at 1e-24 or
        more). Relative error about 1e-15. */
    static double log2 (double x) noexcept
    {
        const std::uint64_t bits = toBits (x);

        // The exponent field read as a double through the 2^52 mantissa trick, and the
        // mantissa as a value in [1, 2), moved to [sqrt 0.5, sqrt 2] so the series stays short.
        double e = fromBits (0x4330000000000000ull | (bits >> 52)) - (4503599627370496.0 + 1023.0);
        double m = fromBits ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
        // Above sqrt 2 the mantissa is halved (one off its exponent field) and the exponent
        // counts one more; done on the bits, so loops that call this stay free of branches.
        const double high = m > 1.4142135623730951 ? 1.0 : 0.0;
        m = fromBits (toBits (m) - (toBits (high) & 0x0010000000000000ull));
        e += high;

        // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series to s^17
        // leaves a remainder below 1e-15 of the result.
        const double s = (m - 1.0) / (m + 1.0);
        const double z = s * s;
        double p = 2.0 / (17.0 * ln2);
        p = p * z + 2.0 / (15.0 * ln2);
        p = p * z + 2.0 / (13.0 * ln2);
        p = p * z + 2.0 / (11.0 * ln2);
        p = p * z + 2.0 / (9.0 * ln2);
        p = p * z + 2.0 / (7.0 * ln2);
        p = p * z + 2.0 / (5.0 * ln2);
        p = p * z + 2.0 / (3.0 * ln2);
        p = p * z + 2.0 / ln2;
        return e + s * p;
    }

    /** 2^x; x is held to +-1020 so the result is always a normal number. Relative error
        about 1e-15. */
    static double exp2 (double x) noexcept
    {
        x = std::min (std::max (x, -1020.0), 1020.0);

        // n = round (x) in the low bits of t; f = x - n in [-0.5, 0.5].
        const double t = x + roundingShifter;
        const double n = t - roundingShifter;
        const double y = (x - n) * ln2;

        // e^y, |y| <= 0.347, by its Taylor series to y^13 (remainder below 2e-16).
        const double p = expm1Series (y) + 1.0;

        // Multiplying by 2^n is adding n to the exponent field.
        return fromBits (toBits (p) + (toBits (t) << 52));
    }

    /** 20 log10 x for a positive, normal, finite x. */
    static double gainToDb (double x) noexcept { return log2 (x) * twentyLog10Of2; }

    /** 10 log10 x (a power ratio in dB) for a positive, normal, finite x. */
    static double powerToDb (double x) noexcept { return log2 (x) * tenLog10Of2; }

    /** 10^(db / 20). */
    static double dbToGain (double db) noexcept { return exp2 (db * log2Of10Over20); }

    /** log2 x for a positive, normal, finite double, with the work on the mantissa done in
        single precision: four or eight lanes per vector and no division. The exponent is read
        exactly from the double, so the absolute error stays below 1e-7 (about 1e-6 dB) over the
        whole double range, for peaks as for powers. */
    [[gnu::always_inline]] static double log2Single (double x) noexcept
    {
        // The mantissa rounded to a float's 23 bits (a carry out of it lands in the exponent),
        // and the double's exponent field beside it.
        const std::uint64_t rounded = toBits (x) + 0x10000000ull;
        const std::uint32_t mantissa = (std::uint32_t) (rounded >> 29) & 0x007fffffu;
        const auto exponent = (std::int32_t) (rounded >> 52);

        // The mantissa is taken to [sqrt 0.5, sqrt 2), where the series below is short: from
        // sqrt 2 up it is halved and the exponent counts one more. Done on the integers, so
        // only one series runs whichever side a lane is on. below is -1 under sqrt 2, else 0.
        const std::int32_t below = (std::int32_t) (mantissa - 0x003504f3u) >> 31;
        const float e = (float) (exponent - 1022 + below);
        const float m = fromBitsSingle ((mantissa | 0x3f000000u) - ((std::uint32_t) below << 23));

        return (double) e + (double) lnOfMantissa (m) * log2e;
    }

    /** log2 x of a positive, normal, finite float: log2Single for a level already rounded to a
        float (log2Single rounds a tie of the mantissa up, a conversion to float to even; else
        the two agree to the bit). All the work but the last sum is on floats, eight lanes to a
        vector where log2Single's integer part runs on four. */
    [[gnu::always_inline]] static double log2Float (float x) noexcept
    {
        const std::uint32_t bits = toBitsSingle (x);
        const std::uint32_t mantissa = bits & 0x007fffffu;
        const std::int32_t below = (std::int32_t) (mantissa - 0x003504f3u) >> 31;
        const float e = (float) ((std::int32_t) (bits >> 23) - 126 + below);
        const float m = fromBitsSingle ((mantissa | 0x3f000000u) - ((std::uint32_t) below << 23));
        return (double) e + (double) lnOfMantissa (m) * log2e;
    }

    /** 2^x in single precision for a gain: x is held to [-126, 127] so the result is always a
        normal float. Relative error below 2e-7; 2^0 is exactly 1 and whole powers of two are
        exact. */
    [[gnu::always_inline]] static float exp2Single (double x) noexcept
    {
        x = std::min (std::max (x, -126.0), 127.0);

        // n = round (x) in the low bits of t; the remainder x - n in [-0.5, 0.5] is exact in
        // double and only then rounded to a float.
        const double t = x + roundingShifter;
        const double n = t - roundingShifter;
        const float f = (float) (x - n);

        float p = 1.535336188319500e-4f;
        p = p * f + 1.339887440266574e-3f;
        p = p * f + 9.618437357674640e-3f;
        p = p * f + 5.550332471162809e-2f;
        p = p * f + 2.402264791363012e-1f;
        p = p * f + 6.931472028550421e-1f;
        p = p * f + 1.0f;

        // n is whole and in range: converted straight to a 32-bit integer, the vector stays in
        // 32-bit lanes, where the low bits of t would take a shuffle out of 64-bit ones.
        return fromBitsSingle (toBitsSingle (p) + ((std::uint32_t) (std::int32_t) n << 23));
    }

    /** 20 log10 x in single-precision work (see log2Single). */
    [[gnu::always_inline]] static double gainToDbSingle (double x) noexcept { return log2Single (x) * twentyLog10Of2; }

    /** 10 log10 x of a power in single-precision work (see log2Single). */
    [[gnu::always_inline]] static double powerToDbSingle (double x) noexcept { return log2Single (x) * tenLog10Of2; }

    /** 10^(db / 20) as a float gain, for -760 dB up to +760 dB (see exp2Single). */
    [[gnu::always_inline]] static float dbToGainSingle (double db) noexcept { return exp2Single (db * log2Of10Over20); }

    /** tanh x with a small relative error over the whole line, also close to 0 (it works from
        expm1, not from exp); a NaN stays a NaN. */
    static double tanh (double x) noexcept
    {
        const double a = std::abs (x);
        const double held = std::min (a, 40.0); // tanh 40 is 1 in double precision

        // expm1 (-2a) = 2^n (1 + q) - 1 with q = expm1 of the remainder, |remainder| <= 0.347.
        const double u = held * (-2.0 * log2e);
        const double t = u + roundingShifter;
        const double n = t - roundingShifter;
        const double y = (u - n) * ln2;

        const double q = expm1Series (y);

        const double scale = fromBits (toBits (1.0) + (toBits (t) << 52));
        const double em1 = scale * q + (scale - 1.0); // exact sum of two terms of one sign
        const double r = -em1 / (2.0 + em1);
        return std::copysign (a == a ? r : a, x);
    }

    /** tanh x in single precision, for a curve whose result is a float sample: the same steps
        as tanh with floats, eight lanes to a vector, the series to y^7. Relative error below
        2.5e-7 over the whole line (a few units in a float's last place), small values included;
        a NaN stays a NaN. */
    [[gnu::always_inline]] static float tanhSingle (float x) noexcept
    {
        const float a = std::abs (x);
        const float held = std::min (a, 9.5f); // tanh 9.5 is 1 in single precision

        // n = round (-2a / ln 2) in the low bits of t (1.5 * 2^23 pushes the fraction out);
        // y = -2a - n ln 2 in two steps, the first exact (ln 2 to 9 bits times n of 5).
        const float t = held * (float) (-2.0 * log2e) + 12582912.0f;
        const float n = t - 12582912.0f;
        const float y = (-2.0f * held - n * 0.693359375f) + n * 2.12194440e-4f;

        float q = 1.0f / 5040.0f;
        q = q * y + 1.0f / 720.0f;
        q = q * y + 1.0f / 120.0f;
        q = q * y + 1.0f / 24.0f;
        q = q * y + 1.0f / 6.0f;
        q = q * y + 0.5f;
        q = q * y + 1.0f;
        q = q * y;

        const float scale = fromBitsSingle (toBitsSingle (1.0f) + (toBitsSingle (t) << 23));
        const float em1 = scale * q + (scale - 1.0f);
        const float r = -em1 / (2.0f + em1);
        return std::copysign (a == a ? r : a, x);
    }

    static constexpr double ln2 = 0.6931471805599453;
    static constexpr double log2e = 1.4426950408889634;
    static constexpr double twentyLog10Of2 = 6.020599913279624;
    static constexpr double tenLog10Of2 = 3.010299956639812;
    static constexpr double log2Of10Over20 = 0.16609640474436813;
    static constexpr double roundingShifter = 6755399441055744.0; // 1.5 * 2^52: x + it - it rounds x to a whole number

private:

    /** ln m for m in [sqrt 0.5, sqrt 2): with t = m - 1, ln (1 + t) = t - t^2/2 + t^3 P(t), P a
        minimax fit on that interval (the classic single-precision one); ln 1 is exactly 0. */
    [[gnu::always_inline]] static float lnOfMantissa (float m) noexcept
    {
        const float t = m - 1.0f;
        const float z = t * t;
        float p = 7.0376836292e-2f;
        p = p * t - 1.1514610310e-1f;
        p = p * t + 1.1676998740e-1f;
        p = p * t - 1.2420140846e-1f;
        p = p * t + 1.4249322787e-1f;
        p = p * t - 1.6668057665e-1f;
        p = p * t + 2.0000714765e-1f;
        p = p * t - 2.4999993993e-1f;
        p = p * t + 3.3333331174e-1f;
        return t + (p * t * z - 0.5f * z);
    }

    /** e^y - 1 for |y| <= 0.347 by its Taylor series to y^13 (remainder below 2e-16). */
    [[gnu::always_inline]] static double expm1Series (double y) noexcept
    {
        double q = 1.0 / 6227020800.0;
        q = q * y + 1.0 / 479001600.0;
        q = q * y + 1.0 / 39916800.0;
        q = q * y + 1.0 / 3628800.0;
        q = q * y + 1.0 / 362880.0;
        q = q * y + 1.0 / 40320.0;
        q = q * y + 1.0 / 5040.0;
        q = q * y + 1.0 / 720.0;
        q = q * y + 1.0 / 120.0;
        q = q * y + 1.0 / 24.0;
        q = q * y + 1.0 / 6.0;
        q = q * y + 0.5;
        q = q * y + 1.0;
        return q * y;
    }

    // The bits of a number and back (as C++20's bit_cast), inline even in the wide builds.
    template <typename To, typename From>
    [[gnu::always_inline]] static To bitCast (From from) noexcept
    {
        static_assert (sizeof (To) == sizeof (From));
        To to;
        std::memcpy (&to, &from, sizeof to);
        return to;
    }

    [[gnu::always_inline]] static std::uint64_t toBits (double x) noexcept { return bitCast<std::uint64_t> (x); }
    [[gnu::always_inline]] static double fromBits (std::uint64_t b) noexcept { return bitCast<double> (b); }
    [[gnu::always_inline]] static std::uint32_t toBitsSingle (float x) noexcept { return bitCast<std::uint32_t> (x); }
    [[gnu::always_inline]] static float fromBitsSingle (std::uint32_t b) noexcept { return bitCast<float> (b); }
};

} // namespace ox
