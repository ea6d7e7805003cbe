#include "processor/LumLumAudioProcessor.h"

#include "editor/LumLumAudioProcessorEditor.h"
#include "engine/MagnitudeBits.h"
#include "engine/NoDenormalsScope.h"
#include "processor/PushControl.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
using Globals = ox::GlobalParamPointers;
using Slots = ox::StationParamPointers;

constexpr auto relaxed = std::memory_order_relaxed;

/** A cached parameter value, or the fallback when the value is not a finite number. */
float readValue (const std::atomic<float>* value, float fallback) noexcept
{
    const float v = value->load (relaxed);
    return std::isfinite (v) ? v : fallback;
}

/** A choice parameter's index, truncated toward zero as the audio side reads it. */
int readIndex (const std::atomic<float>* value, int fallback) noexcept
{
    const float v = value->load (relaxed);
    return std::isfinite (v) && std::abs (v) < 1.0e6f ? (int) v : fallback;
}

/** A host or a device can hand over NaN or infinite samples, or samples far beyond any real
    level (a damaged stream, a stray integer): one of them would poison every recursive state
    in the rack until the next prepare, or rule every meter, the source peak and the automatic
    gain for seconds. Anything beyond the engine's input limit is played as silence. Returns
    the largest magnitude of the block that plays. */
float silenceDamagedSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    if (buffer.hasBeenCleared())
        return 0.0f;

    juce::uint32 limitBits;
    std::memcpy (&limitBits, &ox::DspEngine::inputLimit, sizeof limitBits);

    juce::uint32 largest = 0;
    const int numChannels = buffer.getNumChannels();
    for (int first = 0; first < numChannels; first += 2)
    {
        // The search first, two channels at a time; the rare pair with a bad sample is mended after.
        const int count = std::min (2, numChannels - first);
        const float* pair[2] = { buffer.getReadPointer (first), count > 1 ? buffer.getReadPointer (first + 1) : nullptr };
        juce::uint32 top = ox::largestMagnitudeBits (pair, count, buffer.getNumSamples());

        if (top > limitBits)
        {
            top = 0;
            for (int c = first; c < first + count; ++c)
            {
                float* samples = buffer.getWritePointer (c);
                for (int k = 0; k < buffer.getNumSamples(); ++k)
                {
                    // Compared as bits: survives -ffast-math, and a NaN's bits lie above the limit.
                    juce::uint32 bits;
                    std::memcpy (&bits, samples + k, sizeof bits);
                    bits &= 0x7fffffffu;
                    if (bits > limitBits)
                    {
                        samples[k] = 0.0f;
                        bits = 0;
                    }
                    top = std::max (top, bits);
                }
            }
        }
        largest = std::max (largest, top);
    }

    float magnitude;
    std::memcpy (&magnitude, &largest, sizeof magnitude);
    return magnitude;
}

/** The per-sample mean over the buffer's channels (the float sum divided by the channel
    count) into a ring of scope samples, from its write position on; the position is stored
    once, after the samples. The ring is the processor's own and never the buffer's memory,
    which spares the loops a check for overlap on every call. */
void writeChannelMean (const juce::AudioBuffer<float>& buffer, float* __restrict ring, int ringMask, std::atomic<int>& writePosition) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const float count = (float) numChannels;
    const float half = 0.5f; // the mean of two: exactly the division by 2
    int w = writePosition.load (relaxed);

    for (int done = 0; done < numSamples;)
    {
        const int m = std::min (numSamples - done, ringMask + 1 - w);
        float* out = ring + w;
        const float* first = buffer.getReadPointer (0) + done;
        if (numChannels == 2)
        {
            const float* second = buffer.getReadPointer (1) + done;
            for (int k = 0; k < m; ++k)
                out[k] = ((0.0f + first[k]) + second[k]) * half;
        }
        else
        {
            for (int k = 0; k < m; ++k)
                out[k] = 0.0f + first[k];
            for (int c = 1; c < numChannels; ++c)
            {
                const float* other = buffer.getReadPointer (c) + done;
                for (int k = 0; k < m; ++k)
                    out[k] += other[k];
            }
            for (int k = 0; k < m; ++k)
                out[k] /= count;
        }
        done += m;
        w = (w + m) & ringMask;
    }
    writePosition.store (w, std::memory_order_release);
}

