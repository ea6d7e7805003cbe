#pragma once

#include "engine/AutoGain.h"
#include "engine/DelayLine.h"
#include "engine/EmphasisFilter.h"
#include "engine/HalfBandOversampler.h"
#include "engine/LevelWindow.h"
#include "engine/RackLayout.h"
#include "engine/RackTarget.h"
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

    /** 0 "Live", 1 "Normal", 2 "Mastering"; updates the reported latency. While a fade runs, the
        bank that plays keeps its latency until the fade ends; the one it heads for takes the
        class at once. */
    void setLatencyClass (int newLatencyClass);

    /** Caps the request by the latency class (1x, 4x, 16x) and at 4x above 96 kHz, and
        prepares again when the factor changes, without allocating. Prepare at a new rate
        before calling this. */
    void setOversamplingFactor (int requested);

    /** The factor that setOversamplingFactor settles on for a request, a class and a host rate. */
    static int factorFor (int requested, int latencyClass, double hostSampleRate) noexcept;

    /** Hands over what the rack is to play next (see RackTarget). The engine keeps the newest
        target and heads for it from a small state: steady, warming up (a fade whose incoming
        bank is not heard yet) or crossfading.
        - Steady: a control's change that a station takes without a jump reaches both banks at
          once; a new layout, a bypass, a model, the limiter's look-ahead or attack shape, or an
          emphasis section that starts to run starts a fade through the standby bank. A whole
          sound starts a fade whenever anything differs, after 50 ms unheard. The standby bank
          takes over the active bank's state (a station switched on starts from rest), then
          every new setting; the active bank plays on exactly as it was until the fade ends.
        - Warming up: the incoming bank starts again from the active one with the newest target
          when that would fade (a whole sound keeps its warm-up); otherwise it takes the change.
        - Crossfading: the incoming bank takes what it can take without a jump; the rest (all of
          a whole sound) waits, and the next fade starts as this one ends.
        Only a lowered limiter ceiling reaches the outgoing bank at once. Until a block has
        played since the last reset (so also since the last prepare), everything applies at
        once to both banks. The design estimate goes to the automatic gain as the target's
        settings are taken; a whole sound in "Auto (Static)" takes it with its fade, each bank
        keeping its own gain through the fade. One rule says what a station's change needs; a
        bypassed station other than the limiter takes another model at once. */
    void setTarget (const RackTarget& newTarget) noexcept;

    /** The automatic gain's mode (0 "Off", 1 "Auto (Static)", 2 "Live Peak Match"), handed over
        before the target it comes with. Steady, the output takes it at once. During a fade it
        is the incoming sound's: the outgoing sound, and what is already on its way out, play on
        at the gain they had until the fade takes them away; the incoming one comes in at the new
        mode's gain, a whole sound in "Auto (Static)" at its estimate. */
    void setAutoGainMode (int newMode) noexcept;

    /** The newest target handed over (a default one before the first). */
    const RackTarget& getTarget() const noexcept { return target; }

    /** True once a target was handed over and a block has played since the last prepare and
        reset: a change then fades or glides rather than taking effect at once. */
    bool isPlaying() const noexcept;

    /** -1 while steady; else oversampled samples since the running fade started (its first
        fadeDelay samples warm up unheard). */
    int getFadePosition() const noexcept { return fadePosition; }

    /** True while a fade runs whose incoming bank is not heard yet. */
    bool isWarmingUp() const noexcept { return fadePosition >= 0 && fadePosition <= fadeDelay; }

    /** The bank that plays (0 or 1); it changes as a fade ends. */
    int getActiveBank() const noexcept { return activeBank; }

    /** A station of the bank that plays, and of the other one (the incoming bank while a fade
        runs). For the owner's audio-thread read-outs and for tests. */
    const StationProcessor& playingStation (int type) const noexcept { return banks[activeBank][type]; }
    const StationProcessor& standbyStation (int type) const noexcept { return banks[1 - activeBank][type]; }
    const RackLayout& playingLayout() const noexcept { return layouts[activeBank]; }
    const RackLayout& standbyLayout() const noexcept { return layouts[1 - activeBank]; }

    /** The whole-rack emphasis that plays around the rack for a station, and whether any does. */
    const EmphasisFilter& playingRackEmphasis (int type) const noexcept { return rackEmphasis[0][type]; }
    bool hasRackEmphasis() const noexcept { return anyRackEmphasis; }

    /** Counts the changes of the settings the playing bank plays (a new setting, a fade's end). */
    unsigned getPlayingSettingsChanges() const noexcept { return playingSettingsChanges; }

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
    int latencyClass = 1; // 0 Live, 1 Normal, 2 Mastering
    int oversamplingFactor = 4; // 1, 2, 4, 8 or 16
    int latencySamples = 0; // total latency at the host rate, reported to the host
    int stationLatencySum = 0; // oversampled samples the stations delay, as latencySamples saw it
    AutoGain autoGain;
    float crestBackDb[numStations] {}; // per station type: crest factor the station takes away, dB, >= 0
    /** True when the last process call worked out the read-outs in dB again. Their logarithms
        cost a small block about as much as a light station, and nobody reads them faster than a
        screen redraws: they are worked out on the first block after a reset and then whenever
        readOutSeconds of audio have passed since, so on every block of 5 ms or more. The
        windows behind them take every block. */
    bool readOutsDue = true;
    static constexpr double readOutSeconds = 0.005;
    ScopeRing scopes[numStations]; // per station type: its output at the host rate, for the analyser
    int fadeLength = 0; // oversampled samples of a bank fade (20 ms)
    int warmUpLength = 0; // oversampled samples a whole sound runs unheard before it fades in (50 ms)

