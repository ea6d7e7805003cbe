#include "engine/StationProcessor.h"

#include "engine/CompressorPasses.h"
#include "engine/FastMath.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace ox
{

namespace
{
    constexpr double ln9 = 2.1972245773362196;

    /** One-pole coefficient that takes a step 90 % of the way in timeMs; 0 follows at once. */
    double tenToNinetyCoef (double timeMs, double fs) noexcept
    {
        return timeMs > 0.0 ? std::exp (-ln9 / (timeMs * 0.001 * fs)) : 0.0;
    }

    enum DownwardModel
    {
        cleanVca,
        smoothBus,
        fet,
        opto,
        variMu
    };
    enum UpwardModel
    {
        lift,
        parallel,
        inflate
    };
} // namespace

void StationProcessor::deriveCompressorValues() noexcept
{
    const auto& s = settings;
    const int m = std::clamp (s.model, 0, 4);

    curve.thresholdDb = s.thresholdDb;
    curve.ratio = std::max ((double) s.ratio, 1.0);
    curve.kneeDb = std::max ((double) s.kneeDb, 0.0);
    double w = s.blend;
    double t = 0.0; // program-dependent release, as a multiple of the release time

    if (type == StationType::fast || type == StationType::slow)
    {
        switch (m)
        {
            case smoothBus:
                curve.kneeDb *= 2.0;
                w = std::max (0.6, w);
                t = 6.0;
                break;
            case fet: // feedback, hard knee: the curve's knee plays no part
                w = 0.0;
                break;
            case opto:
                curve.kneeDb = std::max (10.0, curve.kneeDb);
                w = std::max (0.4, w);
                t = 14.0;
                break;
            case variMu: // feedback, hard knee
                w = std::max (0.5, w);
                t = 10.0;
                break;
            default:
                break;
        }
    }

    upThresholdDb = s.thresholdDb;
    upRatio = std::max ((double) s.ratio, 1.0);
    maxUpDb = s.upMaxDb;
    floorDb = s.upFloorDb;
    floorRangeDb = std::max (3.0 * (double) s.upMaxDb, 1.0);
    maxUpGainMinusOne = std::pow (10.0, (double) s.upMaxDb / 20.0) - 1.0;

    const double attackMs = (m == fet) ? std::max (s.attackMs, 0.02f) : s.attackMs;

    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.attackCoef = tenToNinetyCoef (attackMs, sampleRate);
        b.releaseCoef = tenToNinetyCoef (s.releaseMs, sampleRate);
        b.slowReleaseCoef = t > 0.0 ? tenToNinetyCoef (std::min (15000.0, (double) s.releaseMs * t), sampleRate) : 0.0;

        auto& d = detectors[c];
        d.blend = std::clamp (w, 0.0, 1.0);
        d.windowMs = std::max ((double) s.rmsWindowMs, 1.0);
        d.rmsCoef = std::exp (-1.0 / (d.windowMs * 0.001 * d.sampleRate));
    }

    upReleaseCoef = tenToNinetyCoef (s.releaseMs, sampleRate);
    upHoldFallDb = upReleaseCoef > 0.0 ? 20.0 * std::log10 (upReleaseCoef) : -1000.0;
}

namespace
{
    using namespace compressor;

