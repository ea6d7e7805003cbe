#include "engine/StationProcessor.h"

#include "engine/FastMath.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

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

    inline double flushTiny (double x) noexcept { return std::abs (x) < 1e-30 ? 0.0 : x; }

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

    constexpr int chunk = 64; // samples per pass of the compressor

    // "Inflate" over one chunk: an instantaneous gain curve per sample, steered by the level.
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

    // The detected level of each sample of a chunk: per channel the peak level in dB, blended
    // with the RMS level when the blend is above 0, and the largest over the channels. The two
    // channels' mean squares recur side by side; the logarithms run as whole passes.
    [[gnu::always_inline]] inline void detectLevels (LevelDetector* detectors, const double (*x)[chunk], int C, int n, double* level) noexcept
    {
        double meanSquare[2][chunk];
        const bool rms[2] = { detectors[0].blend > 0.0, C > 1 && detectors[1].blend > 0.0 };

        if (rms[0] && rms[1])
        {
            double ms0 = detectors[0].meanSquare, ms1 = detectors[1].meanSquare;
            const double keep0 = detectors[0].rmsCoef, take0 = 1.0 - keep0;
            const double keep1 = detectors[1].rmsCoef, take1 = 1.0 - keep1;
            for (int i = 0; i < n; ++i)
            {
                ms0 = flushTiny (take0 * x[0][i] * x[0][i] + keep0 * ms0);
                ms1 = flushTiny (take1 * x[1][i] * x[1][i] + keep1 * ms1);
                meanSquare[0][i] = ms0;
                meanSquare[1][i] = ms1;
            }
            detectors[0].meanSquare = ms0;
            detectors[1].meanSquare = ms1;
        }
        else
        {
            for (int c = 0; c < C; ++c)
            {
                if (! rms[c])
                    continue;
                double ms = detectors[c].meanSquare;
                const double keep = detectors[c].rmsCoef, take = 1.0 - keep;
                for (int i = 0; i < n; ++i)
                {
                    ms = flushTiny (take * x[c][i] * x[c][i] + keep * ms);
                    meanSquare[c][i] = ms;
                }
                detectors[c].meanSquare = ms;
            }
        }

        for (int i = 0; i < n; ++i)
            level[i] = -200.0;

        for (int c = 0; c < C; ++c)
        {
            const double* v = x[c];
            if (rms[c])
            {
                const double blend = detectors[c].blend, peakShare = 1.0 - blend;
                for (int i = 0; i < n; ++i)
                {
                    const double peakDb = FastMath::gainToDbSingle (std::max (std::abs (v[i]), 1e-12));
                    const double channelLevel = blend * FastMath::powerToDbSingle (std::max (meanSquare[c][i], 1e-24)) + peakShare * peakDb;
                    level[i] = std::max (level[i], channelLevel);
                }
            }
            else
            {
                for (int i = 0; i < n; ++i)
                    level[i] = std::max (level[i], FastMath::gainToDbSingle (std::max (std::abs (v[i]), 1e-12)));
            }
        }
    }
} // namespace