float toDb (double linear) noexcept
{
    return (float) (20.0 * std::log10 (std::max (1.0e-12, linear)));
}
} // namespace

LumLumAudioProcessor::LumLumAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "LumLum", ox::createParameterLayout())
{
    ox::bindParameterPointers (stationParams, globalParams, apvts);

    for (int i = 0; i < ox::numStations; ++i)
    {
        stageOrder[i].store (i);
        stationChanges[(size_t) i].watch (apvts, juce::String (ox::stationSpecs[i].idPrefix) + "_");
    }
    anyChanges.watch (apvts, {});

    // A preset's design estimate is rendered as its values are set, before the audio thread
    // takes any of them: the automatic gain can then move with the preset's fade rather than
    // glide after it once the timer has caught up.
    presetManager.onValuesSet = [this]
    {
        const juce::ScopedLock setup (setupLock);
        updateDesignEstimate();
    };

    startTimerHz (4);
}

LumLumAudioProcessor::~LumLumAudioProcessor()
{
    stopTimer();
    for (auto& counter : stationChanges)
        counter.unwatch (apvts);
    anyChanges.unwatch (apvts);
}

//==============================================================================
void LumLumAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const juce::ScopedLock setup (setupLock);

    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        preparedSampleRate = sampleRate;
    preparedBlockSize = std::max (1, maximumBlockSize);

    applyLatencyAndOversampling (true);
    updateEngineParameters();

    inputMeter.setSampleRate (preparedSampleRate);
    outputMeter.setSampleRate (preparedSampleRate);
    outputPeakMeter.setSampleRate (preparedSampleRate);
    outputStats.clear();

    designProbe.prepare (preparedSampleRate, getTotalNumOutputChannels(), engine.oversamplingFactor);
    designForced = true;

    engineLatency.store (engine.latencySamples, relaxed);
    setLatencySamples (engine.latencySamples);
}

bool LumLumAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorParameter* LumLumAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter ("bypass");
}

juce::AudioProcessorEditor* LumLumAudioProcessor::createEditor()
{
    return new LumLumAudioProcessorEditor (*this);
}

//==============================================================================
void LumLumAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    ox::writeStateBlock (apvts, destData);
}

void LumLumAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = ox::readStateBlock (data, sizeInBytes, apvts);
    if (! tree.isValid())
        return;

    apvts.replaceState (tree);
    presetManager.handleStateRestored();
}

//==============================================================================
void LumLumAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    ox::NoDenormalsScope noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (int c = getTotalNumInputChannels(); c < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    const float inputPeak = silenceDamagedSamples (buffer);
    updateEngineParameters (numSamples);
    measureInput (buffer, inputPeak);
    // The search above found every sample finite, and their largest magnitude: the engine
    // need not search again. A buffer only flagged as cleared was not searched at all.
    engine.process (buffer, buffer.hasBeenCleared() ? -1.0f : inputPeak);
    measureOutput (buffer);
    publishReadOuts();
    engineLatency.store (engine.latencySamples, relaxed);
}

void LumLumAudioProcessor::measureInput (const juce::AudioBuffer<float>& buffer, float peak) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (peak > 1.0e-4f)
        sourcePeak.store (std::max (0.9995f * sourcePeak.load (relaxed), peak), relaxed);

    if (numChannels == 0)
        return;

    inputMeter.pushBlock (buffer.getReadPointer (0), numSamples);
    writeChannelMean (buffer, inputScope, scopeMask, inputScopeWrite);
}

void LumLumAudioProcessor::measureOutput (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    // The crest follows the first channel; the level and the overs guard whatever leaves.
    const float* first = buffer.getReadPointer (0);
    const float* second = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;
    outputMeter.pushBlock (first, numSamples);
    outputStats.addBlock (first, second, numSamples, 1.0);
    outputPeakMeter.pushBlock (first, second, numSamples);
    writeChannelMean (buffer, outputScope, scopeMask, outputScopeWrite);
}

