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

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float* data = channels[c];
        auto& blocker = dcBlockers[c];

        for (int i = 0; i < numSamples; ++i)
        {
            double x = data[i];
            if (useEmphasis)
                x = emphasis[c].processPre (x);

            const double m = x * driveGain * inverseCeiling;
            double y;
            switch (model)
            {
                case 0: // Soft: the knee never harder than the cubic
                    y = clipCurve (m, std::min (0.5, h));
                    break;
                case 1: // Hard: the knee never softer than the cubic
                    y = clipCurve (m, std::max (0.5, h));
                    break;
                case 2: // Asymmetric: negative peaks clip 1 + asymmetry times lower
                    y = m >= 0.0 ? clipCurve (m, h) : clipCurve (m * k, h) / k;
                    break;
                case 3: // Foldback: a triangle fold blended in by hardness
                {
                    const double w = 0.75 * h;
                    y = w * twoOverPi * std::asin (std::sin (m * pi * 0.5)) + (1.0 - w) * clipCurve (m, h);
                    break;
                }
                default: // Sine: a sine fold up to +-3, blended with the clip curve by hardness
                {
                    const double w = 0.4 * h;
                    y = w * clipCurve (m, h) + (1.0 - w) * std::sin (std::clamp (m, -3.0, 3.0) * halfPi);
                    break;
                }
            }

            y *= ceilingGain;

            if (dcOn)
            {
                double z = (y - blocker.x1) + blocker.coef * blocker.y1;
                blocker.x1 = y;
                if (std::abs (z) < 1.0e-30)
                    z = 0.0;
                blocker.y1 = z;
                y = z;
            }

            if (useEmphasis)
                y = emphasis[c].processRestore (y);

            data[i] = (float) y;
        }
    }

    gainReductionDb = 0.0f;
}

} // namespace ox
