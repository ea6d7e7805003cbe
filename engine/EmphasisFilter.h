#pragma once

#include "engine/Biquad.h"
#include "engine/StationSettings.h"

namespace ox
{

/** The emphasis equaliser of one audio channel: four bands plus the "Musical" stage of harmonic
    partials. processPre tilts the signal; processRestore takes the tilt back out, section by
    section in reverse order, scaled by the mirror. High pass and low pass bands are not restored.

    The design is usable without audio: after configure, sampleRate, bandSections, numPartials
    and the first numPartials partialSections describe the whole pre-emphasis (the sum of their
    dB responses), which is what the equaliser display draws.
*/
class EmphasisFilter
{
public:
    static constexpr int maxPartials = 32; // shared by the Musical bands and the musical stage

    EmphasisFilter() = default;

    /** Designs every section from `newConfig` at `newSampleRate` and keeps all section states.
        Does nothing when the filter already holds that design. Allocates nothing. */
    void configure (const EmphasisConfig& newConfig, double newSampleRate) noexcept;

    /** True when configure with these arguments would change nothing. */
    bool isDesignedFor (const EmphasisConfig& newConfig, double newSampleRate) const noexcept;

    /** Takes over another filter's whole design and keeps this filter's own section states,
        so a second channel need not design again. */
    void copyDesignFrom (const EmphasisFilter& other) noexcept;

    double processPre (double x) noexcept
    {
        for (auto& s : bandSections)
            if (s.type != 0)
                x = s.processForward (x);

        for (int n = 0; n < numPartials; ++n)
            if (partialSections[n].type != 0)
                x = partialSections[n].processForward (x);

        return x;
    }

    double processRestore (double y) noexcept
    {
        if (mirrorIsUnity)
        {
            for (int n = numPartials; --n >= 0;)
                if (partialRestoreSections[n].type != 0)
                    y = partialRestoreSections[n].processInverse (y);

            for (int b = 4; --b >= 0;)
                if (bandRestoreActive[b] && bandRestoreSections[b].type != 0)
                    y = bandRestoreSections[b].processInverse (y);
        }
        else
        {
            for (int n = numPartials; --n >= 0;)
                if (partialRestoreSections[n].type != 0)
                    y = partialRestoreSections[n].processForward (y);

            for (int b = 4; --b >= 0;)
                if (bandRestoreActive[b] && bandRestoreSections[b].type != 0)
                    y = bandRestoreSections[b].processForward (y);
        }

        return y;
    }

    /** processPre and processRestore over a block, in place. The cascade runs as a pipeline
        across vector lanes (an AVX2 build where the processor has it), so several sections and
        samples are in flight at once; each section still sees its samples in order and rounds
        as the per-sample call does, so the result is exactly that of the per-sample calls. */
    void processPreBlock (double* x, int numSamples) noexcept;
    void processRestoreBlock (double* y, int numSamples) noexcept;

    /** The same for two channels side by side, one filter each (normally of one design). */
    static void processPreBlock (EmphasisFilter& left, EmphasisFilter& right, double* x0, double* x1, int numSamples) noexcept;
    static void processRestoreBlock (EmphasisFilter& left, EmphasisFilter& right, double* y0, double* y1, int numSamples) noexcept;

    /** The block calls for the first numChannels (1 or 2) of a pair of filters. */
    static void processPreChannels (EmphasisFilter* filters, int numChannels, double* x0, double* x1, int numSamples) noexcept
    {
        if (numChannels > 1)
            processPreBlock (filters[0], filters[1], x0, x1, numSamples);
        else
            filters[0].processPreBlock (x0, numSamples);
    }

    static void processRestoreChannels (EmphasisFilter* filters, int numChannels, double* y0, double* y1, int numSamples) noexcept
    {
        if (numChannels > 1)
            processRestoreBlock (filters[0], filters[1], y0, y1, numSamples);
        else
            filters[0].processRestoreBlock (y0, numSamples);
    }

    /** True when some section of the design runs: processPre or processRestore filters. */
    bool runsAnySection() const noexcept;

    /** Clears the state of all 72 sections; the design stays. */
    void reset() noexcept;

    /** Appends up to `count` bell partials at n f0 (n = 1, 2, ...) with Q min(60, max(n q, minQ))
        and returns how many it designed. Stops when the budget is used up or a partial would
        reach min(0.45 fs, 20 kHz): partials above hearing would eat the budget and make the
        sound depend on the oversampling factor. */
    int designMusicalPartials (double f0, double gainDb, double q, int count, double minQ, const EmphasisConfig& cfg, double fs) noexcept;

    /** Partials a Musical band asks for at this Q (2 at Q 0.1 up to 32 at Q 20). */
    static int wantedPartialsForQ (double q) noexcept;

    /** Highest frequency (exclusive) at which a partial is designed at this rate. */
    static double partialLimitHz (double fs) noexcept;

    EmphasisConfig config; // the configuration last applied
    double sampleRate = 48000.0; // Hz, rate of the last configure
    bool mirrorIsUnity = true; // mirror within 1e-6 of 1: restore inverts exactly
    int numPartials = 0; // 0..32 partial sections in use
    int bandPartials[4] {}; // partials designed for each Musical band
    int musicalPartials = 0; // partials designed for the musical stage
    Biquad bandSections[4]; // pre-emphasis section of each band
    Biquad bandRestoreSections[4]; // restore section of each band
    bool bandRestoreActive[4] {}; // band has a restore section
    Biquad partialSections[maxPartials]; // pre-emphasis partials in design order
    Biquad partialRestoreSections[maxPartials]; // restore partials; [j] belongs to partialSections[j]
};

} // namespace ox