void LumLumAudioProcessor::publishReadOuts() noexcept
{
    const auto& bank = engine.banks[engine.activeBank];
    for (int i = 0; i < ox::numStations; ++i)
    {
        stationGainReductionDb[i].store (bank[i].gainReductionDb, relaxed);
        stationCrestBackDb[i].store (engine.crestBackDb[i], relaxed);
    }

    // Their logarithms follow the engine's: see DspEngine::readOutsDue.
    if (engine.readOutsDue)
    {
        inputCrestDb.store ((float) inputMeter.crestDb(), relaxed);
        outputCrestDb.store ((float) outputMeter.crestDb(), relaxed);
    }

    const auto& gain = engine.autoGain;
    bool settled = true;
    if (gain.mode == 2)
        settled = false;
    else if (gain.mode != 0)
        settled = gain.corrected && std::abs (gain.gainDb - (gain.correctionDb + gain.estimateDb)) < 0.05;
    autoGainSettled.store (settled, relaxed);

    outputMaxOvershootDb.store ((float) outputStats.maxOvershootDb, relaxed);
    // The longest run only decays between overs, and is 0 while there are none: it is
    // rounded again only when it moved.
    if (! (outputStats.maxOverRun == lastMaxOverRun))
    {
        lastMaxOverRun = outputStats.maxOverRun;
        lastMaxOverRunRounded = (int) std::round (lastMaxOverRun);
    }
    outputMaxOverRun.store (lastMaxOverRunRounded, relaxed);
    autoGainDb.store ((float) gain.gainDb, relaxed);

    // The held peaks stay put for half a second at a time: their logarithms are taken again
    // only when they move.
    const double inputPeak = std::max (gain.inputPeak[0], gain.inputPeak[1]);
    if (! (inputPeak == lastInputPeak))
    {
        lastInputPeak = inputPeak;
        lastInputPeakDb = toDb (inputPeak);
    }
    inputLevelDb.store (lastInputPeakDb, relaxed);

    // What leaves, after the mix or delta, the automatic gain and the volume; the automatic
    // gain's own output detector sees the processed signal before all of them.
    const double outputPeak = outputPeakMeter.peak;
    if (! (outputPeak == lastOutputPeak))
    {
        lastOutputPeak = outputPeak;
        lastOutputPeakDb = toDb (outputPeak);
    }
    outputLevelDb.store (lastOutputPeakDb, relaxed);
}