    // The whole block, written once and compiled twice: plain and for AVX2 (see SimdDispatch.h).
    //
    // The block runs in short chunks, each in passes: the detector's mean squares (four chains
    // side by side), its logarithms, the static curve and the gain's power run as whole loops.
    // Only the ballistics must step sample by sample; they run one chunk behind the detection,
    // so the processor can work on a chunk's detection while the ballistics before it wait on
    // themselves. A feedback detector needs the previous sample's gain, so it steps sample by
    // sample through everything.
    template <int width> // floats to a vector
    [[gnu::always_inline]] inline void compressBlock (StationProcessor& st, float* const* channels, int C, int N, bool upward) noexcept
    {
        const auto& s = st.settings;
        const bool ownEmphasis = s.emphasisOn && s.emphasisScope == 0;
        const bool audioPath = ownEmphasis && s.emphasisRoute == 2;
        const bool detectorOnly = ownEmphasis && s.emphasisRoute == 1;
        const bool filtered = audioPath || detectorOnly;

        const int m = std::clamp (s.model, 0, 4);
        const int u = std::clamp (s.model, 0, 2);
        const bool feedback = ! upward && (m == fet || m == variMu);
        const double ratioMinusOne = std::max ((double) s.ratio - 1.0, 0.0);
        const bool inflating = upward && u == inflate;
        const double floorRange = std::max (st.floorRangeDb, 1e-6);

        // Two of each: the chunk being detected and the one before it, still in its ballistics.
        double x[2][2][chunk];
        double level[2][chunk];
        double reduction[2][chunk]; // dB; the upward station's boost
        double meanSquare[2][chunk];
        alignas (32) float gains[chunk];
        // The largest reduction so far, four lanes at a time, and the samples that do not fill a
        // vector. Every order of the comparisons gives the same largest value.
        series::FourDoubles largest {};
        double largestRest = 0.0;

        const auto chunkAt = [&](int start, int c) noexcept __attribute__ ((always_inline))
        {
            return channels[c] + start;
        };

        const auto load = [&](int p, int start, int n) noexcept __attribute__ ((always_inline))
        {
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    x[p][c][i] = (double) chunkAt (start, c)[i];

            if (filtered)
                EmphasisFilter::processPreChannels (st.emphasis, C, x[p][0], x[p][1], n);
        };

        // Applies a chunk's gains to the audio, through the restoring emphasis on the audio path.
        const auto finish = [&](int p, int start, int n) noexcept __attribute__ ((always_inline))
        {
            for (int c = 0; c < C; ++c)
                st.lastGain[c] = gains[n - 1];

            if (audioPath)
            {
                double restored[2][chunk];
                for (int c = 0; c < C; ++c)
                    for (int i = 0; i < n; ++i)
                        restored[c][i] = (double) gains[i] * x[p][c][i];

                EmphasisFilter::processRestoreChannels (st.emphasis, C, restored[0], restored[1], n);

                for (int c = 0; c < C; ++c)
                    for (int i = 0; i < n; ++i)
                        chunkAt (start, c)[i] = (float) restored[c][i];
            }
            else
            {
                for (int c = 0; c < C; ++c)
                {
                    float* io = chunkAt (start, c);
                    for (int i = 0; i < n; ++i)
                        io[i] = gains[i] * io[i];
                }
            }

            // As std::max lane by lane: a reduction that is not a number never wins.
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                series::FourDoubles v;
                std::memcpy (&v, reduction[p] + i, sizeof v);
                largest = largest < v ? v : largest;
            }
            for (; i < n; ++i)
                largestRest = std::max (largestRest, reduction[p][i]);
        };

        const auto largestOfBlock = [&]() noexcept
        {
            double result = largestRest;
            for (int j = 0; j < 4; ++j)
                result = std::max (result, largest[j]);
            return (float) result;
        };

        if (feedback)
        {
            compressFeedback (st, C, N, ratioMinusOne, x[0], reduction[0], gains, load, finish);
            st.gainReductionDb = largestOfBlock();
            return;
        }

        if (inflating)
        {
            const double thresholdLinear = std::max (1e-6, std::pow (10.0, (double) s.thresholdDb / 20.0));
            const double inflateAmount = std::pow (10.0, (double) s.upMaxDb / 20.0) - 1.0;
            double maxInflateGain = 1.0;

            for (int start = 0; start < N; start += chunk)
            {
                const int n = std::min (chunk, N - start);
                float* io[2] = { chunkAt (start, 0), C > 1 ? chunkAt (start, 1) : nullptr };
                load (0, start, n);
                meanSquaresOfChunk (st.detectors, x[0], C, n, meanSquare);
                levelsOfChunk<width> (st.detectors, x[0], meanSquare, C, n, level[0]);
                inflateChunk (st, io, x[0], level[0], C, n, audioPath, inflateAmount, thresholdLinear, floorRange, maxInflateGain);
            }

            st.gainReductionDb = (float) (20.0 * std::log10 (std::max (maxInflateGain, 1e-12)));
            return;
        }

