#include "engine/StationProcessor.h"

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

    double flushTiny (double x) noexcept { return std::abs (x) < 1e-30 ? 0.0 : x; }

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

void StationProcessor::processCompressor (float* const* channels, int C, int N, bool upward) noexcept
{
    const auto& s = settings;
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
    const double floorRange = std::max (floorRangeDb, 1e-6);

    double maxApplied = 0.0;
    double maxInflateGain = 1.0;
    double x[2] {};

    for (int i = 0; i < N; ++i)
    {
        double level = -200.0;
        for (int c = 0; c < C; ++c)
        {
            const double in = channels[c][i];
            x[c] = filtered ? emphasis[c].processPre (in) : in;

            const double v = feedback ? x[c] * lastGain[c] : x[c];
            const double peakDb = 20.0 * std::log10 (std::max (std::abs (v), 1e-12));
            auto& d = detectors[c];
            double channelLevel = peakDb;
            if (d.blend > 0.0)
            {
                d.meanSquare = flushTiny ((1.0 - d.rmsCoef) * v * v + d.rmsCoef * d.meanSquare);
                channelLevel = d.blend * 10.0 * std::log10 (std::max (d.meanSquare, 1e-24)) + (1.0 - d.blend) * peakDb;
            }
            level = std::max (level, channelLevel);
        }

        if (inflating)
        {
            const double fade = level >= floorDb ? 1.0 : std::max (0.0, 1.0 + (level - floorDb) / floorRange);
            const double amount = inflateAmount * fade;
            for (int c = 0; c < C; ++c)
            {
                const double in = audioPath ? x[c] : (double) channels[c][i];
                const double g = 1.0 + amount / (1.0 + std::abs (in) / thresholdLinear);
                channels[c][i] = (float) (audioPath ? emphasis[c].processRestore (in * g) : in * g);
                maxInflateGain = std::max (maxInflateGain, g);
            }
            continue;
        }

        double applied;
        float gain;
        if (upward)
        {
            double boost = 0.0;
            if (u == lift)
            {
                if (level < upThresholdDb)
                    boost = std::min (maxUpDb, (1.0 - 1.0 / upRatio) * (upThresholdDb - level));
            }
            else
            {
                boost = 20.0 * std::log10 (std::max (1e-12, 1.0 + maxUpGainMinusOne * std::pow (10.0, std::min (upThresholdDb - level, 0.0) / 20.0)));
            }

            // The fade reads the held level: a single quiet sample (a zero crossing) is no
            // sign that the signal has gone below the floor.
            upHoldDb = std::max (level, upHoldDb + upHoldFallDb);
            if (upHoldDb < floorDb)
                boost *= std::max (0.0, 1.0 + (upHoldDb - floorDb) / floorRange);

            upGainDb = upGainDb > boost ? boost : (1.0 - upReleaseCoef) * boost + upReleaseCoef * upGainDb;
            applied = upGainDb;
            gain = (float) std::pow (10.0, applied / 20.0);
        }
        else
        {
            double gr;
            if (feedback)
            {
                gr = level > curve.thresholdDb ? (level - curve.thresholdDb) * ratioMinusOne : 0.0;
                gr = std::min (gr, 40.0);
            }
            else
            {
                gr = staticCurveDb (curve, level);
                if (m == opto)
                    gr *= 1.0 + 0.35 * std::min (1.0, gr / 12.0);
            }

            // One set of ballistics (channel 0's) carries the linked reduction.
            auto& b = ballistics[0];
            b.releaseState = std::max (gr, (1.0 - b.releaseCoef) * gr + b.releaseCoef * b.releaseState);
            double held = b.releaseState;
            if (b.slowReleaseCoef > 0.0)
            {
                b.slowState = flushTiny ((1.0 - b.slowReleaseCoef) * b.releaseState + b.slowReleaseCoef * b.slowState);
                held = std::max (b.releaseState, b.slowState);
            }
            b.attackState = flushTiny ((1.0 - b.attackCoef) * held + b.attackCoef * b.attackState);
            applied = b.attackState;
            gain = (float) std::pow (10.0, -applied / 20.0);
        }

        for (int c = 0; c < C; ++c)
        {
            lastGain[c] = gain;
            channels[c][i] = audioPath ? (float) emphasis[c].processRestore ((double) gain * x[c])
                                       : gain * channels[c][i];
        }
        maxApplied = std::max (maxApplied, applied);
    }

    gainReductionDb = inflating ? (float) (20.0 * std::log10 (std::max (maxInflateGain, 1e-12)))
                                : (float) maxApplied;
}

} // namespace ox