//==============================================================================
void LumLumAudioProcessor::updateEngineParameters (int numSamples) noexcept
{
    // While a preset's values are being set the engine plays on as it was: the preset, its
    // defaults and its design estimate arrive together at a later block.
    const unsigned presetApplications = presetManager.getApplicationCount();
    if ((presetApplications & 1u) != 0)
        return;
    const bool presetArrived = presetApplications != seenPresetApplications;

    // The count first: a value read after it is at least as new as the change that raised it.
    // The stations' own counts are compared too, as a change may reach them after this one.
    const unsigned anyChangeCount = anyChanges.count();
    bool unchanged = parametersHandedOver && anyChangeCount == seenAnyChanges;
    if (unchanged)
    {
        // Nearly every block gets here: all six are read, without a branch for each.
        int differing = 0;
        for (int i = 0; i < ox::numStations; ++i)
            differing |= (int) ! engine.settingsApplied[i] | (int) (stationChanges[(size_t) i].count() != seenStationValues[(size_t) i].changes);
        unchanged = differing == 0;
    }

    if (unchanged)
    {
        // No station's settings wait here: a stage gain that waited was switched back again.
        seenPresetApplications = presetApplications;
        stageChangeWaiting = false;
        updateDesignEstimateHandOver();
        return;
    }
    seenAnyChanges = anyChangeCount;
    parametersHandedOver = true;

    // Everything handed over below takes effect as one change.
    engine.beginChanges();

    const auto& g = globalParams.values;
    const float push = ox::pushCurve (readValue (g[Globals::push], 0.0f));

    // An automatic stage gain switched on by a control (or in a station switched on) measures
    // its gain only after 0.15 s of audio and then rises to it, while in "Auto (Static)" the
    // estimate that makes up for it comes with the timer's next tick and glides: the gain can
    // rise tens of dB before the automatic gain falls. Switched off, its gain goes while the
    // automatic gain rises at 12 dB/s at most. Such a change waits for its estimate (at most
    // half a second of audio) and then comes in as a preset does: faded in, a stage gain
    // starting from the estimate's, the automatic gain moving with the fade.
    const bool staticGain = readIndex (g[Globals::autogainMode], 1) == 1;
    if (stageChangeWaiting)
        stageChangeWaitedSamples += std::max (numSamples, 0);
    const bool estimateReady = stageChangeWaiting
                               && ((int) (designChangeCount.load (std::memory_order_acquire) - stageChangeCount) >= 0
                                   || stageChangeWaitedSamples > (int) (0.5 * preparedSampleRate));
    bool stageChangeArrives = false, stageChangeDeferred = false;

    float positions[ox::numStations];
    bool bypassed[ox::numStations];
    for (int i = 0; i < ox::numStations; ++i)
    {
        // The record is built and handed over only when one of the station's parameters or the
        // push amount moved, or the engine has been prepared since: handing the engine the
        // settings it already has changes nothing.
        auto& seen = seenStationValues[(size_t) i];
        const unsigned changes = stationChanges[(size_t) i].count();
        if (! engine.settingsApplied[i] || changes != seen.changes || ! (push == seen.push))
        {
            const auto settings = ox::applyPush (ox::readStationSettings (stationParams, i), i, push);
            const bool stageGainRuns = settings.autoStage && ! settings.bypass;
            const bool switchesStageGain = stageGainRuns != seen.stageGainRuns && staticGain && engine.isPlaying (i)
                                           && ! presetArrived;
            if (switchesStageGain && ! estimateReady)
            {
                stageChangeDeferred = true;
                if (! stageChangeWaiting)
                {
                    stageChangeWaiting = true;
                    stageChangeCount = anyChangeCount;
                    stageChangeWaitedSamples = 0;
                }
            }
            else
            {
                stageChangeArrives = stageChangeArrives || switchesStageGain;
                engine.setStationSettings (i, settings);
                seen.changes = changes;
                seen.push = push;
                seen.bypass = settings.bypass;
                seen.stageGainRuns = stageGainRuns;
            }
        }
        bypassed[i] = seen.bypass;
        positions[i] = readValue (stationParams[(size_t) i].values[Slots::pos], (float) i / 5.0f);
    }

    bool moved = ! layoutSorted;
    for (int i = 0; i < ox::numStations; ++i)
        moved = moved || ! (positions[i] == sortedPositions[(size_t) i]) || bypassed[i] != sortedBypass[(size_t) i];

    if (moved)
    {
        std::copy (positions, positions + ox::numStations, sortedPositions.begin());
        std::copy (bypassed, bypassed + ox::numStations, sortedBypass.begin());
        layoutSorted = true;

        const auto layout = ox::sortStagesByPosition (positions, bypassed);
        if (layout != lastLayout)
        {
            engine.setRackLayout (layout);
            lastLayout = layout;
            for (int k = 0; k < ox::numStations; ++k)
                stageOrder[k].exchange (layout.order[k]);
        }
    }

    // A preset that started while the values were read may have been read in part: that part
    // fades in like a preset, and the rest follows as a preset once it is all set.
    std::atomic_thread_fence (std::memory_order_acquire);
    const bool presetStarted = presetManager.getApplicationCount() != presetApplications;
    // The stage gains the estimate counts on, published with it before a preset's values were
    // all set (or before a waiting stage gain's estimate was ready): a stage gain that the
    // change starts measuring anew starts from there.
    for (int i = 0; i < ox::numStations; ++i)
        engine.expectedStageGainDb[i] = designStageDb[i].load (relaxed);
    engine.endChanges (presetArrived || presetStarted || stageChangeArrives);
    seenPresetApplications = presetApplications;

    const bool masterBypass = readValue (g[Globals::bypass], 0.0f) > 0.5f;
    const bool deltaOn = readValue (g[Globals::delta], 0.0f) > 0.5f;
    engine.mix = masterBypass ? 0.0f : juce::jlimit (0.0f, 1.0f, readValue (g[Globals::globalMix], 100.0f) * 0.01f);
    engine.delta = deltaOn && ! masterBypass;
    engine.outputGainDb = readValue (g[Globals::outGain], 0.0f);
    engine.inputGainDb = readValue (g[Globals::inGain], 0.0f);

    engine.autoGain.setMode (readIndex (g[Globals::autogainMode], 1));

    // A preset's estimate was published with its values: the automatic gain takes it with the
    // preset's fade. So does a stage gain's that waited for it; until then the automatic gain
    // keeps the estimate it has.
    if (presetArrived || stageChangeArrives || ! stageChangeDeferred)
        stageChangeWaiting = false;
    if (stageChangeWaiting)
        return;
    if (updateDesignEstimateHandOver() && (presetArrived || stageChangeArrives))
        engine.fadeAutoGainToTarget();
}