        // The static curves, before the ballistics.
        const auto curveOf = [&](int p, int n) noexcept __attribute__ ((always_inline))
        {
            const double* lv = level[p];
            double* r = reduction[p];
            // The settings in locals: the stores to r cannot alias them, so they leave the loops
            // (with the division) and the loops vectorise.
            const double threshold = st.upThresholdDb;
            if (upward && u == parallel)
            {
                const double boost = st.maxUpGainMinusOne;
                for (int i = 0; i < n; ++i)
                    r[i] = FastMath::gainToDbSingle (std::max (1e-12, 1.0 + boost * (double) FastMath::dbToGainSingle (std::min (threshold - lv[i], 0.0))));
            }
            else if (upward)
            {
                const double maxUp = st.maxUpDb, slope = 1.0 - 1.0 / st.upRatio;
                for (int i = 0; i < n; ++i)
                    r[i] = lv[i] < threshold ? std::min (maxUp, slope * (threshold - lv[i])) : 0.0;
            }
            else
            {
                // A local copy: the stores to r cannot alias it, so the curve's constants leave
                // the loop.
                const StaticCurve curve = st.curve;
                for (int i = 0; i < n; ++i)
                {
                    const double gr = staticCurveDb (curve, lv[i]);
                    r[i] = m == opto ? gr * (1.0 + 0.35 * std::min (1.0, gr / 12.0)) : gr;
                }
            }
        };

        // The ballistics' states live in locals through the block. One set (channel 0's)
        // carries the linked reduction.
        auto& b = st.ballistics[0];
        double releaseState = b.releaseState, slowState = b.slowState, attackState = b.attackState;
        double upHoldDb = st.upHoldDb, upGainDb = st.upGainDb;
        int upHoldLeft = st.upHoldLeft;
        const int upHoldSamples = st.upHoldSamples;
        const double releaseCoef = b.releaseCoef, slowReleaseCoef = b.slowReleaseCoef, attackCoef = b.attackCoef;
        const double upReleaseCoef = st.upReleaseCoef, upHoldFallDb = st.upHoldFallDb, floorDb = st.floorDb;

        // The ballistics of chunk p, sample i, in place on its reduction; checked: with the flush.
        const auto downStep = [&](auto checked, double* r, int i) noexcept __attribute__ ((always_inline))
        {
            const double gr = r[i];
            releaseState = flushTiny<decltype (checked)::value> (std::max (gr, (1.0 - releaseCoef) * gr + releaseCoef * releaseState));
            double held = releaseState;
            if (slowReleaseCoef > 0.0)
            {
                slowState = flushTiny<decltype (checked)::value> ((1.0 - slowReleaseCoef) * releaseState + slowReleaseCoef * slowState);
                held = std::max (releaseState, slowState);
            }
            attackState = flushTiny<decltype (checked)::value> ((1.0 - attackCoef) * held + attackCoef * attackState);
            r[i] = attackState;
        };

        // The ballistics of n reductions cannot reach the flush (see decayOverChunk) when every
        // state starts high enough and no reduction is below 0, so each state decays at the
        // slowest by its own coefficient. NaN fails every test here.
        const double releaseDecay = decayOverChunk (releaseCoef), slowDecay = decayOverChunk (slowReleaseCoef);
        const double attackDecay = decayOverChunk (attackCoef);
        const double meanSquareDecays[2] = { decayOverChunk (st.detectors[0].rmsCoef), decayOverChunk (st.detectors[1].rmsCoef) };
        const auto ballisticsStayAboveFlush = [&](const double* r, int n) noexcept __attribute__ ((always_inline))
        {
            // Without attack the attack state is the held state, as high as the release state.
            if (! (staysAboveFlush (releaseState, releaseDecay) && (attackCoef == 0.0 || staysAboveFlush (attackState, attackDecay))
                   && (slowReleaseCoef <= 0.0 || staysAboveFlush (slowState, slowDecay))))
                return false;
            int below = 0;
            for (int i = 0; i < n; ++i)
                below |= (int) ! (r[i] >= 0.0);
            return below == 0;
        };
        const auto upStep = [&](double* r, const double* lv, int i) noexcept __attribute__ ((always_inline))
        {
            double boost = r[i];

            // The fade reads the held level: the quiet samples around a zero crossing are no
            // sign that the signal has gone below the floor, down to the lowest audible tone.
            upHoldLeft = lv[i] >= upHoldDb ? upHoldSamples : std::max (upHoldLeft - 1, 0);
            upHoldDb = std::max (lv[i], upHoldLeft > 0 ? upHoldDb : upHoldDb + upHoldFallDb);
            if (upHoldDb < floorDb)
                boost *= std::max (0.0, 1.0 + (upHoldDb - floorDb) / floorRange);

            upGainDb = flushTiny (upGainDb > boost ? boost : (1.0 - upReleaseCoef) * boost + upReleaseCoef * upGainDb);
            r[i] = upGainDb;
        };

