// The emphasis filter over whole blocks: the sections' chains as a pipeline across vector lanes.
#include "engine/EmphasisFilter.h"
#include "engine/SimdDispatch.h"

#include <algorithm>

namespace ox
{

namespace
{
    constexpr int maxSections = 4 + EmphasisFilter::maxPartials;
    constexpr int lanes = 4;

    // Four doubles: one AVX register, or two SSE2 registers in the plain build. Both builds do
    // the same rounded operations lane by lane, so they agree bit for bit.
    typedef double Lanes __attribute__ ((vector_size (32)));

    /** The sections a call runs, in the order processPre or processRestore takes them. */
    struct SectionList
    {
        Biquad* sections[maxSections];
        int count = 0;
        bool inverse = false; // processInverse instead of processForward
    };

    SectionList preSections (EmphasisFilter& f) noexcept
    {
        SectionList list;
        for (auto& s : f.bandSections)
            if (s.type != 0)
                list.sections[list.count++] = &s;
        for (int n = 0; n < f.numPartials; ++n)
            if (f.partialSections[n].type != 0)
                list.sections[list.count++] = &f.partialSections[n];
        return list;
    }

    SectionList restoreSections (EmphasisFilter& f) noexcept
    {
        SectionList list;
        list.inverse = f.mirrorIsUnity;
        for (int n = f.numPartials; --n >= 0;)
            if (f.partialRestoreSections[n].type != 0)
                list.sections[list.count++] = &f.partialRestoreSections[n];
        for (int b = 4; --b >= 0;)
            if (f.bandRestoreActive[b] && f.bandRestoreSections[b].type != 0)
                list.sections[list.count++] = &f.bandRestoreSections[b];
        return list;
    }

    /*  A cascade is serial in time, but its stages need not run on the same sample. The lanes
        hold C channels times P = 4 / C stages; stage s works on sample t - s D while stage s - 1
        works on sample t - (s - 1) D, and each step hands a stage what the stage before it gave
        D steps earlier. Each stage runs G sections, so one step advances P G sections of every
        channel at once, and each section's own recursion still sees its samples in order: the
        result is exactly that of the per-sample calls.

        The skew D keeps the steps apart: a stage's output takes the latency of all G sections,
        and with D > 1 the next D steps need none of it, so they overlap.
    */
    constexpr int maxGroup = 6;
    constexpr int skewSteps = 4; // D: enough to cover a stage of forward sections

    struct Pass
    {
        // Per section of a stage: a1, a2, a3, then the output's weights of the input and the two
        // states, or the inverse's. Padding sections pass their input through unchanged.
        Lanes k[maxGroup][6];
        Lanes s1[maxGroup], s2[maxGroup];
        Biquad* owner[maxGroup][lanes];
    };

    void setUpPass (Pass& p, const SectionList* const* lists, int C, int first, int G) noexcept
    {
        for (int g = 0; g < G; ++g)
            for (int lane = 0; lane < lanes; ++lane)
            {
                const auto& list = *lists[lane % C];
                const int j = first + (lane / C) * G + g;
                Biquad* s = j < list.count ? list.sections[j] : nullptr;
                p.owner[g][lane] = s;
                const Biquad identity;
                const Biquad& d = s != nullptr ? *s : identity;
                p.k[g][0][lane] = d.a1;
                p.k[g][1][lane] = d.a2;
                p.k[g][2][lane] = d.a3;
                p.k[g][3][lane] = list.inverse ? d.inverseGain : d.direct;
                p.k[g][4][lane] = list.inverse ? d.inverseC1 : d.outputC1;
                p.k[g][5][lane] = list.inverse ? d.inverseC2 : d.outputC2;
                p.s1[g][lane] = s != nullptr ? s->ic1eq : 0.0;
                p.s2[g][lane] = s != nullptr ? s->ic2eq : 0.0;
            }
    }

    void finishPass (const Pass& p, int G) noexcept
    {
        for (int g = 0; g < G; ++g)
            for (int lane = 0; lane < lanes; ++lane)
                if (auto* s = p.owner[g][lane])
                {
                    s->ic1eq = p.s1[g][lane];
                    s->ic2eq = p.s2[g][lane];
                }
    }

