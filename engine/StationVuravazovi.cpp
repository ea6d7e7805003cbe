#include "engine/StationProcessor.h"

#include "engine/ShaperCurve.h"

#include <algorithm>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double stateFloor = 1.0e-30;

    inline double flushTiny (double v) noexcept { return std::abs (v) < stateFloor ? 0.0 : v; }

    inline void followEnvelope (EnvelopeFollower& e, double x) noexcept
    {
        const double a = std::abs (x);
        const double c = a > e.state ? e.attackCoef : e.releaseCoef;
        e.state = flushTiny ((1.0 - c) * a + c * e.state);
    }

    // The harmonic generator of "Kernel": Chebyshev partials 2 to 5 on top of tanh, weighted
    // by powers of the envelope so that they grow with the level.
    inline double kernelHarmonics (double x, double envelope) noexcept
    {
        const double w = std::tanh (x);
        const double a = std::min (1.0, envelope);
        const double w2 = w * w;
        const double t2 = 2.0 * w2 - 1.0;
        const double t3 = (4.0 * w2 - 3.0) * w;
        const double t4 = 8.0 * w2 * w2 - 8.0 * w2 + 1.0;
        const double t5 = ((16.0 * w2 - 20.0) * w2 + 5.0) * w;
        return w + 0.16 * a * a * t2 + 0.22 * a * t3 + 0.05 * a * a * a * t4 + 0.1 * a * a * a * a * t5;
    }
} // namespace

void StationProcessor::processVuravazovi (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int model = std::clamp (settings.model, 0, ShaperCurve::numModels - 1);
    const double driveGain = std::pow (10.0, (double) settings.driveDb / 20.0);
    const double outGain = std::pow (10.0, (double) compensationDb / 20.0);
    const bool antiAliased = ShaperCurve::isAntiAliased (model);
    const bool biased = model == 3 || model == 4;
    const double bias = biased ? std::clamp ((double) settings.asymmetry, 0.0, 1.0) : 0.0;
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;

    for (int c = 0; c < std::min (numChannels, 2); ++c)
    {
        float* data = channels[c];
        auto& blocker = dcBlockers[c];
        auto& shelf = lowShelves[c];
        double& previous = adaaPrevious[c];

        for (int i = 0; i < numSamples; ++i)
        {
            double x = data[i];

            if (useEmphasis)
                x = emphasis[c].processPre (x);

            x *= driveGain;

            if (bias > 0.0)
            {
                followEnvelope (biasEnvelopes[c], x);
                x -= 0.35 * bias * std::min (2.0, biasEnvelopes[c].state);
            }

            if (model == 2)
            {
                shelf.preState = flushTiny ((1.0 - shelf.coef) * x + shelf.coef * shelf.preState);
                x += (shelf.gain - 1.0) * shelf.preState;
            }

            double y;
            if (model == 7)
            {
                followEnvelope (kernelEnvelopes[c], x);
                y = kernelHarmonics (x, kernelEnvelopes[c].state);
            }
            else
            {
                if (antiAliased)
                {
                    const double p = previous;
                    y = std::abs (x - p) < 1.0e-9
                            ? ShaperCurve::apply (model, (p + x) * 0.5)
                            : (ShaperCurve::antiderivative (model, x) - ShaperCurve::antiderivative (model, p)) / (x - p);
                    previous = x;
                }
                else
                {
                    y = ShaperCurve::apply (model, x);
                }

                if (model == 2)
                {
                    y = (y - (shelf.gain - 1.0) * shelf.coef * shelf.postState) / shelf.norm;
                    shelf.postState = flushTiny ((1.0 - shelf.coef) * y + shelf.coef * shelf.postState);
                }
            }

            double z = flushTiny ((y - blocker.x1) + blocker.coef * blocker.y1);
            blocker.x1 = y;
            blocker.y1 = z;

            if (useEmphasis)
                z = emphasis[c].processRestore (z);

            data[i] = (float) (z * outGain);
        }
    }

    gainReductionDb = 0.0f;
}

} // namespace ox