        // Detects chunk k, then runs the ballistics over chunk k - 1 (of prevN samples).
        const auto detectAndStep = [&](int p, int n, int prevN) noexcept __attribute__ ((always_inline))
        {
            double* r = reduction[1 - p];
            const double* lv = level[1 - p];
            if (n > 0) // none after the last chunk
            {
                if (meanSquaresStayAboveFlush (st.detectors, meanSquareDecays, C))
                    meanSquaresOfChunk<false> (st.detectors, x[p], C, n, meanSquare);
                else
                    meanSquaresOfChunk<true> (st.detectors, x[p], C, n, meanSquare);
            }

            if (upward)
            {
                // The boost can drop to any size in a step, so its flush stays.
                for (int i = 0; i < prevN; ++i)
                    upStep (r, lv, i);
            }
            else if (ballisticsStayAboveFlush (r, prevN))
            {
                for (int i = 0; i < prevN; ++i)
                    downStep (std::false_type {}, r, i);
            }
            else
            {
                for (int i = 0; i < prevN; ++i)
                    downStep (std::true_type {}, r, i);
            }
        };

        const double sign = upward ? 1.0 : -1.0;
        const auto gainsOf = [&](int p, int n) noexcept __attribute__ ((always_inline))
        {
            gainsOfLevels<width> (reduction[p], sign, gains, n);
        };

        int prevStart = 0, prevN = 0;
        for (int start = 0, p = 0; start < N; start += chunk, p = 1 - p)
        {
            const int n = std::min (chunk, N - start);
            load (p, start, n);
            detectAndStep (p, n, prevN);

            if (prevN > 0)
            {
                gainsOf (1 - p, prevN);
                finish (1 - p, prevStart, prevN);
            }

            levelsOfChunk<width> (st.detectors, x[p], meanSquare, C, n, level[p]);
            curveOf (p, n);
            prevStart = start;
            prevN = n;
        }

        // The last chunk's ballistics, on their own.
        const int last = ((N - 1) / chunk) % 2;
        detectAndStep (1 - last, 0, prevN);
        gainsOf (last, prevN);
        finish (last, prevStart, prevN);

        b.releaseState = releaseState;
        b.slowState = slowState;
        b.attackState = attackState;
        st.upHoldDb = upHoldDb;
        st.upHoldLeft = upHoldLeft;
        st.upGainDb = upGainDb;
        st.gainReductionDb = largestOfBlock();
    }

    void compressBlockPlain (StationProcessor& st, float* const* channels, int C, int N, bool upward) noexcept
    {
        compressBlock<4> (st, channels, C, N, upward);
    }

    OX_TARGET_AVX2 void compressBlockAvx2 (StationProcessor& st, float* const* channels, int C, int N, bool upward) noexcept
    {
        compressBlock<8> (st, channels, C, N, upward);
    }
} // namespace

void StationProcessor::processCompressor (float* const* channels, int C, int N, bool upward) noexcept
{
    if (simd::useAvx2())
        compressBlockAvx2 (*this, channels, C, N, upward);
    else
        compressBlockPlain (*this, channels, C, N, upward);
}

} // namespace ox
