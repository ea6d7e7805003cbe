#include "engine/StationProcessor.h"

#include "engine/FastMath.h"
#include "engine/ShaperCurve.h"
#include "engine/SimdDispatch.h"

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

    // tanh of the curves whose result is a sample: in single precision, a few units in a
    // float's last place from the exact value, eight lanes to a vector.
    [[gnu::always_inline]] inline double sampleTanh (double x) noexcept { return (double) FastMath::tanhSingle ((float) x); }

    // The stateless curves that inline: tanh taken from the inline maths, and the anti-aliased
    // models' curves from their shared definitions, so that the loops over a chunk vectorise.
    template <int Model>
    [[gnu::always_inline]] inline double inlineCurve (double x) noexcept
    {
        if constexpr (Model == 0)
            return sampleTanh (x);
        else if constexpr (Model == 1)
            return shaperCurves::glass (x);
        else if constexpr (Model == 2)
            return shaperCurves::iron (x);
        else if constexpr (Model == 3)
        {
            const double t = sampleTanh (x >= 0.0 ? x : 1.4 * x);
            return x >= 0.0 ? t : t / 1.4;
        }
        else if constexpr (Model == 4)
        {
            const double k = x >= 0.0 ? 1.0 : 1.18;
            return sampleTanh (1.6 * k * x) / (1.6 * k) * k;
        }
        else
            return shaperCurves::hard (x);
    }

    template <int Model>
    [[gnu::always_inline]] inline double inlineAntiderivative (double x) noexcept
    {
        if constexpr (Model == 1)
            return shaperCurves::glassAntiderivative (x);
        else if constexpr (Model == 2)
            return shaperCurves::ironAntiderivative (x);
        else
            return shaperCurves::hardAntiderivative (x);
    }

    // One channel's curve over a chunk: the input (the block's floats, or doubles from the
    // stages before) times the drive, then the curve. n is at most chunk.
    template <typename Sample>
    struct CurveJob
    {
        const Sample* x;
        double drive;
        double* y;
        int n;
        double* previous; // the anti-aliasing's previous curve input
    };

    template <int Model, typename Sample>
    [[gnu::always_inline]] inline void inlineCurvePass (const CurveJob<Sample>& job) noexcept
    {
        const int n = job.n;
        if constexpr (Model == 0 || Model == 3 || Model == 4)
        {
            for (int i = 0; i < n; ++i)
                job.y[i] = inlineCurve<Model> ((double) job.x[i] * job.drive);
        }
        else
        {
            // First-order antiderivative anti-aliasing. Each sample's antiderivative serves twice,
            // as F(x) now and as F(p) for the next sample; with the previous input in front of
            // the chunk, every sample reads its pair from the same two arrays.
            double in[chunk + 1];
            double antiderivative[chunk + 1];
            in[0] = *job.previous;
            antiderivative[0] = inlineAntiderivative<Model> (in[0]);
            for (int i = 0; i < n; ++i)
            {
                in[i + 1] = (double) job.x[i] * job.drive;
                antiderivative[i + 1] = inlineAntiderivative<Model> (in[i + 1]);
            }
            for (int i = 0; i < n; ++i)
            {
                const double p = in[i], v = in[i + 1];
                job.y[i] = std::abs (v - p) < 1.0e-9 ? inlineCurve<Model> ((p + v) * 0.5)
                                                     : (antiderivative[i + 1] - antiderivative[i]) / (v - p);
            }
            *job.previous = in[n];
        }
    }

    template <typename Sample>
    [[gnu::always_inline]] inline void inlineCurveForModel (int model, const CurveJob<Sample>& job) noexcept
    {
        switch (model)
        {
            case 0:
                inlineCurvePass<0> (job);
                break;
            case 1:
                inlineCurvePass<1> (job);
                break;
            case 2:
                inlineCurvePass<2> (job);
                break;
            case 3:
                inlineCurvePass<3> (job);
                break;
            case 4:
                inlineCurvePass<4> (job);
                break;
            default:
                inlineCurvePass<8> (job);
                break;
        }
    }

    // Written once, built twice: plain, and for AVX2, which works four samples at a time. GCC
    // does not inline the inline maths into a function built for another target on its own
    // accord; flatten makes it, or the wide build would call tanh one sample at a time. The
    // plain build is flattened too: left to itself GCC keeps tanh out of line there as well.
    template <typename Sample>
    [[gnu::flatten]] void inlineCurvePlain (int model, const CurveJob<Sample>& job) noexcept
    {
        inlineCurveForModel (model, job);
    }

    template <typename Sample>
    OX_TARGET_AVX2 [[gnu::flatten]] void inlineCurveAvx2 (int model, const CurveJob<Sample>& job) noexcept
    {
        inlineCurveForModel (model, job);
    }

    constexpr bool hasInlineCurve (int model) noexcept { return model <= 4 || model == 8; }

    template <typename Sample>
    void inlineCurve (int model, const CurveJob<Sample>& job) noexcept
    {
        if (simd::useAvx2())
            inlineCurveAvx2 (model, job);
        else
            inlineCurvePlain (model, job);
    }

    // The models that call the library ("Fold", "Diode") or carry an envelope ("Kernel").
    void libraryCurve (int model, const double* x, double* y, int n, double& previous, EnvelopeFollower& envelope) noexcept
    {
        if (model == 5)
        {
            for (int i = 0; i < n; ++i)
                y[i] = std::sin (2.6 * FastMath::tanh (0.6 * x[i]));
        }
        else if (model == 7)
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
        else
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
    }

    // The two channels' DC blockers recur side by side, from y into z.
    void blockDcStereo (DcBlocker& left, DcBlocker& right, const double* y0, const double* y1, double* z0, double* z1, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            z0[i] = flushTiny ((y0[i] - left.x1) + left.coef * left.y1);
            z1[i] = flushTiny ((y1[i] - right.x1) + right.coef * right.y1);
            left.x1 = y0[i];
            left.y1 = z0[i];
            right.x1 = y1[i];
            right.y1 = z1[i];
        }
    }

    // The same without the flush of tiny states. Flushing only changes a value that is not zero
    // but smaller than the floor, so while no output is such a value the result is the flushed
    // recursion's, bit for bit, at the cost of a multiply and an add per sample. Returns false,
    // with the states unchanged, when some output needs the flush: then the chunk runs through
    // the flushing recursion instead.
    bool blockDcStereoUnflushed (DcBlocker& left, DcBlocker& right, const double* y0, const double* y1, double* z0, double* z1, int n) noexcept
    {
        // The check rides along with the recursion, which waits on its multiply and add anyway:
        // first only whether an output is below the floor, which in silence every zero is; the
        // few chunks where one is then look for one that is not zero.
        double lx = left.x1, ly = left.y1, rx = right.x1, ry = right.y1;
        int small = 0;
        for (int i = 0; i < n; ++i)
        {
            ly = (y0[i] - lx) + left.coef * ly;
            ry = (y1[i] - rx) + right.coef * ry;
            lx = y0[i];
            rx = y1[i];
            z0[i] = ly;
            z1[i] = ry;
            small |= (int) (std::abs (ly) < stateFloor) | (int) (std::abs (ry) < stateFloor);
        }

        if (small != 0)
            for (int i = 0; i < n; ++i)
                if ((z0[i] != 0.0 && std::abs (z0[i]) < stateFloor) || (z1[i] != 0.0 && std::abs (z1[i]) < stateFloor))
                    return false;

        left.x1 = lx;
        left.y1 = ly;
        right.x1 = rx;
        right.y1 = ry;
        return true;
    }
} // namespace

