#pragma once

#include "engine/AutoGain.h"
#include "engine/DelayLine.h"
#include "engine/EmphasisFilter.h"
#include "engine/HalfBandOversampler.h"
#include "engine/LevelWindow.h"
#include "engine/RackLayout.h"
#include "engine/ScopeRing.h"
#include "engine/StationProcessor.h"
#include "engine/StationSettings.h"
#include "engine/StationType.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace ox
{

/** The audio path: input trim, oversampling, the whole-rack emphasis, six stations in rack
    order, downsampling, the latency pad, automatic gain, global mix or delta and the output
    volume.

    Two banks of six stations let a change that would otherwise jump fade in over 20 ms while
    the old sound keeps playing: a new rack layout, a station's bypass or model, the limiter's
    look-ahead or attack shape, an emphasis section that starts to run, and a whole preset. The
    standby bank takes over the active bank's state (a station switched on starts from rest
    instead), then every new setting, and the output fades across; the active bank plays on
    exactly as it was until the fade ends; only a lowered limiter ceiling holds in it at once.
    A preset first runs 50 ms unheard, so that envelopes and gain reductions settle on the
    signal before they are heard. Each bank carries its own whole-rack emphasis, and pads its own
    output to its own latency, so the banks and the dry path stay aligned while a fade moves
    the latency. Only the active bank runs outside a fade.

    When oversampling, a mix between 0 and 1 and delta play against the input through a second
    set of the oversampler's filters, delayed as the stations and their pad delay the rack's
    signal: the filters' phase bends near the top of the band, and the dry signal bends with it.
    Those filters run only while the output uses them. A mix of 0 plays the input itself,
    delayed by the latency.

    prepare, setLatencyClass and setOversamplingFactor must not overlap process. Only prepare
    allocates: it sizes everything for the largest factor its rate allows, so a later switch of
    the factor only reuses that memory. Everything else runs on the audio thread and allocates
    nothing. */
class DspEngine
{
public:
    DspEngine();
    ~DspEngine();

    /** Sets everything up for a rate, a largest block and a channel count (at most 2); ends in
        reset. A new rate, block size or channel count first takes the memory of the largest
        factor that rate allows (and touches it). Above 96 kHz the factor in use drops to 4x
        at most. */
    void prepare (double newSampleRate, int newBlockSize, int newNumChannels);

    /** True once prepare has run. */
    bool isPrepared() const noexcept { return oversampler != nullptr; }

    /** Clears all signal state; a running bank fade ends at once on the newest layout. */
    void reset() noexcept;

    /** 0 "Live", 1 "Normal", 2 "Mastering"; updates the reported latency. */
    void setLatencyClass (int newLatencyClass);

    /** Caps the request by the latency class (1x, 4x, 16x) and at 4x above 96 kHz, and
        prepares again when the factor changes, without allocating. Prepare at a new rate
        before calling this. */
    void setOversamplingFactor (int requested);

    /** The factor that setOversamplingFactor settles on for a request, a class and a host rate. */
    static int factorFor (int requested, int latencyClass, double hostSampleRate) noexcept;

    /** Station 0..5 (anything else is ignored), with "Push" already applied. A bypass switched
        either way, a new model, look-ahead or attack shape, and an emphasis section that starts
        to run (the emphasis, a band or the musical stage switched on, a band's type changed)
        fade in through the standby bank, which takes every new setting while the active bank
        plays on unchanged; a change that arrives while a fade runs goes to the incoming bank,
        and what would jump there follows once that fade is over. Any other setting reaches both
        banks at once, and so does every setting until a block has played since the last reset. */
    void setStationSettings (int station, const StationSettings& settings) noexcept;

    /** Starts a bank fade to this layout unless the engine already runs or heads for it. Until
        a block has played since the last reset (so also since the last prepare), the layout and
        its bypasses apply at once, as the settings do. */
    void setRackLayout (const RackLayout& layout) noexcept;

    /** Between beginChanges and endChanges the settings and layouts handed over take effect
        together, at endChanges, as one change: when any of them fades, all of them fade, and
        the active bank keeps everything it plays. With fadeEverything (a preset) every setting
        fades in, even one that could change at once. Outside such a pair each call takes
        effect by itself. */
    void beginChanges() noexcept;
    void endChanges (bool fadeEverything = false) noexcept;

    /** In "Auto (Static)", at the block in which a bank fade starts: the automatic gain takes
        its target at once, and each bank keeps its own gain through the fade (the outgoing one
        the gain it had, the incoming one the new), so the fade carries the new gain in with
        the new sound instead of a glide after it. Does nothing in another mode or once the
        fade has started to play. */
    void fadeAutoGainToTarget() noexcept;

    /** True once the station has played since the last prepare and reset: a change of it
        then fades or glides rather than taking effect at once. */
    bool isPlaying (int station) const noexcept;

    /** One block in place, of any length (longer blocks run in pieces of the prepared size);
        channels beyond the prepared count are left alone. A caller that has already found
        every sample of the block finite passes their largest magnitude, which spares the
        engine its own search when nothing needs holding at the input limit; negative when
        the caller has not looked. */
    void process (juce::AudioBuffer<float>& buffer, float largestMagnitude = -1.0f) noexcept;

    /** Input beyond this magnitude (and NaN or infinity) is damage, not audio: it plays as
        silence. Far above any real level (+120 dB over full scale), low enough that no
        recursive filter of the rack can overflow. */
    static constexpr float inputLimit = 1.0e6f;

    // Settings the processor writes between blocks.
    float mix = 1.0f; // global dry/wet, 0..1; a new value is reached by a ramp over one block
    float outputGainDb = 0.0f; // output volume target, dB
    float inputGainDb = 0.0f; // input trim target, dB
    bool delta = false; // output the processed signal minus the dry signal; a switch glides over 5 ms

    // Read-outs.
    double sampleRate = 48000.0; // host rate of the last prepare, Hz
    int blockSize = 512; // largest block of the last prepare
    int numChannels = 2; // 1 or 2
    StationProcessor banks[2][numStations]; // bank, then station type
    int activeBank = 0; // the bank that runs
    int latencyClass = 1; // 0 Live, 1 Normal, 2 Mastering
    int oversamplingFactor = 4; // 1, 2, 4, 8 or 16
    int latencySamples = 0; // total latency at the host rate, reported to the host
    int stationLatencySum = 0; // oversampled samples the stations delay, as latencySamples saw it
    AutoGain autoGain;
    /** Per station type, dB: the automatic stage gain the owner expects the station to settle
        at with its newest settings. A preset's fade starts a stage gain that measures anew
        from here rather than from 0 dB or the gain measured for other settings. */
    float expectedStageGainDb[numStations] {};
    float crestBackDb[numStations] {}; // per station type: crest factor the station takes away, dB, >= 0
    /** True when the last process call worked out the read-outs in dB again. Their logarithms
        cost a small block about as much as a light station, and nobody reads them faster than a
        screen redraws: they are worked out on the first block after a reset and then whenever
        readOutSeconds of audio have passed since, so on every block of 5 ms or more. The
        windows behind them take every block. */
    bool readOutsDue = true;
    static constexpr double readOutSeconds = 0.005;
    ScopeRing scopes[numStations]; // per station type: its output at the host rate, for the analyser
    RackLayout layouts[2]; // the layout of each bank
    int fadePosition = -1; // oversampled samples of the running fade; -1 when none runs
    int fadeLength = 0; // oversampled samples of a bank fade (20 ms)
    int warmUpLength = 0; // oversampled samples a preset runs unheard before it fades in (50 ms)
    // The active bank's whole-rack emphasis (the standby bank has its own, private).
    EmphasisFilter rackEmphasis[2][numStations]; // whole-rack emphasis: channel, then station type
    bool rackEmphasisOn[numStations] {}; // the station places its emphasis around the whole rack
    bool anyRackEmphasis = false;
    EmphasisConfig rackEmphasisConfig[numStations]; // configuration last applied to the whole-rack pair
    bool settingsApplied[numStations] {}; // setStationSettings ran since the last prepare

private:
    void prepareAtFactor();
    void processChunk (float* const* io, int n, int numSamples, bool inputWithinLimit) noexcept;
    void applyRackEmphasis (EmphasisFilter (&filters)[2][numStations], const bool (&on)[numStations], float* const* up, int n, int numSamples, bool restore) noexcept;
    void processRack (int bank, float* const* channels, int n, int numSamples) noexcept;
    void playBank (int bank, float* const* channels, int n, int numSamples) noexcept;
    void mixBanks (float* const* up, const float* const* standby, int n, int numSamples) noexcept;
    void applyGainFade (float* const* io, int n, int numSamples, float autoGainNow) noexcept;
    void pad (DelayLine* lines, float* const* channels, int n, int numSamples) noexcept;
    void captureDry (int channel, const float* x, int numSamples) noexcept;

    /** Which dry signal the mix plays against over a block whose mix ramps from one value to
        another: the delayed input at 0, the filtered one between 0 and 1, either at 1 (none is
        heard), crossing from one to the other over a ramp between 0 and a mix within. */
    enum class MixDry
    {
        delayed,
        filtered,
        delayedToFiltered,
        filteredToDelayed
    };
    static MixDry mixDryFor (float from, float to) noexcept;
    void tapFilteredDry (int channel, const float* x, int from, int numSamples, float* out) const noexcept;
    void primeFilteredDry (int n) noexcept;
    void runFilteredDry (int n, int numSamples) noexcept;
    float fadeWeight (int position) const noexcept;
    void beginFade (bool warmUp) noexcept;
    void applyChanges (bool fadeEverything) noexcept;
    void startFade (const RackLayout& layout, bool layoutHandedOver, bool everything) noexcept;
    void setBankSettings (int bank, int station, const StationSettings& settings) noexcept;
    void configureRackEmphasis (int bank, int station, const StationSettings& settings) noexcept;
    void followPendingSettings() noexcept;
    void finishFade() noexcept;
    void updateLatency() noexcept;
    int totalLatency (int stationSum) const noexcept;
    void copyAutoStageState (const StationProcessor& from, StationProcessor& to) noexcept;

    /** 10^(dB / 20) of the last dB value asked for, worked out again only when it changes. */
    struct DbGain
    {
        float db = 0.0f;
        float gain = 1.0f;
        float of (float newDb) noexcept;
    };

    // By stage count, for every factor the prepared rate allows; made by prepare.
    std::unique_ptr<HalfBandOversampler> oversamplers[HalfBandOversampler::maxStages + 1];
    HalfBandOversampler* oversampler = nullptr; // the one of the factor in use; null before the first prepare
    // The same filters again, by stage count from 1, for the dry signal of mix and delta.
    std::unique_ptr<HalfBandOversampler> dryOversamplers[HalfBandOversampler::maxStages + 1];
    HalfBandOversampler* dryOversampler = nullptr; // the one of the factor in use; null at 1x
    bool filteredDryRunning = false; // the last block ran the dry filters: they hold its history
    // What the memory was last taken for: rate, block size and channels.
    double reservedRate = 0.0;
    int reservedBlockSize = 0;
    int reservedChannels = 0;
    DelayLine dryDelay[2]; // delays the untrimmed input by latencySamples
    // Oversampled, per channel: pads the stations' latency up to the total latency. The standby
    // pads serve the standby bank while a fade moves the latency; the lines swap when it ends.
    DelayLine mainPad[2];
    DelayLine standbyPad[2];
    bool splitFade = false; // the running fade joins banks of different latencies, each padded on its own
    int fadeDelay = 0; // oversampled samples at the start of a split fade before the weight moves
    int bankLatency[2] {}; // host samples: the total latency of each bank's settings
    int bankStationSum[2] {}; // oversampled samples: what each bank's stations delay
    StationSettings latestSettings[numStations]; // the settings last handed over
    bool settingsFadePending = false; // a fading change arrived during a fade: it follows that fade
    bool everythingPending = false; // ... and it was a preset, which fades in whole
    bool layoutPending = false; // ... with latestLayout, which the running fade does not head for
    bool collectingChanges = false; // between beginChanges and endChanges
    bool stationHandedOver[numStations] {}; // settings handed over and not yet applied
    bool layoutHandedOver = false; // latestLayout is handed over and not yet applied
    RackLayout latestLayout; // the layout last handed over
    // The standby bank's whole-rack emphasis, as rackEmphasis is the active one's.
    EmphasisFilter standbyRackEmphasis[2][numStations];
    bool standbyRackEmphasisOn[numStations] {};
    bool anyStandbyRackEmphasis = false;
    // The automatic gain carried through a bank fade: the mix gives each bank its own gain
    // relative to the gain each mixed sample meets at the output, and that gain travels with
    // the sample through the pad and the oversampler to the output, where it is applied.
    bool gainFading = false;
    bool gainFadeDraining = false; // the bank fade is over: the last mixed samples are on their way out
    float gainFrom = 1.0f; // linear: the outgoing bank's automatic gain
    float gainTo = 1.0f; // linear: the incoming bank's
    int gainFadeDrained = 0; // host samples played since the block in which the bank fade ended (-1 in that block)
    bool gainFadeRampSet = false; // the mix of this block wrote gainFadeRamp
    std::vector<float> gainFadeRamp; // per host sample of a block: the gain it was mixed for
    DelayLine gainFadeLine; // carries those gains to the output
    bool playedSinceReset = false; // a block has run through the rack since the last reset: changes fade from now on
    float outputGain = 1.0f; // ramp state, linear
    float inputGain = 1.0f; // ramp state, linear
    float mixGain = 1.0f; // ramp state of mix
    DbGain inputGainTarget; // of inputGainDb
    DbGain outputGainTarget; // of outputGainDb
    float deltaShare = -1.0f; // glide from the mix (0) to delta (1); -1 after reset: takes the switch at once
    int readOutInterval = 1; // host samples: readOutSeconds at the prepared rate
    int readOutSamples = 0; // host samples since the read-outs in dB were last worked out
    LevelWindow crestIn[numStations];
    LevelWindow crestOut[numStations];
    juce::AudioBuffer<float> fadeBuffer; // oversampled work space of the standby bank
    juce::AudioBuffer<float> dryBuffer; // latency-aligned dry signal of the current block
    juce::AudioBuffer<float> filteredDryBuffer; // the same through the oversampler's filters, when they run
    juce::AudioBuffer<float> spareBuffer; // silent second channel when a mono block meets a stereo engine
    std::vector<float> scopeFrames; // oversampled: channel 0 after each rack position, side by side for the rings
    std::vector<double> crestMeanSquarePowers; // coefficient^j of the crest windows, j = 0..largest block
    std::vector<double> crestPeakPowers; // peak decay^j: 0.99999 per host sample
};

/** Exact comparison of every band and musical-stage field; a NaN never compares equal. */
bool sameEmphasisConfig (const EmphasisConfig& a, const EmphasisConfig& b) noexcept;

} // namespace ox