    // The same operations in the same order as Biquad::processForward and processInverse.
    template <int G, bool inverse>
    inline __attribute__ ((always_inline)) void runSections (const Lanes (*k)[6], Lanes* s1, Lanes* s2, Lanes& v) noexcept
    {
        for (int g = 0; g < G; ++g)
        {
            // Forward, w is the output; backwards, the input solved for. Either way the states
            // then move as the forward section's do on its input.
            const Lanes w = k[g][3] * v + (k[g][4] * s1[g] + k[g][5] * s2[g]);
            const Lanes x = inverse ? w : v;
            const Lanes d = x - s2[g];
            const Lanes bp = k[g][0] * s1[g] + k[g][1] * d;
            const Lanes lp = s2[g] + k[g][1] * s1[g] + k[g][2] * d;
            s1[g] = 2.0 * bp - s1[g];
            s2[g] = 2.0 * lp - s2[g];
            v = w;
        }
    }

    template <int C, int G, bool inverse, int skew>
    struct Pipeline
    {
        static constexpr int P = lanes / C; // stages
        static constexpr int fill = (P - 1) * skew; // steps before the last stage has a sample

        const Lanes (*k)[6];
        double* x0;
        double* x1;
        int n;
        Lanes s1[G], s2[G];

        // Stage s takes the output that stage s - 1 left in v, and stage 0 the next sample.
        // Built element by element, which both builds turn into register moves.
        inline __attribute__ ((always_inline)) void feed (Lanes& v, int t) const noexcept
        {
            const double a = t < n ? x0[t] : 0.0;
            if constexpr (C > 1)
                v = Lanes { a, t < n ? x1[t] : 0.0, v[0], v[1] };
            else
                v = Lanes { a, v[0], v[1], v[2] };
        }

        inline __attribute__ ((always_inline)) void drain (const Lanes& v, int t) const noexcept
        {
            if (t >= fill)
            {
                x0[t - fill] = v[C * (P - 1)];
                if (C > 1)
                    x1[t - fill] = v[C * (P - 1) + 1];
            }
        }

        inline __attribute__ ((always_inline)) void step (Lanes& v, int t) noexcept
        {
            feed (v, t);
            runSections<G, inverse> (k, s1, s2, v);
            drain (v, t);
        }

        // While the pipeline fills and drains, stages with no sample of their own keep their states.
        inline __attribute__ ((always_inline)) void edgeStep (Lanes& v, int t) noexcept
        {
            Lanes old1[G], old2[G];
            for (int g = 0; g < G; ++g)
            {
                old1[g] = s1[g];
                old2[g] = s2[g];
            }

            step (v, t);

            for (int lane = 0; lane < lanes; ++lane)
            {
                const int sample = t - (lane / C) * skew;
                if (sample < 0 || sample >= n)
                    for (int g = 0; g < G; ++g)
                    {
                        s1[g][lane] = old1[g][lane];
                        s2[g][lane] = old2[g][lane];
                    }
            }
        }

        inline __attribute__ ((always_inline)) void run() noexcept
        {
            Lanes ring[skew] {};
            const int steps = n + fill;
            const int fillEnd = std::min (fill, steps);
            int t = 0;
            for (; t < fillEnd; ++t)
                edgeStep (ring[t % skew], t);

            // fill is a multiple of the skew, so ring[u] holds step t + u here.
            for (; t + skew <= n; t += skew)
                for (int u = 0; u < skew; ++u)
                    step (ring[u], t + u);

            for (; t < n; ++t)
                step (ring[t % skew], t);

            for (; t < steps; ++t)
                edgeStep (ring[t % skew], t);
        }
    };

    template <int C, int G, bool inverse, int skew>
    inline __attribute__ ((always_inline)) void runPass (Pass& p, double* x0, double* x1, int n) noexcept
    {
        Pipeline<C, G, inverse, skew> pipe { p.k, x0, x1, n, {}, {} };
        for (int g = 0; g < G; ++g)
        {
            pipe.s1[g] = p.s1[g];
            pipe.s2[g] = p.s2[g];
        }

        pipe.run();

        for (int g = 0; g < G; ++g)
        {
            p.s1[g] = pipe.s1[g];
            p.s2[g] = pipe.s2[g];
        }
    }

