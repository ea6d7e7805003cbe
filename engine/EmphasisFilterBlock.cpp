// The emphasis filter over whole blocks: the sections' chains in groups, both channels at once.
#include "engine/EmphasisFilter.h"

namespace ox
{

namespace
{
    constexpr int maxSections = 4 + EmphasisFilter::maxPartials;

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

    template <bool inverse>
    double step (Biquad& s, double v) noexcept
    {
        return inverse ? s.processInverse (v) : s.processForward (v);
    }

    // G sections over the block; local copies keep their states in registers.
    template <int G, bool inverse>
    void runGroup (Biquad* const* sections, double* x, int n) noexcept
    {
        Biquad s[G];
        for (int g = 0; g < G; ++g)
            s[g] = *sections[g];

        for (int i = 0; i < n; ++i)
        {
            double v = x[i];
            for (int g = 0; g < G; ++g)
                v = step<inverse> (s[g], v);
            x[i] = v;
        }

        for (int g = 0; g < G; ++g)
        {
            sections[g]->ic1eq = s[g].ic1eq;
            sections[g]->ic2eq = s[g].ic2eq;
        }
    }

    template <int G, bool inverse>
    void runGroup (Biquad* const* left, Biquad* const* right, double* x0, double* x1, int n) noexcept
    {
        Biquad l[G], r[G];
        for (int g = 0; g < G; ++g)
        {
            l[g] = *left[g];
            r[g] = *right[g];
        }

        for (int i = 0; i < n; ++i)
        {
            double v0 = x0[i], v1 = x1[i];
            for (int g = 0; g < G; ++g)
            {
                v0 = step<inverse> (l[g], v0);
                v1 = step<inverse> (r[g], v1);
            }
            x0[i] = v0;
            x1[i] = v1;
        }

        for (int g = 0; g < G; ++g)
        {
            left[g]->ic1eq = l[g].ic1eq;
            left[g]->ic2eq = l[g].ic2eq;
            right[g]->ic1eq = r[g].ic1eq;
            right[g]->ic2eq = r[g].ic2eq;
        }
    }

    // Groups of four sections: enough chains in flight to hide a section's latency (the inverse
    // has a division in its chain), few enough to stay in registers.
    template <bool inverse>
    void run (const SectionList& list, double* x, int n) noexcept
    {
        int j = 0;
        for (; j + 4 <= list.count; j += 4)
            runGroup<4, inverse> (list.sections + j, x, n);

        switch (list.count - j)
        {
            case 3: runGroup<3, inverse> (list.sections + j, x, n); break;
            case 2: runGroup<2, inverse> (list.sections + j, x, n); break;
            case 1: runGroup<1, inverse> (list.sections + j, x, n); break;
            default: break;
        }
    }

    template <bool inverse>
    void run (const SectionList& left, const SectionList& right, double* x0, double* x1, int n) noexcept
    {
        int j = 0;
        for (; j + 2 <= left.count; j += 2)
            runGroup<2, inverse> (left.sections + j, right.sections + j, x0, x1, n);

        if (j < left.count)
            runGroup<1, inverse> (left.sections + j, right.sections + j, x0, x1, n);
    }

    void runList (const SectionList& list, double* x, int n) noexcept
    {
        if (list.inverse)
            run<true> (list, x, n);
        else
            run<false> (list, x, n);
    }

    void runLists (const SectionList& left, const SectionList& right, double* x0, double* x1, int n) noexcept
    {
        // Side by side only when both channels take the same kind of step through as many
        // sections; otherwise each on its own.
        if (left.count != right.count || left.inverse != right.inverse)
        {
            runList (left, x0, n);
            runList (right, x1, n);
        }
        else if (left.inverse)
        {
            run<true> (left, right, x0, x1, n);
        }
        else
        {
            run<false> (left, right, x0, x1, n);
        }
    }
} // namespace

void EmphasisFilter::processPreBlock (double* x, int numSamples) noexcept
{
    runList (preSections (*this), x, numSamples);
}

void EmphasisFilter::processRestoreBlock (double* y, int numSamples) noexcept
{
    runList (restoreSections (*this), y, numSamples);
}

void EmphasisFilter::processPreBlock (EmphasisFilter& left, EmphasisFilter& right, double* x0, double* x1, int numSamples) noexcept
{
    runLists (preSections (left), preSections (right), x0, x1, numSamples);
}

void EmphasisFilter::processRestoreBlock (EmphasisFilter& left, EmphasisFilter& right, double* y0, double* y1, int numSamples) noexcept
{
    runLists (restoreSections (left), restoreSections (right), y0, y1, numSamples);
}

} // namespace ox