void StationProcessor::processVuravazovi (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int model = std::clamp (settings.model, 0, ShaperCurve::numModels - 1);
    const double outGain = compensationGain;
    const bool antiAliased = ShaperCurve::isAntiAliased (model);
    const bool biased = model == 3 || model == 4;
    const double bias = biased ? std::clamp ((double) settings.asymmetry, 0.0, 1.0) : 0.0;
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;
    const int C = std::min (numChannels, 2);
    const bool preRecursion = bias > 0.0 || model == 2;
    const bool inlineModel = hasInlineCurve (model);

    // Each chunk runs in passes: the recursive stages before the curve, the curve over the whole
    // chunk (stateless but for the anti-aliasing's previous input, so it vectorises), then the
    // recursive stages after it. Every channel keeps its own states, so the order of the
    // samples inside each stage is the order they always had. x holds the curve's input, and once
    // the curve has read it, the blockers' output.
    double x[2][chunk];
    double y[2][chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // Without the emphasis or a recursion before the curve, the curve reads the block's
        // floats straight away.
        const bool direct = ! useEmphasis && ! preRecursion && inlineModel;

        if (! direct)
        {
            for (int c = 0; c < C; ++c)
                for (int i = 0; i < n; ++i)
                    x[c][i] = (double) channels[c][start + i];
        }

        if (useEmphasis)
            EmphasisFilter::processPreChannels (emphasis, C, x[0], x[1], n);

        for (int c = 0; c < C; ++c)
        {
            double* in = x[c];

            if (direct)
            {
                inlineCurve<float> (model, { channels[c] + start, driveGain, y[c], n, &adaaPrevious[c] });
                continue;
            }

            if (! preRecursion)
            {
                if (inlineModel)
                {
                    inlineCurve<double> (model, { in, driveGain, y[c], n, &adaaPrevious[c] });
                    continue;
                }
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

            // The driven input stands in `in`: the curve adds no second drive.
            if (inlineModel)
                inlineCurve<double> (model, { in, 1.0, y[c], n, &adaaPrevious[c] });
            else
                libraryCurve (model, in, y[c], n, adaaPrevious[c], kernelEnvelopes[c]);
        }

        if (C == 2 && model != 2)
        {
            if (! blockDcStereoUnflushed (dcBlockers[0], dcBlockers[1], y[0], y[1], x[0], x[1], n))
                blockDcStereo (dcBlockers[0], dcBlockers[1], y[0], y[1], x[0], x[1], n);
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
                    x[c][i] = z;
                }
            }
        }

        if (useEmphasis)
            EmphasisFilter::processRestoreChannels (emphasis, C, x[0], x[1], n);

        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                channels[c][start + i] = (float) (x[c][i] * outGain);
    }

    gainReductionDb = 0.0f;
}

} // namespace ox