private:
    void prepareAtFactor();
    void processChunk (float* const* io, int n, int numSamples, bool inputWithinLimit) noexcept;
    void applyRackEmphasis (EmphasisFilter (&filters)[2][numStations], const bool (&on)[numStations], float* const* up, int n, int numSamples, bool restore) noexcept;
    void processRack (int bank, float* const* channels, int n, int numSamples) noexcept;
    void playBank (int bank, float* const* channels, int n, int numSamples) noexcept;
    void pad (DelayLine* lines, float* const* channels, int n, int numSamples) noexcept;
    void captureDry (int channel, const float* x, int numSamples) noexcept;

    // The hand-over (DspEngineBanks.cpp).
    void followTarget() noexcept;
    void applyTargetAtOnce() noexcept;
    void startFade (bool wholeSound) noexcept;
    void finishFade() noexcept;
    bool fadesInto (int bank) const noexcept;
    void takeDesignEstimate() noexcept;
    void setBankSettings (int bank, int station, const StationSettings& settings) noexcept;
    void configureRackEmphasis (int bank, int station, const StationSettings& settings) noexcept;
    float fadeWeight (int position) const noexcept;
    void updateLatency() noexcept;
    int totalLatency (int stationSum) const noexcept;
    void copyAutoStageState (const StationProcessor& from, StationProcessor& to) noexcept;

    // The automatic gain through a fade (DspEngineGain.cpp).
    void startGainFade() noexcept;
    void moveGainWithFade (bool wholeSound) noexcept;
    void stopGainLanes() noexcept;
    void mixBanks (float* up[2], float* standby[2], int n, int numSamples) noexcept;
    void padWithGain (DelayLine* lines, DelayLine& gainLine, float* const* channels, float* gains, int n, int numSamples) noexcept;
    void applyGainLane (float* const* io, int n, int numSamples) noexcept;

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
    int fadeDelay = 0; // oversampled samples at the start of a fade before the weight moves
    int fadePosition = -1; // oversampled samples of the running fade; -1 when none runs
    int bankLatency[2] {}; // host samples: the total latency of each bank's settings
    int bankStationSum[2] {}; // oversampled samples: what each bank's stations delay
    int heldLatency = -1; // host samples: the latency the outgoing bank keeps to the fade's end under a class chosen meanwhile; -1 when none

    // The banks, and what they head for.
    StationProcessor banks[2][numStations]; // bank, then station type
    RackLayout layouts[2]; // the layout of each bank
    int activeBank = 0; // the bank that plays
    unsigned playingSettingsChanges = 0; // see getPlayingSettingsChanges
    RackTarget target; // the newest target handed over
    bool hasTarget = false; // a target was handed over since the engine was made
    bool targetMoved = false; // the banks neither hold nor head for the newest target yet
    bool wholeSoundWaits = false; // a whole sound was handed over and its fade has not started
    bool fadingWholeSound = false; // the running fade brings a whole sound in (and warms it up)
    int takenDesignRevision = 0; // the target's revision the automatic gain last took
    // The whole-rack emphasis of each bank: the active one's, and the standby one's.
    EmphasisFilter rackEmphasis[2][numStations]; // channel, then station type
    bool rackEmphasisOn[numStations] {}; // the station places its emphasis around the whole rack
    bool anyRackEmphasis = false;
    EmphasisFilter standbyRackEmphasis[2][numStations];
    bool standbyRackEmphasisOn[numStations] {};
    bool anyStandbyRackEmphasis = false;

    // The automatic gain through a fade that moves it. Each mixed sample carries, in a lane of
    // its own, the gain it was mixed for relative to the automatic gain of the output stage; the
    // lane runs through the same pads as the samples and through a delay as long as the way
    // down, so each sample meets its own gain at the output. Outside such a fade the lanes
    // hold 1 and do not run.
    bool gainLanesRun = false;
    float stageAutoGain = 1.0f; // the automatic gain of the output stage: the last block's, or the one a change set since
    float outgoingLaneGain = 1.0f; // the outgoing bank's gain, relative to the output stage's
    float incomingLaneGain = 1.0f; // the incoming bank's
    int lanesAtUnity = 0; // oversampled samples mixed at unity since the gain fade's bank fade ended
    DelayLine mainPadGain, standbyPadGain; // the lanes of the pads, oversampled
    DelayLine downGain; // host rate: the way down through the oversampler
    std::vector<float> gainLane, standbyGainLane; // oversampled lanes of the block
    std::vector<float> hostGainLane; // the block's lane at the host rate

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
