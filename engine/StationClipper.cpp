#include "engine/StationProcessor.h"

#include "engine/ClipCurve.h"
#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr double twoOverPi = 0.6366197723675814;
    constexpr double halfPi = 1.5707963267948966;

    // What the memoryless block loops need: the gains around the curve, the knee and the
    // asymmetry. A knee of 1 is hardness 0.5 exactly (the cubic alone), 2 is hardness 1 (the
    // hard clip alone): the two hardnesses that the models' defaults and extremes land on,
    // where the blend would work out a knee only to multiply it by zero. The samples are the
    // block's floats, or a chunk's doubles between the emphasis and the blocker.
    template <typename Sample>
    struct ClipBlock
    {
        Sample* data;
        int n;
        double driveGain, inverseCeiling, ceilingGain;
        double hardness;
        int knee;
        double k; // 1 + asymmetry: only "Asymmetric" reads it
    };

    template <int Knee>
    [[gnu::always_inline]] inline double kneeCurve (double m, double hardness) noexcept
    {
        if constexpr (Knee == 1)
            return clipCurveCubicOnly (m);
        else if constexpr (Knee == 2)
            return clipCurveHardOnly (m);
        else
            return clipCurve (m, hardness);
    }

    // The soft and hard models (and "Asymmetric" without its blocker) over a block: one loop
    // around the curve, which vectorises.
    template <int Knee, bool Asymmetric, typename Sample>
    [[gnu::always_inline]] inline void clipLoop (const ClipBlock<Sample>& b) noexcept
    {
        Sample* const data = b.data;
        for (int i = 0; i < b.n; ++i)
        {
            const double m = (double) data[i] * b.driveGain * b.inverseCeiling;
            double y;
            if constexpr (Asymmetric)
                y = m >= 0.0 ? kneeCurve<Knee> (m, b.hardness) : kneeCurve<Knee> (m * b.k, b.hardness) / b.k;
            else
                y = kneeCurve<Knee> (m, b.hardness);
            data[i] = (Sample) (y * b.ceilingGain);
        }
    }

    template <bool Asymmetric, typename Sample>
    [[gnu::always_inline]] inline void clipLoopForKnee (const ClipBlock<Sample>& b) noexcept
    {
        if (b.knee == 1)
            clipLoop<1, Asymmetric> (b);
        else if (b.knee == 2)
            clipLoop<2, Asymmetric> (b);
        else
            clipLoop<0, Asymmetric> (b);
    }

    // Written once, built twice: plain, and for AVX2, which works four samples at a time
    // (flatten: GCC inlines helpers into a function built for another target only when made to).
    template <typename Sample>
    [[gnu::flatten]] void clipBlockPlain (const ClipBlock<Sample>& b, bool asymmetric) noexcept
    {
        if (asymmetric)
            clipLoopForKnee<true> (b);
        else
            clipLoopForKnee<false> (b);
    }

    template <typename Sample>
    OX_TARGET_AVX2 [[gnu::flatten]] void clipBlockAvx2 (const ClipBlock<Sample>& b, bool asymmetric) noexcept
    {
        if (asymmetric)
            clipLoopForKnee<true> (b);
        else
            clipLoopForKnee<false> (b);
    }

    template <typename Sample>
    void clipBlock (const ClipBlock<Sample>& b, bool asymmetric) noexcept
    {
        if (simd::useAvx2())
            clipBlockAvx2 (b, asymmetric);
        else
            clipBlockPlain (b, asymmetric);
    }

    int kneeOf (double hardness) noexcept { return hardness == 0.5 ? 1 : (hardness == 1.0 ? 2 : 0); }
} // namespace

void StationProcessor::processClipper (float* const* channels, int numChannels, int numSamples) noexcept
{
    const double inverseCeiling = 1.0 / ceilingGain;
    const int model = std::clamp (settings.model, 0, 4);
    const double h = std::clamp ((double) settings.hardness, 0.0, 1.0);
    const double asym = std::clamp ((double) settings.asymmetry, 0.0, 0.9);
    const double k = 1.0 + asym;
    const bool dcOn = model == 2 && settings.asymmetry > 0.0f;
    const bool useEmphasis = settings.emphasisOn && settings.emphasisScope == 0 && settings.emphasisRoute != 0;

    // The two folds, which call the library's sine.
    const auto foldCurve = [&] (double m) noexcept
    {
        if (model == 3) // Foldback: a triangle fold blended in by hardness
        {
            const double w = 0.75 * h;
            return w * twoOverPi * std::asin (std::sin (m * pi * 0.5)) + (1.0 - w) * clipCurve (m, h);
        }

        // Sine: a sine fold up to +-3, blended with the clip curve by hardness
        const double w = 0.4 * h;
        return w * clipCurve (m, h) + (1.0 - w) * std::sin (std::clamp (m, -3.0, 3.0) * halfPi);
    };

    const int C = std::min (numChannels, 2);
    // "Soft" keeps the knee no harder than the cubic, "Hard" no softer; "Asymmetric" clips the
    // negative peaks 1 + asymmetry times lower (in clipLoop).
    const double hardness = model == 0 ? std::min (0.5, h) : (model == 1 ? std::max (0.5, h) : h);
    if (! useEmphasis && ! dcOn)
    {
        // The curve depends on nothing but the sample: the soft, hard and asymmetric models run
        // as one loop per block, which vectorises; the folds call the library's sine.
        for (int c = 0; c < C; ++c)
        {
            float* data = channels[c];
            if (model <= 2)
                clipBlock<float> ({ data, numSamples, driveGain, inverseCeiling, ceilingGain, hardness, kneeOf (hardness), k }, model == 2);
            else
                for (int i = 0; i < numSamples; ++i)
                    data[i] = (float) (foldCurve ((double) data[i] * driveGain * inverseCeiling) * ceilingGain);
        }
    }
    else
    {
        // In chunks: the emphasis runs over each one as a block around the curve, and the
        // blocker's recursion after the curve's pass.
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
                double* v = x[c];
                if (model <= 2)
                    clipBlock<double> ({ v, n, driveGain, inverseCeiling, ceilingGain, hardness, kneeOf (hardness), k }, model == 2);
                else
                    for (int i = 0; i < n; ++i)
                        v[i] = foldCurve (v[i] * driveGain * inverseCeiling) * ceilingGain;

                if (dcOn)
                {
                    auto& blocker = dcBlockers[c];
                    for (int i = 0; i < n; ++i)
                    {
                        double z = (v[i] - blocker.x1) + blocker.coef * blocker.y1;
                        blocker.x1 = v[i];
                        if (std::abs (z) < 1.0e-30)
                            z = 0.0;
                        blocker.y1 = z;
                        v[i] = z;
                    }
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
