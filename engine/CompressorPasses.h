#pragma once

#include "engine/FastMath.h"
#include "engine/FourSeries.h"
#include "engine/StationProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

/** Keeps what the next chunk's mean squares start from: the last three samples the mean square
    took and its last four values, reaching back into the ones kept before where the chunk is
    shorter than that. */
[[gnu::always_inline]] inline void keepMeanSquareHistory (LevelDetector& d, const double* x, const double* meanSquare, int n) noexcept
{
    double inputs[3], meanSquares[4];
    for (int j = 0; j < 3; ++j)
        inputs[j] = n - 3 + j >= 0 ? x[n - 3 + j] : d.inputs[n + j];
    for (int j = 0; j < 4; ++j)
        meanSquares[j] = n - 4 + j >= 0 ? meanSquare[n - 4 + j] : d.meanSquares[n + j];
    std::copy (inputs, inputs + 3, d.inputs);
    std::copy (meanSquares, meanSquares + 4, d.meanSquares);
}

/** One detector's mean square over the n samples of a chunk.

    Sample by sample the mean square steps by m[i] = s[i] + keep m[i - 1], with s[i] = take x[i]^2,
    a chain in which every step waits for the one before. Four steps taken at once,

        m[i] = q[i] + keep^4 m[i - 4],   q[i] = s[i] + keep (s[i - 1] + keep (s[i - 2] + keep s[i - 3])),

    make four chains, one for each sample of four, that step side by side in one vector: a
    quarter of the waiting. The q have no recursion. Every m[i] is worked out the same way
    from the same samples wherever a block starts, so the result does not depend on the block
    size: the detector keeps the last four values and the last three samples across chunks. */
template <bool checked = true>
[[gnu::always_inline]] inline void meanSquaresOfChannel (LevelDetector& d, const double* x, int n, double* meanSquare) noexcept
{
    using series::FourBits;
    using series::FourDoubles;
    using Lanes = std::int64_t __attribute__ ((vector_size (32)));
    const double keep = d.rmsCoef, take = 1.0 - keep;
    const double keep2 = keep * keep, keep4 = keep2 * keep2;
    const FourDoubles tiny = FourDoubles {} + 1e-30;

    // The shares of four samples in a row come in one vector; the shares one, two and three
    // samples back are shuffled out of it and the one before, held in registers rather than
    // read back from memory at an offset.
    FourDoubles before = { 0.0, take * d.inputs[0] * d.inputs[0], take * d.inputs[1] * d.inputs[1], take * d.inputs[2] * d.inputs[2] };
    FourDoubles m;
    std::memcpy (&m, d.meanSquares, sizeof m);

    const auto step = [&] (const FourDoubles& xs, double* out) noexcept __attribute__ ((always_inline))
    {
        const FourDoubles share = take * xs * xs;
        const FourDoubles back1 = __builtin_shuffle (before, share, Lanes { 3, 4, 5, 6 });
        const FourDoubles back2 = __builtin_shuffle (before, share, Lanes { 2, 3, 4, 5 });
        const FourDoubles back3 = __builtin_shuffle (before, share, Lanes { 1, 2, 3, 4 });
        m = (share + keep * (back1 + keep * (back2 + keep * back3))) + keep4 * m;
        if constexpr (checked)
        {
            // flushTiny, lane by lane.
            const FourDoubles magnitude = (FourDoubles) ((FourBits) m & 0x7fffffffffffffffu);
            m = magnitude < tiny ? FourDoubles {} : m;
        }
        std::memcpy (out, &m, sizeof m);
        before = share;
    };

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        FourDoubles xs;
        std::memcpy (&xs, x + i, sizeof xs);
        step (xs, meanSquare + i);
    }
    if (i < n)
    {
        // The last samples, with silence after them; only the first n - i values are kept.
        FourDoubles xs {};
        for (int j = 0; i + j < n; ++j)
            xs[j] = x[i + j];
        double out[4];
        step (xs, out);
        for (int j = 0; i + j < n; ++j)
            meanSquare[i + j] = out[j];
    }

    keepMeanSquareHistory (d, x, meanSquare, n);
}

/** The detectors' mean squares over the n samples of a chunk, where the blend asks for them. */
template <bool checked = true>
[[gnu::always_inline]] inline void meanSquaresOfChunk (LevelDetector* detectors, const double (*x)[chunk], int C, int n, double (*meanSquare)[chunk]) noexcept
{
    for (int c = 0; c < C; ++c)
        if (detectors[c].blend > 0.0)
            meanSquaresOfChannel<checked> (detectors[c], x[c], n, meanSquare[c]);
}

/** True when no mean square that meanSquaresOfChunk steps over the next chunk can reach the
    flush (see decayOverChunk): each of the four chains starts high enough for its decay,
    worked out once a block. keep^4 is rounded twice more than keep, and a chain steps a
    quarter as often, so the factor 2 there still outweighs every rounding. */
[[gnu::always_inline]] inline bool meanSquaresStayAboveFlush (const LevelDetector* detectors, const double* decays, int C) noexcept
{
    for (int c = 0; c < C; ++c)
        if (detectors[c].blend > 0.0)
            for (double m : detectors[c].meanSquares)
                if (! staysAboveFlush (m, decays[c]))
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

    // Each mean square steps on from the newest kept value. What the detectors heard and their
    // mean squares are kept as the history the feed-forward models start from after a change
    // of model.
    double running[2] = { st.detectors[0].meanSquares[3], st.detectors[1].meanSquares[3] };
    double heard[2][chunk], meanSquare[2][chunk];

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
                    running[c] = flushTiny ((1.0 - d.rmsCoef) * v * v + d.rmsCoef * running[c]);
                    heard[c][i] = v;
                    meanSquare[c][i] = running[c];
                    channelLevel = d.blend * FastMath::powerToDbSingle (std::max (running[c], 1e-24)) + (1.0 - d.blend) * peakDb;
                }
                detected = std::max (detected, channelLevel);
            }

            const double gr = detected > st.curve.thresholdDb ? (detected - st.curve.thresholdDb) * ratioMinusOne : 0.0;
            reduction[i] = smoothReduction (std::min (gr, 40.0));
            gains[i] = FastMath::dbToGainSingle (-reduction[i]);
            for (int c = 0; c < C; ++c)
                st.lastGain[c] = gains[i];
        }

        for (int c = 0; c < C; ++c)
            if (st.detectors[c].blend > 0.0)
                keepMeanSquareHistory (st.detectors[c], heard[c], meanSquare[c], n);

        finish (0, start, n);
    }
}

} // namespace ox::compressor