double staticCurveDb (const StaticCurve& curve, double levelDb) noexcept
{
    const double w = std::max (curve.kneeDb, 1e-6);
    const double d = levelDb - curve.thresholdDb;
    const double slope = 1.0 - 1.0 / curve.ratio;

    if (2.0 * d < -w)
        return 0.0;
    if (2.0 * std::abs (d) <= w)
        return slope * (d + 0.5 * w) * (d + 0.5 * w) / (2.0 * w);
    return slope * d;
}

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
    // The whole block, written once and compiled twice: plain and for AVX2 (see SimdDispatch.h).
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

        const double thresholdLinear = std::max (1e-6, std::pow (10.0, (double) s.thresholdDb / 20.0));
        const double inflateAmount = std::pow (10.0, (double) s.upMaxDb / 20.0) - 1.0;
        const double floorRange = std::max (st.floorRangeDb, 1e-6);

        double maxApplied = 0.0;
        double maxInflateGain = 1.0;

        // One set of ballistics (channel 0's) carries the linked reduction.
        auto& b = st.ballistics[0];
        const auto smoothReduction = [&b] (double gr) noexcept
        {
            b.releaseState = std::max (gr, (1.0 - b.releaseCoef) * gr + b.releaseCoef * b.releaseState);
            double held = b.releaseState;
            if (b.slowReleaseCoef > 0.0)
            {
                b.slowState = flushTiny ((1.0 - b.slowReleaseCoef) * b.releaseState + b.slowReleaseCoef * b.slowState);
                held = std::max (b.releaseState, b.slowState);
            }
            b.attackState = flushTiny ((1.0 - b.attackCoef) * held + b.attackCoef * b.attackState);
            return b.attackState;
        };

        // The block runs in short chunks, each in passes: the detector's logarithms and the gain's
        // power have no sample-to-sample dependency and run as whole loops, apart from the short
        // recursive ballistics. A feedback detector needs the previous sample's gain, so it steps
        // sample by sample.
        double x[2][chunk];
        double level[chunk];
        double applied[chunk];
        float gains[chunk];

        for (int start = 0; start < N; start += chunk)
        {
            const int n = std::min (chunk, N - start);
            float* io[2] = { channels[0] + start, C > 1 ? channels[1] + start : nullptr };

            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    x[c][i] = (double) io[c][i];

            if (filtered)
                EmphasisFilter::processPreChannels (st.emphasis, C, x[0], x[1], n);

            if (feedback)
            {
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

                    double gr = detected > st.curve.thresholdDb ? (detected - st.curve.thresholdDb) * ratioMinusOne : 0.0;
                    applied[i] = smoothReduction (std::min (gr, 40.0));
                    gains[i] = FastMath::dbToGainSingle (-applied[i]);
                    for (int c = 0; c < C; ++c)
                        st.lastGain[c] = gains[i];
                }
            }
            else
            {
                detectLevels (st.detectors, x, C, n, level);

                if (inflating)
                {
                    inflateChunk (st, io, x, level, C, n, audioPath, inflateAmount, thresholdLinear, floorRange, maxInflateGain);
                    continue;
                }

                if (upward)
                {
                    if (u == parallel)
                        for (int i = 0; i < n; ++i)
                            applied[i] = FastMath::gainToDbSingle (std::max (1e-12, 1.0 + st.maxUpGainMinusOne * (double) FastMath::dbToGainSingle (std::min (st.upThresholdDb - level[i], 0.0))));
                    else
                        for (int i = 0; i < n; ++i)
                            applied[i] = level[i] < st.upThresholdDb ? std::min (st.maxUpDb, (1.0 - 1.0 / st.upRatio) * (st.upThresholdDb - level[i])) : 0.0;

                    for (int i = 0; i < n; ++i)
                    {
                        double boost = applied[i];

                        // The fade reads the held level: a single quiet sample (a zero crossing) is no
                        // sign that the signal has gone below the floor.
                        st.upHoldDb = std::max (level[i], st.upHoldDb + st.upHoldFallDb);
                        if (st.upHoldDb < st.floorDb)
                            boost *= std::max (0.0, 1.0 + (st.upHoldDb - st.floorDb) / floorRange);

                        st.upGainDb = st.upGainDb > boost ? boost : (1.0 - st.upReleaseCoef) * boost + st.upReleaseCoef * st.upGainDb;
                        applied[i] = st.upGainDb;
                    }

                    for (int i = 0; i < n; ++i)
                        gains[i] = FastMath::dbToGainSingle (applied[i]);
                }
                else
                {
                    // The static curve with its three cases as selects, so the pass runs as a whole.
                    const double knee = std::max (st.curve.kneeDb, 1e-6);
                    const double slope = 1.0 - 1.0 / st.curve.ratio;
                    for (int i = 0; i < n; ++i)
                    {
                        const double d = level[i] - st.curve.thresholdDb;
                        const double inKnee = slope * (d + 0.5 * knee) * (d + 0.5 * knee) / (2.0 * knee);
                        const double gr = 2.0 * d < -knee ? 0.0 : (2.0 * std::abs (d) <= knee ? inKnee : slope * d);
                        applied[i] = m == opto ? gr * (1.0 + 0.35 * std::min (1.0, gr / 12.0)) : gr;
                    }

                    for (int i = 0; i < n; ++i)
                        applied[i] = smoothReduction (applied[i]);

                    for (int i = 0; i < n; ++i)
                        gains[i] = FastMath::dbToGainSingle (-applied[i]);
                }

                for (int c = 0; c < C; ++c)
                    st.lastGain[c] = gains[n - 1];
            }

            if (audioPath)
            {
                double restored[2][chunk];
                for (int c = 0; c < C; ++c)
                    for (int i = 0; i < n; ++i)
                        restored[c][i] = (double) gains[i] * x[c][i];

                EmphasisFilter::processRestoreChannels (st.emphasis, C, restored[0], restored[1], n);

                for (int c = 0; c < C; ++c)
                    for (int i = 0; i < n; ++i)
                        io[c][i] = (float) restored[c][i];
            }
            else
            {
                for (int c = 0; c < C; ++c)
                    for (int i = 0; i < n; ++i)
                        io[c][i] = gains[i] * io[c][i];
            }

            for (int i = 0; i < n; ++i)
                maxApplied = std::max (maxApplied, applied[i]);
        }

        st.gainReductionDb = inflating ? (float) (20.0 * std::log10 (std::max (maxInflateGain, 1e-12)))
                                       : (float) maxApplied;
    }

    void compressBlockPlain (StationProcessor& st, float* const* channels, int C, int N, bool upward) noexcept
    {
        compressBlock (st, channels, C, N, upward);
    }

    OX_TARGET_AVX2 void compressBlockAvx2 (StationProcessor& st, float* const* channels, int C, int N, bool upward) noexcept
    {
        compressBlock (st, channels, C, N, upward);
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
