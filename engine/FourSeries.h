#pragma once

#include "engine/FastMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

/** FastMath's single-precision logarithm and exponential over the short chunks of the
    stations' passes, four series at a time. Forced inline, so each build of a block (plain and
    AVX2, see SimdDispatch.h) gets its own copy with its own width of vector. */
namespace ox::series
{

constexpr int chunk = 64; // samples per pass of the stations that use these

// Vectors of four and eight lanes, and whole numbers to floats lane by lane in either. (GCC
// does not take the conversion built-in on a vector type that depends on a template parameter.)
using FourWords = std::uint32_t __attribute__ ((vector_size (16)));
using FourInts = std::int32_t __attribute__ ((vector_size (16)));
using FourFloats = float __attribute__ ((vector_size (16)));
using EightWords = std::uint32_t __attribute__ ((vector_size (32)));
using EightInts = std::int32_t __attribute__ ((vector_size (32)));
using EightFloats = float __attribute__ ((vector_size (32)));
[[gnu::always_inline]] inline void toFloats (const FourInts& v, FourFloats& out) noexcept { out = __builtin_convertvector(v, FourFloats); }
[[gnu::always_inline]] inline void toFloats (const EightInts& v, EightFloats& out) noexcept { out = __builtin_convertvector(v, EightFloats); }

// Four doubles: a whole vector in the AVX2 build, a pair in the plain one.
using FourDoubles = double __attribute__ ((vector_size (32)));
using FourBits = std::uint64_t __attribute__ ((vector_size (32)));

/** (float) std::min (std::max (v, low), high) of n doubles, v = |x| when `magnitude`: lane by
    lane the scalar expression to the bit, NaN included, written as whole vectors. Left to
    itself, the compiler vectorised it in single precision and narrowed every compare's mask
    through a string of shuffles. */
template <bool magnitude>
[[gnu::always_inline]] inline void heldToFloats (const double* x, float* out, int n, double low, double high) noexcept
{
    const FourDoubles lows = FourDoubles {} + low, highs = FourDoubles {} + high;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        FourDoubles v;
        std::memcpy (&v, x + i, sizeof v);
        if constexpr (magnitude)
            v = (FourDoubles) ((FourBits) v & 0x7fffffffffffffffu);
        v = v < lows ? lows : v; // std::max (v, low)
        v = highs < v ? highs : v; // std::min (v, high)
        const FourFloats f = __builtin_convertvector(v, FourFloats);
        std::memcpy (out + i, &f, sizeof f);
    }
    for (; i < n; ++i)
        out[i] = (float) std::min (std::max (magnitude ? std::abs (x[i]) : x[i], low), high);
}

/** Four polynomials by Horner's rule, p = p * x + coefficient for each coefficient in turn,
    advancing a step at a time side by side (see log2FloatParts). */
template <typename Floats>
[[gnu::always_inline]] inline void hornerSideBySide (Floats (&p)[4], const Floats (&x)[4], std::initializer_list<float> coefficients) noexcept
{
    for (const float coefficient : coefficients)
    {
        for (int j = 0; j < 4; ++j)
            p[j] = p[j] * x[j] + coefficient;
#if defined(__x86_64__) || defined(__i386__)
        // The compiler would fold each row's steps back into one chain: an empty statement
        // that takes and gives all four keeps every step of the four side by side.
        asm(""
            : "+x"(p[0]), "+x"(p[1]), "+x"(p[2]), "+x"(p[3]));
#endif
    }
}

/** FastMath::log2Float of four rows of n floats (n a multiple of width), in its two parts: the
    exponent and the natural logarithm of the mantissa, each rounded as log2Float rounds it, so
    that exponent + ln * log2e in double is log2Float's result to the bit.

    The rows' series advance a step at a time side by side. One after another, each series is a
    chain of dependent steps long enough to fill the processor's queues, which keeps the next
    row from starting: written so, four rows took nearly four times as long as one. */
