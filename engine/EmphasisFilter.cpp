/*
 * Designs the emphasis equaliser's biquad sections from a configuration and keeps their filter
 * states across redesigns. configure first splits the shared partial budget among the Musical
 * bands (band type 6), then designs each band's pre and restore sections, then appends the musical
 * stage's harmonic partials after the bands' partials. copyDesignFrom takes another filter's
 * coefficients while keeping this filter's own states. Both take a bitmask snapshot of the running
 * sections before changing anything and finish with restartWokenSections, so only sections that
 * have just started running lose their state.
 */
#include "engine/EmphasisFilter.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ox
{

namespace
{
    // At unity the restore sections carry the same gain as the pre sections and processRestore
    // runs them through processInverse; otherwise they are run forward with a scaled, negated
    // gain.
    bool isUnityMirror (float mirror) noexcept { return std::abs (mirror - 1.0f) < 1e-6f; }

    /** The sections that processPre and processRestore run, one bit each. */
    struct RunningSections
    {
        // Bit n is set when section n runs, using the same tests that processPre and
        // processRestore apply.
        unsigned bands = 0, bandRestores = 0, partials = 0, partialRestores = 0;
    };

    RunningSections runningSectionsOf (const EmphasisFilter& f) noexcept
    {
        // Each partial takes one bit of an unsigned, so the budget must fit in 32 bits.
        static_assert (EmphasisFilter::maxPartials <= 32);
        RunningSections r;
        for (int b = 0; b < 4; ++b)
        {
            r.bands |= (unsigned) (f.bandSections[b].type != 0) << b;
            r.bandRestores |= (unsigned) (f.bandRestoreActive[b] && f.bandRestoreSections[b].type != 0) << b;
        }
        for (int n = 0; n < f.numPartials; ++n)
        {
            r.partials |= (unsigned) (f.partialSections[n].type != 0) << n;
            r.partialRestores |= (unsigned) (f.partialRestoreSections[n].type != 0) << n;
        }
        return r;
    }

    /** A section that did not run before a new design and runs now still holds the state of
        its last run, which belongs to another signal, perhaps long gone and far louder: run
        against this one, it would kick the pre-emphasis and its restore apart, and the restore
        of a deep cut is a steep boost. It starts from rest instead, and so does its partner, so
        that the restore still takes back exactly what the pre section did. Sections that ran
        before go on from where they were. */
    void restartWokenSections (EmphasisFilter& f, const RunningSections& before) noexcept
    {
        const auto now = runningSectionsOf (f);
        const auto restart = [] (Biquad* pre, Biquad* restore, int count, unsigned woken) noexcept
        {
            for (int n = 0; n < count; ++n)
                if (((woken >> n) & 1u) != 0)
                {
                    pre[n].resetState();
                    restore[n].resetState();
                }
        };
        // Woken means running now but not before. With bands 0b0011 before and 0b0110 now, only
        // band 2's pre and restore sections are reset, and band 1 keeps its state.
        restart (f.bandSections, f.bandRestoreSections, 4, (now.bands & ~before.bands) | (now.bandRestores & ~before.bandRestores));
        restart (f.partialSections, f.partialRestoreSections, EmphasisFilter::maxPartials, (now.partials & ~before.partials) | (now.partialRestores & ~before.partialRestores));
    }
} // namespace

int EmphasisFilter::wantedPartialsForQ (double q) noexcept
{
    // A non-finite Q is treated as the lowest Q, 0.1.
    if (! std::isfinite (q))
        q = 0.1;

    const double qb = std::clamp (q, 0.1, 20.0);
    // log(qb/0.1)/log(200) runs from 0 to 1 over Q 0.1..20, so the result runs from 2 up to 32. At
    // Q 1.414 the exponent is about 0.5, giving round(2 * 4) = 8.
    const double wanted = std::round (2.0 * std::pow (16.0, std::log (qb / 0.1) / std::log (200.0)));
    return std::clamp ((int) wanted, 2, maxPartials);
}

double EmphasisFilter::partialLimitHz (double fs) noexcept
{
    // At 48 kHz the limit is 20000 Hz; at 44.1 kHz it is 19845 Hz.
    return std::min (0.45 * fs, 20000.0);
}

bool EmphasisFilter::isDesignedFor (const EmphasisConfig& newConfig, double newSampleRate) const noexcept
{
    return newSampleRate == sampleRate && newConfig == config;
}

void EmphasisFilter::configure (const EmphasisConfig& newConfig, double newSampleRate) noexcept
{
    // Returning early keeps both the coefficients and the states untouched.
    if (isDesignedFor (newConfig, newSampleRate))
        return;

    // Taken before any field changes, so the restart below compares against the old design.
    const auto runningBefore = runningSectionsOf (*this);
    config = newConfig;
    sampleRate = newSampleRate;
    numPartials = 0;
    musicalPartials = 0;
    mirrorIsUnity = isUnityMirror (config.mirror);

    // The partial budget is split before any band is designed, so the bands' order does not
    // decide who gets the slots beyond a fair share.
    int wanted[4] {};
    int allocation[4] {};
    int musicalBands = 0;

    for (int b = 0; b < 4; ++b)
    {
        bandPartials[b] = 0;
        const auto& band = config.bands[b];
        if (band.on && band.type == 6)
        {
            wanted[b] = wantedPartialsForQ (band.q);
            ++musicalBands;
        }
    }

    if (musicalBands > 0)
    {
        // Example with three Musical bands wanting 32, 4 and 32 partials: the share is 10, so the
        // first pass gives 10, 4 and 10, leaving 8. The second pass hands those 8 to band 0 in
        // band order, ending at 18, 4 and 10.
        const int share = std::max (1, maxPartials / musicalBands);
        int remaining = maxPartials;

        for (int b = 0; b < 4; ++b)
        {
            allocation[b] = std::min (share, wanted[b]);
            remaining -= allocation[b];
        }

        for (int b = 0; b < 4 && remaining > 0; ++b)
        {
            const int extra = std::min (wanted[b] - allocation[b], remaining);
            allocation[b] += extra;
            remaining -= extra;
        }
    }

    for (int b = 0; b < 4; ++b)
    {
        const auto& band = config.bands[b];
        int type = band.on ? band.type : 0;

        if (type == 6)
        {
            // The band's partials take its place: type becomes 0, so its own section does not run
            // and it gets no restore section.
            bandPartials[b] = designMusicalPartials (band.freq, band.gain, 6.0, allocation[b], 6.0, config, sampleRate);
            type = 0;
        }

        designBiquad (bandSections[b], type, band.freq, band.gain, band.q, sampleRate);

        if (type >= 1 && type <= 3)
        {
            // With a gain of 6 dB and a mirror of 0.5, the restore section is designed at -3 dB.
            const double restoreGain = mirrorIsUnity ? (double) band.gain : -((double) band.gain * (double) config.mirror);
            bandRestoreActive[b] = true;
            designBiquad (bandRestoreSections[b], type, band.freq, restoreGain, band.q, sampleRate);
        }
        else
        {
            bandRestoreActive[b] = false;
            bandRestoreSections[b].setIdentity();
        }
    }

    // The stage's partials follow the bands' partials, so it only gets whatever budget the bands
    // left.
    if (config.musicalOn)
    {
        const int count = std::clamp (config.partials, 1, 16);
        // Note 69 gives 440 Hz, and note 81 gives 880 Hz.
        const double f0 = 440.0 * std::pow (2.0, (config.musicalNote - 69) / 12.0);
        musicalPartials = designMusicalPartials (f0, config.musicalGain, config.musicalQ, count, 0.5, config, sampleRate);
    }

    restartWokenSections (*this, runningBefore);
}

int EmphasisFilter::designMusicalPartials (double f0, double gainDb, double q, int count, double minQ, const EmphasisConfig& cfg, double fs) noexcept
{
    const double limit = partialLimitHz (fs);
    const double restoreGain = mirrorIsUnity ? gainDb : -(gainDb * (double) cfg.mirror);
    int designed = 0;

    for (int n = 1; n <= count; ++n)
    {
        const double freq = n * f0;
        // numPartials already counts partials appended earlier, so this limit applies to the
        // shared total.
        if (numPartials >= maxPartials || freq >= limit)
            break;

        // With q = 6, partial 3 gets Q 18, and partial 11 would get 66 but is capped at 60.
        const double qn = n * q > 60.0 ? 60.0 : std::max (n * q, minQ);
        designBiquad (partialSections[numPartials], 1, freq, gainDb, qn, fs);
        designBiquad (partialRestoreSections[numPartials], 1, freq, restoreGain, qn, fs);
        ++numPartials;
        ++designed;
    }

    return designed;
}

void EmphasisFilter::copyDesignFrom (const EmphasisFilter& other) noexcept
{
    const auto copySections = [] (Biquad* to, const Biquad* from, int count)
    {
        for (int n = 0; n < count; ++n)
        {
            // Coefficients and type come from the other filter; ic1eq and ic2eq stay this filter's
            // own.
            const double s1 = to[n].ic1eq, s2 = to[n].ic2eq;
            to[n] = from[n];
            to[n].ic1eq = s1;
            to[n].ic2eq = s2;
        }
    };

    const auto runningBefore = runningSectionsOf (*this);
    config = other.config;
    sampleRate = other.sampleRate;
    mirrorIsUnity = other.mirrorIsUnity;
    numPartials = other.numPartials;
    musicalPartials = other.musicalPartials;
    std::copy (std::begin (other.bandPartials), std::end (other.bandPartials), bandPartials);
    std::copy (std::begin (other.bandRestoreActive), std::end (other.bandRestoreActive), bandRestoreActive);
    copySections (bandSections, other.bandSections, 4);
    copySections (bandRestoreSections, other.bandRestoreSections, 4);
    copySections (partialSections, other.partialSections, maxPartials);
    copySections (partialRestoreSections, other.partialRestoreSections, maxPartials);
    // A section that was idle here but runs in the copied design starts from rest.
    restartWokenSections (*this, runningBefore);
}

bool EmphasisFilter::runsAnySection() const noexcept
{
    const auto r = runningSectionsOf (*this);
    return (r.bands | r.bandRestores | r.partials | r.partialRestores) != 0;
}

void EmphasisFilter::reset() noexcept
{
    // Clears every section, including partials beyond numPartials, so sections that wake later
    // start from rest.
    for (auto* group : { bandSections, bandRestoreSections })
        for (int n = 0; n < 4; ++n)
            group[n].resetState();

    for (auto* group : { partialSections, partialRestoreSections })
        for (int n = 0; n < maxPartials; ++n)
            group[n].resetState();
}

} // namespace ox
