#include "engine/StationProcessor.h"

#include "engine/ClipCurve.h"

#include <algorithm>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double halfPi = 1.5707963267948966;

    // The plain soft and hard models over a block: one loop around the curve, which vectorises.
    void clipBlock (float* data, int n, double driveGain, double inverseCeiling, double hardness, double ceilingGain) noexcept
    {
        for (int i = 0; i < n; ++i)
            data[i] = (float) (clipCurve ((double) data[i] * driveGain * inverseCeiling, hardness) * ceilingGain);
    }
} // namespace

void StationProcessor::processClipper (float* const* channels, int numChannels, int numSamples) noexcept
{
    const double ceilingGain = std::pow (10.0, (double) settings.ceilingDb / 20.0);
    const double driveGain = std::pow (10.0, (double) settings.driveDb / 20.0);
    const double inverseCeiling = 1.0 / ceilingGain;
    const int model = std::clamp (settings.model, 0, 4);
    const double h = std::clamp ((double) settings.hardness, 0.0, 1.0);
    const double asym = std::clamp ((double) settings.asymmetry, 0.0, 0.9);
    const double k = 1.0 + asym;
    const bool dcOn = model == 2 && settings.asymmetry > 0.0f;
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;

    // The curve depends on nothing but the sample, so unless the blocker or the emphasis adds a
    // recursion the whole block runs as one loop per model, which vectorises.
    const auto curveOf = [&] (double m) noexcept
    {
        switch (model)
        {
            case 0: // Soft: the knee never harder than the cubic
                return clipCurve (m, std::min (0.5, h));
            case 1: // Hard: the knee never softer than the cubic
                return clipCurve (m, std::max (0.5, h));
            case 2: // Asymmetric: negative peaks clip 1 + asymmetry times lower
                return m >= 0.0 ? clipCurve (m, h) : clipCurve (m * k, h) / k;
            case 3: // Foldback: a triangle fold blended in by hardness
            {
                const double w = 0.75 * h;
                return w * twoOverPi * std::asin (std::sin (m * pi * 0.5)) + (1.0 - w) * clipCurve (m, h);
            }
            default: // Sine: a sine fold up to +-3, blended with the clip curve by hardness
            {
                const double w = 0.4 * h;
                return w * clipCurve (m, h) + (1.0 - w) * std::sin (std::clamp (m, -3.0, 3.0) * halfPi);
            }
        }
    };

    const int C = std::min (numChannels, 2);
    if (! useEmphasis && ! dcOn)
    {
        for (int c = 0; c < C; ++c)
        {
            float* data = channels[c];
            if (model == 0)
                clipBlock (data, numSamples, driveGain, inverseCeiling, std::min (0.5, h), ceilingGain);
            else if (model == 1)
                clipBlock (data, numSamples, driveGain, inverseCeiling, std::max (0.5, h), ceilingGain);
            else
                for (int i = 0; i < numSamples; ++i)
                    data[i] = (float) (curveOf ((double) data[i] * driveGain * inverseCeiling) * ceilingGain);
        }
    }
    else
    {
        // In chunks: the emphasis runs over each one as a block around the curve.
        constexpr int chunk = 64;
        double x[2][chunk];
        for (int start = 0; start < numSamples; start += chunk)
        {
            const int n = std::min (chunk, numSamples - start);
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    x[c][i] = (double) channels[c][start + i];

            if (useEmphasis)
                EmphasisFilter::processPreChannels (emphasis, C, x[0], x[1], n);

            for (int c = 0; c < C; ++c)
            {
                auto& blocker = dcBlockers[c];
                for (int i = 0; i < n; ++i)
                {
                    double y = curveOf (x[c][i] * driveGain * inverseCeiling) * ceilingGain;

                    if (dcOn)
                    {
                        double z = (y - blocker.x1) + blocker.coef * blocker.y1;
                        blocker.x1 = y;
                        if (std::abs (z) < 1.0e-30)
                            z = 0.0;
                        blocker.y1 = z;
                        y = z;
                    }
                    x[c][i] = y;
                }
            }

            if (useEmphasis)
                EmphasisFilter::processRestoreChannels (emphasis, C, x[0], x[1], n);

            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    channels[c][start + i] = (float) x[c][i];
        }
    }

    gainReductionDb = 0.0f;
}

} // namespace ox