bool LumLumAudioProcessor::updateDesignEstimateHandOver() noexcept
{
    // The revision first: an estimate read after it is at least as new as the one that the
    // timer stored before publishing that revision.
    const int revision = designRevision.load (std::memory_order_acquire);
    engine.autoGain.setDesignEstimate ((double) designEstimateDb.load (relaxed));
    if (revision == seenDesignRevision)
        return false;

    seenDesignRevision = revision;
    engine.autoGain.restartLearning();
    return true;
}

//==============================================================================
void LumLumAudioProcessor::timerCallback()
{
    const juce::ScopedLock setup (setupLock);

    const auto& g = globalParams.values;
    const int osChoice = readIndex (g[Globals::osFactor], 2);
    const int latencyClass = readIndex (g[Globals::latencyClass], 1);

    if (osChoice != appliedOsFactor || latencyClass != appliedLatencyClass)
    {
        // The design probe is this thread's own and costs most of a switch at the high factors:
        // it is built for the new factor while the audio still plays, which then stops only for
        // the engine. A choice the class caps keeps the factor, and the probe with it.
        const int factor = ox::DspEngine::factorFor (requestedFactor (osChoice), latencyClass, preparedSampleRate);
        if (factor != engine.oversamplingFactor || ! engine.isPrepared())
        {
            designProbe.prepare (preparedSampleRate, getTotalNumOutputChannels(), factor);
            designValid = false;
        }
        {
            // The choices as read above, not read again: a host may move them meanwhile from
            // another thread, and the probe was just built for these.
            const juce::ScopedLock audio (getCallbackLock());
            applyLatencyAndOversampling (latencyClass, osChoice);
            // The stations' own latency (the limiter's look-ahead) is known only once they
            // have their settings, and the host must hear the latency of the new setup.
            updateEngineParameters();
            engineLatency.store (engine.latencySamples, relaxed);
        }
        jassert (engine.oversamplingFactor == factor);
    }

    // The limiter's look-ahead and model, a preset among them, move the latency on the audio
    // thread; the host hears of it here, outside the callback lock.
    const int latency = engineLatency.load (relaxed);
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    updateDesignEstimate();
}

void LumLumAudioProcessor::applyLatencyAndOversampling (bool prepareAnew)
{
    const auto& g = globalParams.values;
    applyLatencyAndOversampling (readIndex (g[Globals::latencyClass], 1), readIndex (g[Globals::osFactor], 2), prepareAnew);
}

void LumLumAudioProcessor::applyLatencyAndOversampling (int latencyClass, int osChoice, bool prepareAnew)
{
    const int channels = getTotalNumOutputChannels();

    appliedOsFactor = osChoice;
    appliedLatencyClass = latencyClass;

    const bool preparedAsAsked = engine.isPrepared() && engine.sampleRate == preparedSampleRate
                                 && engine.blockSize == std::max (1, preparedBlockSize)
                                 && engine.numChannels == std::clamp (channels, 1, 2);
    if (prepareAnew || ! preparedAsAsked)
    {
        engine.setLatencyClass (latencyClass);
        parametersHandedOver = false;
        engine.prepare (preparedSampleRate, preparedBlockSize, channels);
        engine.setOversamplingFactor (requestedFactor (osChoice));
        oversamplingFactorInUse.store (engine.oversamplingFactor, std::memory_order_relaxed);
        return;
    }

    // The engine already runs at this rate and block size: it is prepared again only for a new
    // factor, and reset only for a new latency. A choice that changes neither (a factor the
    // class caps, a class whose minimum the latency already passes) leaves the sound alone.
    const int latencyBefore = engine.latencySamples;
    engine.setLatencyClass (latencyClass);
    const int factor = ox::DspEngine::factorFor (requestedFactor (osChoice), latencyClass, engine.sampleRate);
    if (factor != engine.oversamplingFactor)
    {
        parametersHandedOver = false;
        engine.setOversamplingFactor (requestedFactor (osChoice));
        oversamplingFactorInUse.store (engine.oversamplingFactor, std::memory_order_relaxed);
    }
    else if (engine.latencySamples != latencyBefore)
    {
        engine.reset();
    }
}

