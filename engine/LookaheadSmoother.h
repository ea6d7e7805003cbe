#pragma once

#include "engine/DelayLine.h"

#include <cstdint>
#include <vector>

namespace ox
{

/** The limiter's gain smoother: a sliding-minimum hold over the look-ahead window followed
    by one to four moving averages (box stages) whose total span fits inside the window, and
    an optional program-dependent release.

    Each step takes the level of the sample entering the look-ahead delay and returns the gain
    for the sample leaving it, `length` steps later. Because the hold covers the last
    `length` + 1 targets and the box chain spans at most `length` + 1 samples, that gain is never
    above the leaving sample's own target (ceiling / level), so a limiter built on it never
    exceeds its ceiling, up to float rounding.

    All storage is sized by prepare(); configure, resize, reset, prime and step never allocate.

    How a limiter station uses it:
    @code
    smoother.prepare (ceil (0.01 * fs) + 8);                 // outside the audio thread
    smoother.configureForLimiter (fs, lookMs, shape, model,  // on a change of look-ahead,
                                  ceilingGain, delays, 2);   // attack shape or model
    latency = smoother.length;                               // delay the audio by this much
    gain = smoother.step (peakOfIncomingSample, ceilingGain);
    @endcode
*/
struct LookaheadSmoother
{
    /** A moving average whose sum is only ever added up from the values in its window, never
        kept running by adding the new and taking away the old: a running sum keeps the rounding
        of every value that passed through it, and after unity gains that leftover outweighs
        the tiny gains that a very loud input needs. The ring fills from position 0; each time
        it is full, the sums of its tails are worked out afresh, and the window's sum is then
        the tail still in it plus what has come in since. */
    struct BoxStage
    {
        std::vector<float> ring; // room for capacity + 2 values
        std::vector<double> tails; // tails[j]: sum of ring[j .. boxLength) as the ring last filled; tails[boxLength] = 0
        double fresh = 0.0; // sum of ring[0 .. index): what came in since the ring last filled
        double sum = 0.0; // sum of the boxLength newest values, as the last step found it
        int index = 0; // ring position to overwrite next
        int onesRun = 0; // how many of the newest values in a row are exactly 1, at most boxLength
        bool stale = false; // tails and fresh no longer match the ring; worked out again before the next step
    };

    //==============================================================================
    /** Sizes every buffer for look-ahead windows of up to maxLength samples (at least 1), then
        leaves the smoother at its full length with two box stages, reset. Allocates. */
    void prepare (int maxLength);

    /** Sets the window to length samples (held to 1 .. capacity) and the number of box stages
        to boxes (held to 1 .. 4 and to the window), then resets. */
    void resize (int length, int boxes) noexcept;

    /** Forgets all history: gain 1, empty hold, box rings full of 1. Keeps the release setup. */
    void reset() noexcept;

    /** Feeds the peak level of the sample now entering the look-ahead (linear, >= 0) and returns
        the gain for the sample that leaves it now. ceiling is the linear output ceiling. */
    float step (float level, float ceiling) noexcept;

    /** n steps at once, n at most maxBlock: gains[i] is what step (levels[i], ceiling) would
        return, bit for bit, and the smoother ends where those steps leave it. The hold and the
        box stages each run over the whole block, and a stage that holds nothing but unity and
        is fed unity is passed over. Returns true when every gain is exactly 1. */
    bool process (const float* levels, float ceiling, float* gains, int n) noexcept;

    static constexpr int maxBlock = 64;

    //==============================================================================
    /** The limiter's whole configuration for one of its models, done whenever the look-ahead,
        attack shape or model changes, and on the first settings after prepare.

        @param sampleRate   the rate the limiter runs at (the oversampled rate), Hz
        @param lookaheadMs  the user's look-ahead time, ms ("Wall" uses a quarter of it)
        @param attackShape  the user's attack shape; each model fixes its own box count, so this
                            only matters for a model index outside 0..3, which never happens
        @param model        0 "Clean", 1 "Punch", 2 "Auto", 3 "Wall" (held to 0..3)
        @param ceilingGain  linear ceiling used to prime the new smoother from the history
        @param history      the limiter's look-ahead delay lines (nullptr: start from silence)
        @param numHistoryLines number of lines in history

        Sets the window and box stages (resize), the release coefficients for "Auto", and then
        primes the smoother from the samples already waiting in the delay lines, so that they
        still leave under the ceiling although the smoother that saw them arrive is gone.
        The new look-ahead is `length` afterwards. Never allocates. */
    void configureForLimiter (double sampleRate,
                              float lookaheadMs,
                              int attackShape,
                              int model,
                              float ceilingGain,
                              const DelayLine* history,
                              int numHistoryLines) noexcept;

    /** Resets, then steps through the levels (peak over the lines) of the last `length`
        samples pushed into the delay lines, oldest first, discarding the gains: afterwards the
        smoother is as if it had seen those samples enter after silence. */
    void primeFromHistory (const DelayLine* lines, int numLines, float ceilingGain) noexcept;

    /** To be called before the first step under a ceiling below lastCeiling. The samples
        waiting in the delay lines were judged against the higher ceiling; every held and
        smoothed gain is scaled by the largest factor that still brings each of them under the
        new one (1 when they already are, at most the ratio of the two ceilings). Nothing is
        reset: the gain steps down by that factor and goes on from there. */
    void lowerCeiling (const DelayLine* lines, int numLines, float ceilingGain) noexcept;

    /** The look-ahead in samples that a limiter model uses at a rate, before the capacity cap:
        round (lookaheadMs x K x 0.001 x sampleRate), at least 1, with K = 0.25 for "Wall" and 1
        otherwise. */
    static int limiterLookaheadSamples (double sampleRate, float lookaheadMs, int model) noexcept;

    /** Box stages of a limiter model: "Clean" 3, "Punch" 1, "Auto" 4, "Wall" 1. */
    static int limiterBoxCount (int model, int attackShape) noexcept;

    //==============================================================================
    int length = 1; // look-ahead window L in samples, 1 .. capacity
    int capacity = 1; // largest L, fixed by prepare
    int numBoxes = 1; // box stages in use, 1..4
    int boxLength = 2; // samples per box stage: length / numBoxes + 1
    bool autoRelease = false; // the program-dependent release ("Auto") is on
    double fastReleaseCoef = 0.0; // release coefficient at 0 dB of smoothed reduction
    double slowReleaseCoef = 0.0; // release coefficient at 6 dB or more
    double reductionSmoothCoef = 0.0; // smoothing of the reduction that steers the release
    double releasedGain = 1.0; // gain after the release stage
    double smoothedReductionDb = 0.0; // smoothed gain reduction, dB
    std::vector<float> holdValues; // monotonic queue of candidate minimum targets
    std::vector<std::int64_t> holdTimes; // the step number of each queued target
    std::int64_t head = 0; // position of the oldest queued entry (the current minimum)
    std::int64_t tail = 0; // position one past the newest queued entry
    std::int64_t counter = 0; // steps since reset
    float outputGain = 1.0f; // gain of the last step
    float lastCeiling = 0.0f; // ceiling of the last step (0 after reset): the held targets were judged by it
    std::vector<BoxStage> boxes; // four stages, the first numBoxes used

    static constexpr int maxBoxes = 4;
};

} // namespace ox
