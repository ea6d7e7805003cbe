#include "CrestMeter.h"

#include "engine/ReadoutDecibels.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace ox
{

void CrestMeter::setSampleRate (double sampleRate) noexcept
{
    meanSquareCoeff = std::exp (-1.0 / (0.3 * sampleRate));
    dcCoeff = 1.0 - 125.66370614359172 / sampleRate;

    const auto fill = [] (double decay, double* powers, double* inversePowers)
    {
        powers[0] = inversePowers[0] = 1.0;
        for (int j = 1; j <= piece; ++j)
            powers[j] = powers[j - 1] * decay;
        for (int k = 1; k < piece; ++k)
            inversePowers[k] = inversePowers[k - 1] / decay;
    };
    fill (meanSquareCoeff, meanSquarePowers, meanSquareInversePowers);
    fill (0.99999, peakPowers, peakInversePowers);

    dcPowers[0] = dcCoeff;
    for (int j = 1; j < 8; ++j)
        dcPowers[j] = dcPowers[j - 1] * dcCoeff;
}

double CrestMeter::crestDb() const noexcept
{
    // 20 log10 (peak) - 10 log10 (mean square) as one logarithm of peak^2 / mean square.
    const double p = std::max (1.0e-12, peak);
    return (double) ReadoutDecibels::ofPowerRatio ((p * p) / std::max (1.0e-24, meanSquare));
}

namespace
{
    using Vec4 = double __attribute__ ((vector_size (32)));
    using Float4 = float __attribute__ ((vector_size (16)));
    using Bits4 = long long __attribute__ ((vector_size (32)));

    // Vectors go in and out by pointer only, so that no function of the plain build passes a
    // wide vector by value.
    // The loads are unaligned: through types of element alignment, so that each is one move.
    using UnalignedVec4 = double __attribute__ ((vector_size (32), aligned (8), may_alias));
    using UnalignedFloat4 = float __attribute__ ((vector_size (16), aligned (4), may_alias));
    [[gnu::always_inline]] inline void load (Vec4& v, const double* p) noexcept { v = *reinterpret_cast<const UnalignedVec4*> (p); }

    // One piece of at most CrestMeter::piece samples. The blocker y[k] = d[k] + c y[k - 1], with
    // d[k] = x[k] - x[k - 1], runs eight samples at a time: within each four, the sums of the
    // powers of c times the differences (no recursion), the upper four take the lower four's
    // last, and only y at the end of each eight carries on, one multiply and one add per eight.
    // The levels need no recursion either: sample k of m counts with decay^(m - 1 - k).
    [[gnu::always_inline]] inline void pushPiece (CrestMeter& meter, const float* x, int m) noexcept
    {
        constexpr int lead = 4; // zeros before the differences, for the shifted loads of the first group
        alignas (32) double d[CrestMeter::piece + lead];
        d[0] = d[1] = d[2] = d[3] = 0.0;
        d[lead] = (double) x[0] - meter.dcLastInput;
        for (int k = 1; k < m; ++k)
            d[lead + k] = (double) x[k] - (double) x[k - 1];

        const double* c = meter.dcPowers; // c^1 .. c^8
        const Vec4 shift1 = { 0.0, c[0], c[0], c[0] };
        const Vec4 shift2 = { 0.0, 0.0, c[1], c[1] };
        const Vec4 shift3 = { 0.0, 0.0, 0.0, c[2] };
        const Vec4 lowPowers = { c[0], c[1], c[2], c[3] };
        const Vec4 highPowers = { c[4], c[5], c[6], c[7] };
        const double c8 = c[7];
        const Bits4 magnitude = { 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL };

        const double* msWeights = meter.meanSquareInversePowers;
        const double* peakWeights = meter.peakInversePowers;
        Vec4 sums[2] = {}, peaks[2] = {};
        double y = meter.dcLastOutput;

        int k = 0;
        for (; k + 8 <= m; k += 8)
        {
            const double* g = d + lead + k;
            Vec4 in[8], w[4];
            for (int j = 0; j < 4; ++j)
            {
                load (in[j], g - j);
                load (in[4 + j], g + 4 - j);
            }
            load (w[0], msWeights + k);
            load (w[1], msWeights + k + 4);
            load (w[2], peakWeights + k);
            load (w[3], peakWeights + k + 4);

            const Vec4 low = ((in[0] + shift1 * in[1]) + shift2 * in[2]) + shift3 * in[3];
            Vec4 high = ((in[4] + shift1 * in[5]) + shift2 * in[6]) + shift3 * in[7];
            high = high + lowPowers * low[3];

            const Vec4 yLow = low + lowPowers * y;
            const Vec4 yHigh = high + highPowers * y;
            y = high[3] + c8 * y; // the same operations as yHigh[3]

            sums[0] += w[0] * (yLow * yLow);
            sums[1] += w[1] * (yHigh * yHigh);
            for (int h = 0; h < 2; ++h)
            {
                const Float4 f = *reinterpret_cast<const UnalignedFloat4*> (x + k + 4 * h);
                const Vec4 weighted = w[2 + h] * (Vec4) ((Bits4) __builtin_convertvector(f, Vec4) & magnitude);
                peaks[h] = weighted > peaks[h] ? weighted : peaks[h];
            }
        }

        const Vec4 sum4 = sums[0] + sums[1];
        const Vec4 peak4 = peaks[0] > peaks[1] ? peaks[0] : peaks[1];
        double sum = (sum4[0] + sum4[1]) + (sum4[2] + sum4[3]);
        double peak = std::max (std::max (peak4[0], peak4[1]), std::max (peak4[2], peak4[3]));

        for (; k < m; ++k)
        {
            y = d[lead + k] + c[0] * y;
            sum += msWeights[k] * (y * y);
            peak = std::max (peak, peakWeights[k] * std::abs ((double) x[k]));
        }

        meter.dcLastInput = (double) x[m - 1];
        meter.dcLastOutput = y;
        meter.meanSquare = meter.meanSquarePowers[m] * meter.meanSquare
                           + (1.0 - meter.meanSquareCoeff) * (meter.meanSquarePowers[m - 1] * sum);
        meter.peak = std::max (meter.peakPowers[m] * meter.peak, meter.peakPowers[m - 1] * peak);
    }

    [[gnu::flatten]] void pushPlain (CrestMeter& meter, const float* x, int m) noexcept { pushPiece (meter, x, m); }

    [[gnu::flatten]] OX_TARGET_AVX2 void pushAvx2 (CrestMeter& meter, const float* x, int m) noexcept { pushPiece (meter, x, m); }
} // namespace

void CrestMeter::pushBlock (const float* samples, int numSamples) noexcept
{
    const bool wide = simd::useAvx2();
    for (int start = 0; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);
        if (wide)
            pushAvx2 (*this, samples + start, m);
        else
            pushPlain (*this, samples + start, m);
    }
}

} // namespace ox
