#include "engine/StationProcessor.h"

#include "engine/FastMath.h"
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
        const double w = FastMath::tanh (x);
        const double a = std::min (1.0, envelope);
        const double w2 = w * w;
        const double t2 = 2.0 * w2 - 1.0;
        const double t3 = (4.0 * w2 - 3.0) * w;
        const double t4 = 8.0 * w2 * w2 - 8.0 * w2 + 1.0;
        const double t5 = ((16.0 * w2 - 20.0) * w2 + 5.0) * w;
        return w + 0.16 * a * a * t2 + 0.22 * a * t3 + 0.05 * a * a * a * t4 + 0.1 * a * a * a * a * t5;
    }

    constexpr int chunk = 64; // samples per pass

    // The curves without state, tanh taken inline so that the common models vectorise.
    void plainCurve (int model, const double* x, double* y, int n) noexcept
    {
        switch (model)
        {
            case 0:
                for (int i = 0; i < n; ++i)
                    y[i] = FastMath::tanh (x[i]);
                break;
            case 3:
                for (int i = 0; i < n; ++i)
                {
                    const double t = FastMath::tanh (x[i] >= 0.0 ? x[i] : 1.4 * x[i]);
                    y[i] = x[i] >= 0.0 ? t : t / 1.4;
                }
                break;
            case 4:
                for (int i = 0; i < n; ++i)
                {
                    const double k = x[i] >= 0.0 ? 1.0 : 1.18;
                    y[i] = FastMath::tanh (1.6 * k * x[i]) / (1.6 * k) * k;
                }
                break;
            case 5:
                for (int i = 0; i < n; ++i)
                    y[i] = std::sin (2.6 * FastMath::tanh (0.6 * x[i]));
                break;
            default:
                for (int i = 0; i < n; ++i)
                    y[i] = ShaperCurve::apply (model, x[i]);
                break;
        }
    }

    // First-order antiderivative anti-aliasing: each sample's antiderivative serves twice, as
    // F(x) now and as F(p) for the next sample.
    void antiAliasedCurve (int model, const double* x, double* y, int n, double& previous) noexcept
    {
        double antiderivative[chunk];
        for (int i = 0; i < n; ++i)
            antiderivative[i] = ShaperCurve::antiderivative (model, x[i]);

        double p = previous;
        double previousAntiderivative = ShaperCurve::antiderivative (model, p);
        for (int i = 0; i < n; ++i)
        {
            y[i] = std::abs (x[i] - p) < 1.0e-9 ? ShaperCurve::apply (model, (p + x[i]) * 0.5)
                                                : (antiderivative[i] - previousAntiderivative) / (x[i] - p);
            p = x[i];
            previousAntiderivative = antiderivative[i];
        }
        previous = p;
    }

    void kernelCurve (const double* x, double* y, int n, EnvelopeFollower& envelope) noexcept
    {
        double level[chunk];
        for (int i = 0; i < n; ++i)
        {
            followEnvelope (envelope, x[i]);
            level[i] = envelope.state;
        }
        for (int i = 0; i < n; ++i)
            y[i] = kernelHarmonics (x[i], level[i]);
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
    const int C = std::min (numChannels, 2);

    // Each chunk runs in passes: the recursive stages before the curve, the curve over the whole
    // chunk (stateless but for the anti-aliasing's previous input, so it vectorises), then the
    // recursive stages after it. Every channel keeps its own states, so the order of the
    // samples inside each stage is the order they always had.
    double x[2][chunk];
    double y[2][chunk];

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
            double* in = x[c];

            if (bias <= 0.0 && model != 2)
            {
                for (int i = 0; i < n; ++i)
                    in[i] *= driveGain;
            }
            else
            {
                auto& shelf = lowShelves[c];
                for (int i = 0; i < n; ++i)
                {
                    double v = in[i] * driveGain;

                    if (bias > 0.0)
                    {
                        followEnvelope (biasEnvelopes[c], v);
                        v -= 0.35 * bias * std::min (2.0, biasEnvelopes[c].state);
                    }

                    if (model == 2)
                    {
                        shelf.preState = flushTiny ((1.0 - shelf.coef) * v + shelf.coef * shelf.preState);
                        v += (shelf.gain - 1.0) * shelf.preState;
                    }
                    in[i] = v;
                }
            }

            if (antiAliased)
                antiAliasedCurve (model, in, y[c], n, adaaPrevious[c]);
            else if (model == 7)
                kernelCurve (in, y[c], n, kernelEnvelopes[c]);
            else
                plainCurve (model, in, y[c], n);
        }

        if (C == 2 && model != 2)
        {
            // The two channels' DC blockers recur side by side.
            auto& left = dcBlockers[0];
            auto& right = dcBlockers[1];
            for (int i = 0; i < n; ++i)
            {
                const double z0 = flushTiny ((y[0][i] - left.x1) + left.coef * left.y1);
                const double z1 = flushTiny ((y[1][i] - right.x1) + right.coef * right.y1);
                left.x1 = y[0][i];
                left.y1 = z0;
                right.x1 = y[1][i];
                right.y1 = z1;
                y[0][i] = z0;
                y[1][i] = z1;
            }
        }
        else
        {
            for (int c = 0; c < C; ++c)
            {
                auto& blocker = dcBlockers[c];
                auto& shelf = lowShelves[c];

                for (int i = 0; i < n; ++i)
                {
                    double v = y[c][i];
                    if (model == 2)
                    {
                        v = (v - (shelf.gain - 1.0) * shelf.coef * shelf.postState) / shelf.norm;
                        shelf.postState = flushTiny ((1.0 - shelf.coef) * v + shelf.coef * shelf.postState);
                    }

                    const double z = flushTiny ((v - blocker.x1) + blocker.coef * blocker.y1);
                    blocker.x1 = v;
                    blocker.y1 = z;
                    y[c][i] = z;
                }
            }
        }

        if (useEmphasis)
            EmphasisFilter::processRestoreChannels (emphasis, C, y[0], y[1], n);

        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][start + i] = (float) (y[c][i] * outGain);
    }

    gainReductionDb = 0.0f;
}

} // namespace ox