void LumLumAudioProcessor::updateDesignEstimate()
{
    // The count first: the parameters read below are at least as new as the changes it counts.
    const unsigned changeCount = anyChanges.count();
    const float push = ox::pushCurve (readValue (globalParams.values[Globals::push], 0.0f));
    const auto& bank = engine.banks[engine.activeBank];

    ox::StationSettings settings[ox::numStations];
    float positions[ox::numStations];
    bool bypassed[ox::numStations];
    float autoStageDb[ox::numStations];
    bool measureStage[ox::numStations];
    for (int i = 0; i < ox::numStations; ++i)
    {
        settings[i] = ox::applyPush (ox::readStationSettings (stationParams, i), i, push);
        positions[i] = readValue (stationParams[(size_t) i].values[Slots::pos], (float) i / 5.0f);
        bypassed[i] = settings[i].bypass;
        // A stage gain measured while the station's automatic stage gain was off is not the
        // one it starts from when a preset switches it on (DspEngine::startFade).
        autoStageDb[i] = bank[i].autoStageOn ? bank[i].autoStageGainDb : 0.0f;

        // Until the station has measured its stage gain for these settings (a preset that
        // switches it on or changes the station, in its first 0.15 s of audible signal), the
        // gain it plays is not the one it settles at, which can be tens of dB away: the probe
        // measures that one itself. The automatic gain jumps to a preset's estimate, so an
        // estimate without the settled stage gain would leave the output that far off.
        const auto& station = bank[i];
        const bool measured = station.autoStageOn && station.hasSettings && station.settings == settings[i]
                              && (station.autoStageReady || station.autoStageSamples > (std::int64_t) (station.sampleRate * 0.15));
        measureStage[i] = settings[i].autoStage && ! settings[i].bypass && ! measured;
    }

    // The order the audio thread sorts from the same parameters: at a preset change it has not
    // sorted them yet, and its published order is still the old one.
    int order[ox::numStations];
    const auto layout = ox::sortStagesByPosition (positions, bypassed);
    std::copy (std::begin (layout.order), std::end (layout.order), order);

    const float peak = sourcePeak.load (relaxed);
    const bool audible = peak > 1.0e-4f;
    const double probeLevel = std::max ((double) peak, 0.001);
    const float trimDb = readValue (globalParams.values[Globals::inGain], 0.0f);

    const bool changed = ! designValid
                         || ! sameStationSettings (settings, settings + ox::numStations, designSettings)
                         || ! std::equal (order, order + ox::numStations, designOrder)
                         || std::abs (trimDb - designInputTrimDb) > 0.05f;

    bool render = changed || designForced;
    for (int i = 0; i < ox::numStations; ++i)
        render = render || measureStage[i] != designMeasuredStage[i]
                 || (! measureStage[i] && std::abs (autoStageDb[i] - designAutoStageDb[i]) > 0.25f);

    const bool firstAudible = ! sourceAudible && audible;
    if (! render && ! firstAudible)
    {
        designChangeCount.store (changeCount, std::memory_order_release);
        return;
    }

    const double estimate = designProbe.run (settings, order, probeLevel, autoStageDb, (double) trimDb, measureStage);
    for (int i = 0; i < ox::numStations; ++i)
    {
        designAutoStageDb[i] = measureStage[i] ? designProbe.stageDbApplied[i] : autoStageDb[i];
        designStageDb[i].store (designAutoStageDb[i], relaxed);
    }
    designEstimateDb.store ((float) estimate, relaxed);
    if (changed || firstAudible)
        designRevision.fetch_add (1, std::memory_order_release);
    designChangeCount.store (changeCount, std::memory_order_release);

    std::copy (settings, settings + ox::numStations, designSettings);
    std::copy (order, order + ox::numStations, designOrder);
    std::copy (measureStage, measureStage + ox::numStations, designMeasuredStage);
    designInputTrimDb = trimDb;
    sourceAudible = audible;
    designValid = true;
    designForced = false;
}

bool LumLumAudioProcessor::sameStationSettings (const ox::StationSettings* first,
                                                const ox::StationSettings* last,
                                                const ox::StationSettings* second) noexcept
{
    for (; first != last; ++first, ++second)
        if (! (*first == *second))
            return false;
    return true;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumLumAudioProcessor();
}