template <int width>
[[gnu::always_inline]] inline void log2FloatParts (const float* const* values, float* const* exponents, float* const* logs, int n) noexcept
{
    static_assert (width == 4 || width == 8);
    using Floats = std::conditional_t<width == 8, EightFloats, FourFloats>;
    using Words = std::conditional_t<width == 8, EightWords, FourWords>;
    using Ints = std::conditional_t<width == 8, EightInts, FourInts>;

    for (int i = 0; i < n; i += width)
    {
        Floats t[4], p[4];
        for (int j = 0; j < 4; ++j)
        {
            Words bits;
            std::memcpy (&bits, values[j] + i, sizeof bits);
            const Words mantissa = bits & 0x007fffffu;
            const Ints below = (Ints) (mantissa - 0x003504f3u) >> 31;
            const Ints exponent = (Ints) (bits >> 23) - 126 + below;
            Floats e;
            toFloats (exponent, e);
            std::memcpy (exponents[j] + i, &e, sizeof e);
            t[j] = (Floats) ((mantissa | 0x3f000000u) - ((Words) below << 23)) - 1.0f;
            p[j] = Floats {} + 7.0376836292e-2f;
        }

        hornerSideBySide (p, t, { -1.1514610310e-1f, 1.1676998740e-1f, -1.2420140846e-1f, 1.4249322787e-1f, -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f });

        for (int j = 0; j < 4; ++j)
        {
            const Floats z = t[j] * t[j];
            const Floats ln = t[j] + (p[j] * t[j] * z - 0.5f * z);
            std::memcpy (logs[j] + i, &ln, sizeof ln);
        }
    }
}

/** The gain of n levels in dB (n at most chunk): FastMath::dbToGainSingle of each, to the bit.
    The double-precision steps run as one plain loop; the series then runs over four quarters of
    the chunk side by side, for the reason given at log2FloatParts. */
template <int width>
[[gnu::always_inline]] inline void gainsOfLevels (const double* db, double sign, float* gains, int n) noexcept
{
    using Floats = std::conditional_t<width == 8, EightFloats, FourFloats>;
    using Words = std::conditional_t<width == 8, EightWords, FourWords>;
    constexpr int row = chunk / 4;
    static_assert (row % width == 0);

    // 2^x with x held to [-126, 127]; n = round (x) and the remainder x - n, exact in double,
    // only then rounded to a float (FastMath::exp2Single).
    alignas (32) float remainder[chunk];
    alignas (32) std::uint32_t exponentBits[chunk];
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        // As below, four at a time.
        FourDoubles v;
        std::memcpy (&v, db + k, sizeof v);
        FourDoubles x = (sign * v) * FastMath::log2Of10Over20;
        x = x < -126.0 ? FourDoubles {} - 126.0 : x;
        x = 127.0 < x ? FourDoubles {} + 127.0 : x;
        const FourDoubles t = x + FastMath::roundingShifter;
        const FourDoubles whole = t - FastMath::roundingShifter;
        const FourFloats rest = __builtin_convertvector(x - whole, FourFloats);
        const FourWords bits = (FourWords) __builtin_convertvector(whole, FourInts) << 23;
        std::memcpy (remainder + k, &rest, sizeof rest);
        std::memcpy (exponentBits + k, &bits, sizeof bits);
    }
    for (; k < n; ++k)
    {
        const double x = std::min (std::max ((sign * db[k]) * FastMath::log2Of10Over20, -126.0), 127.0);
        const double t = x + FastMath::roundingShifter;
        const double whole = t - FastMath::roundingShifter;
        remainder[k] = (float) (x - whole);
        exponentBits[k] = (std::uint32_t) (std::int32_t) whole << 23;
    }
    for (k = n; k < chunk; ++k)
    {
        remainder[k] = 0.0f;
        exponentBits[k] = 0;
    }

    for (int i = 0; i < row; i += width)
    {
        Floats f[4], p[4];
        for (int j = 0; j < 4; ++j)
        {
            std::memcpy (&f[j], remainder + j * row + i, sizeof (Floats));
            p[j] = Floats {} + 1.535336188319500e-4f;
        }

        hornerSideBySide (p, f, { 1.339887440266574e-3f, 9.618437357674640e-3f, 5.550332471162809e-2f, 2.402264791363012e-1f, 6.931472028550421e-1f, 1.0f });

        for (int j = 0; j < 4; ++j)
        {
            Words bits;
            std::memcpy (&bits, exponentBits + j * row + i, sizeof bits);
            const Floats gain = (Floats) ((Words) p[j] + bits);
            std::memcpy (gains + j * row + i, &gain, sizeof gain);
        }
    }
}

} // namespace ox::series
