#pragma once

#include "engine/FastMath.h"
#include "engine/FourSeries.h"
#include "engine/StationProcessor.h"

#include <algorithm>
#include <cmath>

/** The compressor's passes over the short chunks of a block. Every function is forced inline, so
    each build of the block (plain and AVX2) gets its own copy of every loop. */
namespace ox::compressor
{

using series::chunk;
using series::gainsOfLevels;
using series::heldToFloats;
using series::log2FloatParts;

/** A recursive state below 1e-30 is set to 0, so it never decays into denormals.

    Written as a branch the processor predicts (states get that small only after long silence),
    so the recursions that run through it never wait on the compare. As a select, it would add
    the compare and a move between register files to every step of each serial chain; the empty
    asm statement keeps the compiler from turning the branch back into one. */
template <bool checked = true>
[[gnu::always_inline]] inline double flushTiny (double x) noexcept
{
    if constexpr (! checked)
        return x;
    if (__builtin_expect (std::abs (x) < 1e-30, 0))
    {
#if defined(__GNUC__) || defined(__clang__)
        asm("");
#endif
        return 0.0;
    }
    return x;
}

/** What a decaying state keeps of itself over a whole chunk at least: coefficient^chunk, or 0
    for a coefficient outside [0, 1], with which no bound holds.

    A state s that steps to fl (fl (a) + fl (coefficient * s)), with a >= 0, never falls below
    coefficient * s times (1 - 2^-53) in a step. So from s * decayOverChunk >= 2e-30 at the
    start of a chunk it stays above 1e-30 through the chunk (the factor 2 outweighs every
    rounding, here and in the powers), and the chunk can step without the flush: it could not
    have fired. The flush only comes into play after a long stretch without signal. */
[[gnu::always_inline]] inline double decayOverChunk (double coefficient) noexcept
{
    if (! (coefficient >= 0.0 && coefficient <= 1.0))
        return 0.0;
    static_assert (chunk == 64);
    double d = coefficient;
    for (int k = 0; k < 6; ++k)
        d *= d;
    return d;
}

[[gnu::always_inline]] inline bool staysAboveFlush (double state, double decay) noexcept
{
    return state * decay >= 2e-30;
}

/** Runs a(i) for i < n and b(i) for i < m in one loop as far as both go: two serial
    recursions side by side overlap their latencies instead of adding them. */
template <typename A, typename B>
[[gnu::always_inline]] inline void alongside (int n, A&& a, int m, B&& b) noexcept
{
    const int both = std::min (n, m);
    for (int i = 0; i < both; ++i)
    {
        a (i);
        b (i);
    }
    for (int i = both; i < n; ++i)
        a (i);
    for (int i = both; i < m; ++i)
        b (i);
}

/** The detectors' mean squares over the n samples of a chunk, where the blend asks for them, run
    alongside `step` (another recursion, over m samples). */
template <bool checked = true, typename Step>
[[gnu::always_inline]] inline void meanSquaresAlongside (LevelDetector* detectors, const double (*x)[chunk], int C, int n, double (*meanSquare)[chunk], int m, Step&& step) noexcept
{
    const bool rms[2] = { detectors[0].blend > 0.0, C > 1 && detectors[1].blend > 0.0 };

    if (rms[0] && rms[1])
    {
        double ms0 = detectors[0].meanSquare, ms1 = detectors[1].meanSquare;
        const double keep0 = detectors[0].rmsCoef, take0 = 1.0 - keep0;
        const double keep1 = detectors[1].rmsCoef, take1 = 1.0 - keep1;
        // The new samples' shares first, as whole vectors: the steps keep one product and one sum.
        double share0[chunk], share1[chunk];
        for (int i = 0; i < n; ++i)
            share0[i] = take0 * x[0][i] * x[0][i];
        for (int i = 0; i < n; ++i)
            share1[i] = take1 * x[1][i] * x[1][i];
        alongside (
            n,
            [&](int i) __attribute__ ((always_inline)) {
                ms0 = flushTiny<checked> (share0[i] + keep0 * ms0);
                ms1 = flushTiny<checked> (share1[i] + keep1 * ms1);
                meanSquare[0][i] = ms0;
                meanSquare[1][i] = ms1;
            },
            m,
            step);
        detectors[0].meanSquare = ms0;
        detectors[1].meanSquare = ms1;
    }
    else if (rms[0] || rms[1])
    {
        const int c = rms[0] ? 0 : 1;
        double ms = detectors[c].meanSquare;
        const double keep = detectors[c].rmsCoef, take = 1.0 - keep;
        double share[chunk];
        for (int i = 0; i < n; ++i)
            share[i] = take * x[c][i] * x[c][i];
        alongside (
            n,
            [&](int i) __attribute__ ((always_inline)) {
                ms = flushTiny<checked> (share[i] + keep * ms);
                meanSquare[c][i] = ms;
            },
            m,
            step);
        detectors[c].meanSquare = ms;
    }
    else
    {
        for (int i = 0; i < m; ++i)
            step (i);
    }
}

/** True when no mean square that meanSquaresAlongside steps over the next chunk can reach the
    flush (see decayOverChunk): each starts high enough for its decay, worked out once a block. */
[[gnu::always_inline]] inline bool meanSquaresStayAboveFlush (const LevelDetector* detectors, const double* decays, int C) noexcept
{
    for (int c = 0; c < C; ++c)
        if (detectors[c].blend > 0.0 && ! staysAboveFlush (detectors[c].meanSquare, decays[c]))
            return false;
    return true;
}

/** The detected level of each sample of a chunk: per channel the peak level in dB, blended with
    the RMS level when the blend is above 0, and the largest over the channels.

    The logarithms read floats: peaks and mean squares are rounded to single precision and held
    to [1e-12, 1e30] and [1e-24, 1e30] first (the mantissa's rounding is the one log2Single
    makes). Where both channels detect alike by peak alone or by RMS alone, the larger of the
    two takes the one logarithm: the logarithm keeps their order. */
template <int width>
[[gnu::always_inline]] inline void levelsOfChunk (const LevelDetector* detectors, const double (*x)[chunk], const double (*meanSquare)[chunk], int C, int n, double* level) noexcept
{
    const auto peakOf = [](double v) noexcept __attribute__ ((always_inline))
    {
        return (float) std::min (std::max (std::abs (v), 1e-12), 1e30);
    };
    const auto powerOf = [](double ms) noexcept __attribute__ ((always_inline))
    {
        return (float) std::min (std::max (ms, 1e-24), 1e30);
    };

    const bool alike = C < 2 || detectors[0].blend == detectors[1].blend;
    if (alike && (detectors[0].blend >= 1.0 || detectors[0].blend <= 0.0))
    {
        // All RMS or all peak: the other's share is 0, and so is its logarithm's part.
        const bool rms = detectors[0].blend >= 1.0;
        alignas (32) float largest[chunk];
        const auto held = [&](int c, float* out) noexcept __attribute__ ((always_inline))
        {
            if (rms)
                heldToFloats<false> (meanSquare[c], out, n, 1e-24, 1e30);
            else
                heldToFloats<true> (x[c], out, n, 1e-12, 1e30);
        };
        held (0, largest);

        if (C > 1)
        {
            alignas (32) float other[chunk];
            held (1, other);
            for (int i = 0; i < n; ++i)
                largest[i] = std::max (largest[i], other[i]);
        }

        // The chunk's logarithms as four rows of a quarter chunk each, side by side.
        constexpr int row = chunk / 4;
        static_assert (row % width == 0);
        for (int i = n; i < chunk; ++i)
            largest[i] = 1.0f;
        alignas (32) float exponents[chunk], logs[chunk];
        const float* rowsIn[4] = { largest, largest + row, largest + 2 * row, largest + 3 * row };
        float* rowsExponent[4] = { exponents, exponents + row, exponents + 2 * row, exponents + 3 * row };
        float* rowsLog[4] = { logs, logs + row, logs + 2 * row, logs + 3 * row };
        log2FloatParts<width> (rowsIn, rowsExponent, rowsLog, row);

        const double scale = rms ? FastMath::tenLog10Of2 : FastMath::twentyLog10Of2;
        for (int i = 0; i < n; ++i)
            level[i] = std::max (((double) exponents[i] + (double) logs[i] * FastMath::log2e) * scale, -200.0);
        return;
    }

    const auto blended = [&] (int c) noexcept
    { return detectors[c].blend > 0.0 && detectors[c].blend < 1.0; };
    if (C == 2 && blended (0) && blended (1))
    {
        // Both channels blended, the common case: a sample's four logarithms, peak and power of
        // each channel, run side by side (see log2FloatParts). Beyond n the values are 1, whose
        // logarithm is never read.
        alignas (32) float values[4][chunk];
        for (int c = 0; c < 2; ++c)
        {
            heldToFloats<true> (x[c], values[2 * c], n, 1e-12, 1e30);
            heldToFloats<false> (meanSquare[c], values[2 * c + 1], n, 1e-24, 1e30);
        }
        const int whole = (n + width - 1) / width * width;
        for (auto& v : values)
            for (int i = n; i < whole; ++i)
                v[i] = 1.0f;

        alignas (32) float exponents[4][chunk], logs[4][chunk];
        const float* rowsIn[4] = { values[0], values[1], values[2], values[3] };
        float* rowsExponent[4] = { exponents[0], exponents[1], exponents[2], exponents[3] };
        float* rowsLog[4] = { logs[0], logs[1], logs[2], logs[3] };
        log2FloatParts<width> (rowsIn, rowsExponent, rowsLog, whole);

        const double blend0 = detectors[0].blend, peakShare0 = 1.0 - blend0;
        const double blend1 = detectors[1].blend, peakShare1 = 1.0 - blend1;
        const auto log2Of = [&](int j, int i) noexcept __attribute__ ((always_inline))
        {
            return (double) exponents[j][i] + (double) logs[j][i] * FastMath::log2e;
        };
        for (int i = 0; i < n; ++i)
        {
            const double level0 = blend0 * (log2Of (1, i) * FastMath::tenLog10Of2) + peakShare0 * (log2Of (0, i) * FastMath::twentyLog10Of2);
            const double level1 = blend1 * (log2Of (3, i) * FastMath::tenLog10Of2) + peakShare1 * (log2Of (2, i) * FastMath::twentyLog10Of2);
            level[i] = std::max (std::max (-200.0, level0), level1);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
        level[i] = -200.0;

    for (int c = 0; c < C; ++c)
    {
        const double* v = x[c];
        const double blend = detectors[c].blend;
        float peak[chunk], power[chunk];
        if (blend < 1.0)
            for (int i = 0; i < n; ++i)
                peak[i] = peakOf (v[i]);

        if (blend >= 1.0)
        {
            for (int i = 0; i < n; ++i)
                power[i] = powerOf (meanSquare[c][i]);
            for (int i = 0; i < n; ++i)
                level[i] = std::max (level[i], FastMath::log2Float (power[i]) * FastMath::tenLog10Of2);
        }
        else if (blend > 0.0)
        {
            const double peakShare = 1.0 - blend;
            for (int i = 0; i < n; ++i)
                power[i] = powerOf (meanSquare[c][i]);
            for (int i = 0; i < n; ++i)
            {
                const double peakDb = FastMath::log2Float (peak[i]) * FastMath::twentyLog10Of2;
                const double channelLevel = blend * (FastMath::log2Float (power[i]) * FastMath::tenLog10Of2) + peakShare * peakDb;
                level[i] = std::max (level[i], channelLevel);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                level[i] = std::max (level[i], FastMath::log2Float (peak[i]) * FastMath::twentyLog10Of2);
        }
    }
}

/** "Inflate" over one chunk: an instantaneous gain curve per sample, steered by the level. */
[[gnu::always_inline]] inline void inflateChunk (StationProcessor& station,
                                                 float* const* io,
                                                 const double (*x)[chunk],
                                                 const double* level,
                                                 int C,
                                                 int n,
                                                 bool audioPath,
                                                 double inflateAmount,
                                                 double thresholdLinear,
                                                 double floorRange,
                                                 double& maxInflateGain) noexcept
{
    double amount[chunk];
    const double floorDb = station.floorDb;
    for (int i = 0; i < n; ++i)
    {
        const double fade = level[i] >= floorDb ? 1.0 : std::max (0.0, 1.0 + (level[i] - floorDb) / floorRange);
        amount[i] = inflateAmount * fade;
    }

    for (int c = 0; c < C; ++c)
    {
        float* out = io[c];
        double gain[chunk];
        for (int i = 0; i < n; ++i)
        {
            const double in = audioPath ? x[c][i] : (double) out[i];
            gain[i] = 1.0 + amount[i] / (1.0 + std::abs (in) / thresholdLinear);
            maxInflateGain = std::max (maxInflateGain, gain[i]);
        }

        if (audioPath)
        {
            double restored[chunk];
            for (int i = 0; i < n; ++i)
                restored[i] = x[c][i] * gain[i];
            station.emphasis[c].processRestoreBlock (restored, n);
            for (int i = 0; i < n; ++i)
                out[i] = (float) restored[i];
        }
        else
            for (int i = 0; i < n; ++i)
                out[i] = (float) ((double) out[i] * gain[i]);
    }
}

// The feedback models (FET, Vari-Mu): the detector hears the output, so every sample waits
// for the gain of the one before.
template <typename Load, typename Finish>
[[gnu::always_inline]] inline void compressFeedback (StationProcessor& st, int C, int N, double ratioMinusOne, double (*x)[chunk], double* reduction, float* gains, Load& load, Finish& finish) noexcept
{
    auto& b = st.ballistics[0];
    const auto smoothReduction = [&b] (double gr) noexcept
    {
        b.releaseState = flushTiny (std::max (gr, (1.0 - b.releaseCoef) * gr + b.releaseCoef * b.releaseState));
        double held = b.releaseState;
        if (b.slowReleaseCoef > 0.0)
        {
            b.slowState = flushTiny ((1.0 - b.slowReleaseCoef) * b.releaseState + b.slowReleaseCoef * b.slowState);
            held = std::max (b.releaseState, b.slowState);
        }
        b.attackState = flushTiny ((1.0 - b.attackCoef) * held + b.attackCoef * b.attackState);
        return b.attackState;
    };

    for (int start = 0; start < N; start += chunk)
    {
        const int n = std::min (chunk, N - start);
        load (0, start, n);

        for (int i = 0; i < n; ++i)
        {
            double detected = -200.0;
            for (int c = 0; c < C; ++c)
            {
                const double v = x[c][i] * st.lastGain[c];
                const double peakDb = FastMath::gainToDbSingle (std::max (std::abs (v), 1e-12));
                auto& d = st.detectors[c];
                double channelLevel = peakDb;
                if (d.blend > 0.0)
                {
                    d.meanSquare = flushTiny ((1.0 - d.rmsCoef) * v * v + d.rmsCoef * d.meanSquare);
                    channelLevel = d.blend * FastMath::powerToDbSingle (std::max (d.meanSquare, 1e-24)) + (1.0 - d.blend) * peakDb;
                }
                detected = std::max (detected, channelLevel);
            }

            const double gr = detected > st.curve.thresholdDb ? (detected - st.curve.thresholdDb) * ratioMinusOne : 0.0;
            reduction[i] = smoothReduction (std::min (gr, 40.0));
            gains[i] = FastMath::dbToGainSingle (-reduction[i]);
            for (int c = 0; c < C; ++c)
                st.lastGain[c] = gains[i];
        }

        finish (0, start, n);
    }
}

} // namespace ox::compressor
