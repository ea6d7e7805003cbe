#pragma once

#include "engine/DesignProbe.h"
#include "engine/DspEngine.h"
#include "engine/RackLayout.h"
#include "engine/RackTarget.h"
#include "engine/StationSettings.h"
#include "presets/PresetManager.h"
#include "processor/CrestMeter.h"
#include "processor/HeldPeakMeter.h"
#include "processor/LevelStatsMeter.h"
#include "processor/ParameterBinding.h"
#include "processor/ParameterChangeCounter.h"
#include "processor/ParameterLayout.h"
#include "processor/TripleBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in's audio processor: owns the parameter tree, the preset manager, the signal
    engine and the design probe, runs the rack on the audio thread, fills the read-outs that
    the editor polls, and on a 4 Hz timer hands over latency class and oversampling changes
    and keeps the automatic gain's design estimate current.

    Threads: processBlock on the audio thread; everything else on the message thread (or, in
    some hosts, prepareToPlay on a thread of the host's). The editor reads the public read-outs
    without a lock: each is written by the audio thread only, as a relaxed atomic, and a value
    one block old is fine for a meter. */
class LumLumAudioProcessor : public juce::AudioProcessor, public juce::Timer, public juce::AsyncUpdater
{
public:
    static constexpr int scopeSize = 16384; // samples in each scope ring
    static constexpr int scopeMask = scopeSize - 1;

    LumLumAudioProcessor();
    ~LumLumAudioProcessor() override;

    const juce::String getName() const override { return "Lum Lum Vuravazovi"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Every 250 ms: hands a changed latency class or oversampling choice to the engine and
        reports the new latency, then renders a new design estimate when its inputs changed. */
    void timerCallback() override;

    /** Renders the design estimate at once, after a station's automatic stage gain or bypass
        was switched on the message thread: in "Auto (Static)" such a switch waits for its
        estimate, which then need not wait for the timer. */
    void handleAsyncUpdate() override;

    /** Hands the engine a new target (ox::RackTarget) when the parameters or the design
        estimate moved: the six stations' settings with "Push", the rack layout, how the change
        comes in, and the estimate with the stage gains it counts on; and the global settings.
        A preset or a restored state is handed over whole, as a whole sound, at the first block
        after its values and its estimate are all set; a read that such a setting overlapped
        hands nothing over, and the next block reads again. */
    void updateEngineParameters (int numSamples = 0) noexcept;

    /** Hands the engine a latency class and an "os_factor" choice (as read, unclamped). With
        prepareAnew, or when the engine does not yet run at the prepared rate and block size,
        prepares it there; otherwise prepares it again only for a new factor and resets it
        only for a new latency. Never while a block runs. */
    void applyLatencyAndOversampling (int latencyClass, int osChoice, bool prepareAnew = false);

    /** applyLatencyAndOversampling with the choices that the parameters hold now. */
    void applyLatencyAndOversampling (bool prepareAnew = false);

    /** The factor that the "os_factor" choice asks for, before the latency class caps it. */
    static int requestedFactor (int osChoice) noexcept { return 1 << juce::jlimit (0, 4, osChoice); }

    /** Renders a new design estimate when settings, order, input trim, the automatic stage
        gains or a preparation ask for it, or when the source has just become audible. The
        settings and the order are those the parameters hold, which the audio thread plays from
        its next block on; the stage gains are those the audio thread last published. Also
        called as a preset's values or a state are set. */
    void updateDesignEstimate();

    /** True when every record of [first, last) equals the record at the same place from
        second on; floats compare with ==, so a NaN never matches. */
    static bool sameStationSettings (const ox::StationSettings* first,
                                     const ox::StationSettings* last,
                                     const ox::StationSettings* second) noexcept;

    juce::AudioProcessorValueTreeState& getState() noexcept { return apvts; }

    // Members in construction order. The read-outs are written by the audio thread after
    // every block; the editor polls them.
    std::atomic<bool> autoGainSettled { true }; // the automatic gain has reached its target
    juce::AudioProcessorValueTreeState apvts;
    ox::PresetManager presetManager { apvts }; // lists, applies and saves presets on apvts
    std::atomic<float> stationGainReductionDb[ox::numStations] {}; // dB, by station type
    std::atomic<float> inputCrestDb { 0.0f }; // dB, peak over RMS of the input
    std::atomic<float> outputCrestDb { 0.0f }; // dB, peak over RMS of the output
    std::atomic<float> autoGainDb { 0.0f }; // dB, the automatic gain now applied
    std::atomic<float> inputLevelDb { -100.0f }; // dBFS, held input peak
    std::atomic<float> outputLevelDb { -100.0f }; // dBFS, held peak of what leaves: after mix or delta, gain and volume
    std::atomic<float> stationCrestBackDb[ox::numStations] {}; // dB >= 0, crest each station takes away
    std::atomic<float> outputMaxOvershootDb { 0.0f }; // dB above full scale, decaying maximum
    std::atomic<int> outputMaxOverRun { 0 }; // samples above full scale in a row, decaying maximum
    float inputScope[scopeSize] {}; // per-sample channel mean of the input
    std::atomic<int> inputScopeWrite { 0 }; // next write position, stored after each block
    // A reader on another thread copies inputScope's samples out and then counts the copy up
    // (release); the audio thread loads the count (acquire) before it writes a block, so it
    // never overwrites samples a copy is still taking, a lap on.
    std::atomic<unsigned> inputScopeCopies { 0 };
    float outputScope[scopeSize] {}; // per-sample channel mean of the output
    std::atomic<int> outputScopeWrite { 0 };
    std::atomic<int> stageOrder[ox::numStations] {}; // station type at each rack position
    // Written by the message thread (or the host's preparing thread) whenever the engine is
    // prepared; the equaliser display designs its curve at the rate the emphasis runs at.
    std::atomic<int> oversamplingFactorInUse { 4 }; // 1, 2, 4, 8 or 16: the engine's current factor
    ox::StationParamBlocks stationParams; // cached raw values of every station parameter
    ox::GlobalParamPointers globalParams; // cached raw values of the ten globals
    ox::DspEngine engine; // the editor reads its per-station scope rings

    /** What the design estimate needs of each station's automatic stage gain, as the bank that
        plays has it: published by the audio thread after a block in which it moved. */
    struct StageState
    {
        ox::StationSettings settings; // what the station plays
        bool hasSettings = false;
        bool on = false; // its automatic stage gain is on
        bool measured = false; // ... and has measured for these settings (0.15 s of audio or more)
        float gainDb = 0.0f; // the stage gain it plays, dB
    };
    using StageStates = std::array<StageState, ox::numStations>;
    ox::TripleBuffer<StageStates> stageStates;

    // Audio thread: the target last handed to the engine, the layout it was sorted to, and the
    // positions and bypass switches it was sorted from (sorted again only when one moved).
    ox::RackTarget target;
    std::array<float, ox::numStations> sortedPositions {};
    std::array<bool, ox::numStations> sortedBypass {};
    bool layoutSorted = false;

    // Preparation and the design estimate: message thread (the timer) and prepareToPlay.
    double preparedSampleRate = 48000.0;
    int preparedBlockSize = 512;
    int appliedOsFactor = -1; // "os_factor" choice last handed to the engine
    int appliedLatencyClass = -1; // "latency_class" choice last handed to the engine
    ox::DesignProbe designProbe;
    // Stored by the message thread before it publishes a new designRevision or designChangeCount
    // (release); read by the audio thread after it has loaded them (acquire).
    std::atomic<float> designEstimateDb { 0.0f }; // dB
    std::atomic<float> designStageDb[ox::numStations] {}; // dB: the automatic stage gains that estimate counts on
    std::atomic<unsigned> designChangeCount { 0 }; // anyChanges' count when the parameters of that estimate were read
    std::atomic<float> sourcePeak { 0.0f }; // linear peak hold of the input; once above 1e-4 it stays above
    ox::StationSettings designSettings[ox::numStations]; // the inputs of the last design estimate ...
    int designOrder[ox::numStations] {};
    float designAutoStageDb[ox::numStations] {};
    bool designMeasuredStage[ox::numStations] {}; // stage gains the probe measured for the last estimate
    float designInputTrimDb = 0.0f;
    bool sourceAudible = false; // ... the source was audible at the last estimate
    bool designValid = false; // the cached inputs above are valid
    bool designForced = false; // the next tick renders whatever changed (set by prepareToPlay)
    std::atomic<int> designRevision { 0 }; // counts the estimates that restart the automatic gain's learning
    unsigned seenApplications = 0; // audio thread: the preset manager's application count last handed over
    bool stageChangeWaiting = false; // audio thread: a station's automatic stage gain waits for its estimate ...
    unsigned stageChangeCount = 0; // ... rendered from parameters at least as new as this anyChanges count ...
    int stageChangeWaitedSamples = 0; // ... for at most half a second of audio

    // The processor's own meters, audio thread only.
    ox::CrestMeter inputMeter;
    ox::CrestMeter outputMeter;
    ox::LevelStatsMeter outputStats; // both channels
    ox::HeldPeakMeter outputPeakMeter; // both channels, as they leave

private:
    // Serialises preparation with the timer's engine hand-over and design render, for hosts
    // that prepare on a thread of their own. Never taken on the audio thread.
    juce::CriticalSection setupLock;

    // Each station's parameter changes, counted on the threads that set them; the audio thread
    // builds a station's settings again only after its count or the push amount moved.
    std::array<ox::ParameterChangeCounter, ox::numStations> stationChanges;
    struct SeenStationValues // audio thread: what the settings last handed over were built from
    {
        unsigned changes = 0;
        float push = 0.0f;
        bool bypass = false; // of those settings
        bool stageGainRuns = false; // their automatic stage gain is on in a working station
    };
    std::array<SeenStationValues, ox::numStations> seenStationValues {};
    // Asks for the estimate at once when a stage gain or a station is switched by hand.
    struct StageSwitchListener : juce::AudioProcessorValueTreeState::Listener
    {
        LumLumAudioProcessor& owner;
        explicit StageSwitchListener (LumLumAudioProcessor& p) : owner (p) {}
        void parameterChanged (const juce::String&, float) override;
    };
    StageSwitchListener stageSwitches { *this };

    // Every parameter's changes: while none moved since the engine last had them all, the
    // audio thread reads none of them. Set false where the engine is prepared.
    ox::ParameterChangeCounter anyChanges;
    unsigned seenAnyChanges = 0;
    bool parametersHandedOver = false;

    // The engine's latency in host samples, published after every block and every preparation:
    // the limiter's settings move it on the audio thread, and the timer reports it to the host.
    std::atomic<int> engineLatency { 0 };

    // Audio thread: the held peaks last published and their levels in dB.
    double lastInputPeak = -1.0;
    float lastInputPeakDb = -240.0f;
    double lastOutputPeak = -1.0;
    float lastOutputPeakDb = -240.0f;
    double lastMaxOverRun = 0.0; // the output's longest run over the ceiling last published, samples
    int lastMaxOverRunRounded = 0; // ... and that run rounded

    /** peak: the block's largest magnitude over all channels. */
    void measureInput (const juce::AudioBuffer<float>& buffer, float peak) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer) noexcept;
    void publishReadOuts() noexcept;
    /** After a block: the stations' stage states for the design estimate, when they moved. */
    void publishStageStates() noexcept;
    struct PublishedStage // audio thread: what was last published, but for the settings ...
    {
        bool hasSettings = false, on = false, measured = false;
        float gainDb = 0.0f;
    };
    PublishedStage publishedStages[ox::numStations];
    unsigned publishedSettingsChanges = 0; // ... and the engine's count of playing settings then

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumLumAudioProcessor)
};
