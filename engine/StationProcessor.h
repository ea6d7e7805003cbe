#pragma once

#include "engine/DelayLine.h"
#include "engine/EmphasisFilter.h"
#include "engine/LookaheadSmoother.h"
#include "engine/StationRecords.h"
#include "engine/StationSettings.h"
#include "engine/StationType.h"

#include <cstdint>
#include <vector>

namespace ox
{

/** The processor of one station of the rack, for at most two channels. `type` selects the
    processing; the frame around it gives every type the same bypass (which keeps the
    station's latency), dry/wet mix with a latency-aligned dry path, automatic stage gain and
    smoothed output gain. Everything inside runs at the rate given to prepare (the oversampled
    rate when the owner oversamples).

    Calling order: write `type`, prepare, setSettings, then process once per block; reset
    whenever the owner restarts the station. The owners read the read-outs directly.
*/
class StationProcessor
{
public:
    StationProcessor() = default;

    /** Sizes every buffer for blocks of up to maxBlockSize samples, recomputes the rate-dependent
        coefficients (and, once settings were given, everything derived from them at the new
        rate), then resets. */
    void prepare (double newSampleRate, int maxBlockSize, int newNumChannels);

    /** Clears the signal state; coefficients, settings and the auto-stage measurement stay. */
    void reset() noexcept;

    /** The output gain (automatic stage gain and "_out_gain") at its target at once, without
        the glide: for a station that is not heard yet. */
    void settleOutputGain() noexcept;

    /** Takes the settings over and derives every coefficient. Cheap when nothing changed; the
        auto-stage measurement restarts only when some field differs. */
    void setSettings (const StationSettings& newSettings) noexcept;

    /** Processes the first min(numChannels, 2) channels of the block in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // The type operations; called only by process.
    void processCompressor (float* const* channels, int numChannels, int numSamples, bool upward) noexcept;
    void processVuravazovi (float* const* channels, int numChannels, int numSamples) noexcept;
    void processLimiter (float* const* channels, int numChannels, int numSamples) noexcept;
    void processClipper (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The compressor's share of setSettings: curve, upward values, ballistics and detectors. */
    void deriveCompressorValues() noexcept;

    int type = StationType::sat; // StationType; written by the owner before prepare
    StationSettings settings; // copy of the settings last given to setSettings
    bool hasSettings = false; // setSettings has run at least once
    double sampleRate = 48000.0; // Hz, the station's (possibly oversampled) rate
    int numChannels = 2; // 1 or 2
    int latencySamples = 0; // the limiter's look-ahead, else 0
    float gainReductionDb = 0.0f; // read-out of the last block, 0 or more
    float compensationDb = 0.0f; // the saturation's drive compensation, dB

    bool autoStageOn = false; // copy of settings.autoStage
    bool autoStageReady = false; // more than 3 s measured: the gain is frozen
    bool autoStageHasGain = false; // a stage gain has been measured at least once
    double autoStageEnergyIn = 0.0; // sum of squared input samples of the measurement
    double autoStageEnergyOut = 0.0; // sum of squared output samples of the measurement
    std::int64_t autoStageSamples = 0; // samples counted in the measurement
    float autoStageGainDb = 0.0f; // measured stage gain, -36..+36 dB
    static constexpr double autoStageFirstSeconds = 0.15; // audible signal the first stage gain is measured over

    /** The automatic stage gain is on and has measured for the settings it plays. */
    bool hasMeasuredStageGain() const noexcept
    {
        return autoStageOn && hasSettings && (autoStageReady || autoStageSamples > (std::int64_t) (sampleRate * autoStageFirstSeconds));
    }
    float stageGain = 1.0f; // linear output gain reached at the end of the last block

    StaticCurve curve; // downward static curve
    double upThresholdDb = -24.0; // upward threshold
    double upRatio = 2.0; // upward ratio, at least 1
    double maxUpDb = 8.0; // largest upward gain
    double floorDb = -55.0; // level below which the upward gain fades out
    double floorRangeDb = 24.0; // width of that fade
    GainBallistics ballistics[2];
    LevelDetector detectors[2];
    DcBlocker dcBlockers[2];
    double adaaPrevious[2] {}; // previous curve input of the saturation's anti-aliasing
    EnvelopeFollower kernelEnvelopes[2];
    EnvelopeFollower biasEnvelopes[2];
    LowShelfPair lowShelves[2];
    double lastGain[2] {}; // linear gain the compressor applied to the previous sample
    EmphasisFilter emphasis[2]; // the station's own emphasis, one per channel
    bool emphasisFilters = false; // the design of its own emphasis has a section that filters
    int emphasisStages = 0; // of its own emphasis, what the last block ran: 0 nothing, 1 pre-emphasis, 2 and its restore
    LookaheadSmoother smoothers[2]; // the limiter's gain smoothers; the limiter steps the first
    DelayLine dryDelays[2]; // dry path, delayed by latencySamples
    DelayLine lookaheadDelays[2]; // the limiter's audio delay
    double upGainDb = 0.0; // smoothed upward gain
    double upReleaseCoef = 0.0; // coefficient of the upward smoothing
    double maxUpGainMinusOne = 0.0; // 10^(maxUpDb/20) - 1
    std::vector<float> dryBuffer; // dry copy of one block; channel c starts at c * numSamples

    // Held level that the upward floor fade reads: it rises at once, holds for upHoldSamples
    // (the period of a 20 Hz tone) and only then falls with the release, so a steady tone, however
    // low, does not lose its boost at its zero crossings.
    double upHoldDb = -200.0;
    double upHoldFallDb = 0.0; // dB the held level may fall per sample once the hold is over (0 or less)
    int upHoldLeft = 0; // samples the held level still holds
    int upHoldSamples = 2400; // 50 ms at the station's rate
    bool limiterConfigured = false; // settings derived since the last prepare

    // Worked out when the settings change rather than on every block.
    double ceilingGain = 1.0; // 10^(ceilingDb / 20): the limiter's and the clipper's ceiling
    double driveGain = 1.0; // 10^(driveDb / 20): the saturation's and the clipper's drive
    double compensationGain = 1.0; // 10^(compensationDb / 20)
    int glideLength = 0; // the block length of glideCoefficient
    float glideCoefficient = 0.0f; // exp (-glideLength / (0.25 fs)): the output gain's glide per block
    double glideTargetDb = 0.0; // the target of glideTargetGain
    float glideTargetGain = 1.0f; // 10^(glideTargetDb / 20)

private:
    void deriveSettings (bool limiterChanged) noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;
};

} // namespace ox