    template <int C, bool inverse, int maxG, int skew>
    inline __attribute__ ((always_inline)) void runCascade (const SectionList* const* lists, double* x0, double* x1, int n) noexcept
    {
        constexpr int P = lanes / C;
        const int count = lists[0]->count;
        if (count == 0 || n <= 0)
            return;

        // As few passes over the block as the registers allow, the sections spread evenly.
        const int passes = (count + P * maxG - 1) / (P * maxG);
        const int perPass = (count + passes - 1) / passes;
        const int G = (perPass + P - 1) / P;

        Pass p;
        for (int first = 0; first < count; first += P * G)
        {
            setUpPass (p, lists, C, first, G);
            switch (G)
            {
                case 1: runPass<C, 1, inverse, skew> (p, x0, x1, n); break;
                case 2: runPass<C, 2, inverse, skew> (p, x0, x1, n); break;
                case 3: runPass<C, 3, inverse, skew> (p, x0, x1, n); break;
                case 4: if constexpr (maxG >= 4) runPass<C, 4, inverse, skew> (p, x0, x1, n); break;
                case 5: if constexpr (maxG >= 5) runPass<C, 5, inverse, skew> (p, x0, x1, n); break;
                default: if constexpr (maxG >= 6) runPass<C, 6, inverse, skew> (p, x0, x1, n); break;
            }
            finishPass (p, G);
        }
    }

    template <int maxG, int skew>
    inline __attribute__ ((always_inline)) void runLists (const SectionList& left, const SectionList* right, double* x0, double* x1, int n) noexcept
    {
        const SectionList* lists[2] = { &left, right };
        if (right == nullptr)
        {
            if (left.inverse)
                runCascade<1, true, maxG, skew> (lists, x0, nullptr, n);
            else
                runCascade<1, false, maxG, skew> (lists, x0, nullptr, n);
        }
        else if (left.inverse)
        {
            runCascade<2, true, maxG, skew> (lists, x0, x1, n);
        }
        else
        {
            runCascade<2, false, maxG, skew> (lists, x0, x1, n);
        }
    }

    // The plain build has half the vector registers of the AVX2 one: a shorter stage spills less.
    void runListsPlain (const SectionList& left, const SectionList* right, double* x0, double* x1, int n) noexcept
    {
        runLists<maxGroup - 1, skewSteps> (left, right, x0, x1, n);
    }

    OX_TARGET_AVX2 void runListsAvx2 (const SectionList& left, const SectionList* right, double* x0, double* x1, int n) noexcept
    {
        runLists<maxGroup, skewSteps> (left, right, x0, x1, n);

        // The stations after us run plain SSE code, which crawls while the upper halves of the
        // vector registers still hold our values; the compiler does not always clear them.
#if OX_HAS_AVX2_DISPATCH
        __builtin_ia32_vzeroupper();
#endif
    }

    void run (const SectionList& left, const SectionList* right, double* x0, double* x1, int n) noexcept
    {
        // Side by side only when both channels take the same kind of step through as many
        // sections; otherwise each on its own.
        if (right != nullptr && (left.count != right->count || left.inverse != right->inverse))
        {
            run (left, nullptr, x0, nullptr, n);
            run (*right, nullptr, x1, nullptr, n);
        }
        else if (simd::useAvx2())
        {
            runListsAvx2 (left, right, x0, x1, n);
        }
        else
        {
            runListsPlain (left, right, x0, x1, n);
        }
    }
} // namespace

void EmphasisFilter::processPreBlock (double* x, int numSamples) noexcept
{
    run (preSections (*this), nullptr, x, nullptr, numSamples);
}

void EmphasisFilter::processRestoreBlock (double* y, int numSamples) noexcept
{
    run (restoreSections (*this), nullptr, y, nullptr, numSamples);
}

void EmphasisFilter::processPreBlock (EmphasisFilter& left, EmphasisFilter& right, double* x0, double* x1, int numSamples) noexcept
{
    const auto r = preSections (right);
    run (preSections (left), &r, x0, x1, numSamples);
}

void EmphasisFilter::processRestoreBlock (EmphasisFilter& left, EmphasisFilter& right, double* y0, double* y1, int numSamples) noexcept
{
    const auto r = restoreSections (right);
    run (restoreSections (left), &r, y0, y1, numSamples);
}

} // namespace ox
