#include "processor/LumLumAudioProcessor.h"

#include "editor/LumLumAudioProcessorEditor.h"
#include "engine/MagnitudeBits.h"
#include "engine/NoDenormalsScope.h"
#include "processor/ParameterRead.h"
#include "processor/StateBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
using Globals = ox::GlobalParamPointers;

constexpr auto relaxed = std::memory_order_relaxed;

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
        for (const char* suffix : { "_auto_stage", "_bypass" })
            apvts.addParameterListener (juce::String (ox::stationSpecs[i].idPrefix) + suffix, &stageSwitches);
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
    cancelPendingUpdate();
    for (int i = 0; i < ox::numStations; ++i)
        for (const char* suffix : { "_auto_stage", "_bypass" })
            apvts.removeParameterListener (juce::String (ox::stationSpecs[i].idPrefix) + suffix, &stageSwitches);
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

    // A state restored before the first preparation (the standalone loads its state before the
    // device starts) found the probe unprepared and has no estimate yet: it is rendered here,
    // so that the engine takes the state's own estimate with its parameters, and, as nothing
    // has played since, the automatic gain starts at it rather than gliding in from 0 dB.
    designProbe.prepare (preparedSampleRate, getTotalNumOutputChannels(), engine.oversamplingFactor);
    const bool firstEstimate = ! designValid;
    if (firstEstimate)
        updateDesignEstimate();
    else
        designForced = true;

    updateEngineParameters();
    if (firstEstimate)
        engine.autoGain.jumpToTarget();

    // Nothing of what played before is left on show: the crests and the output's held peak
    // start again, as the input's held peak does in the engine.
    inputMeter = {};
    outputMeter = {};
    inputMeter.setSampleRate (preparedSampleRate);
    outputMeter.setSampleRate (preparedSampleRate);
    inputCrestDb.store (0.0f, relaxed);
    outputCrestDb.store (0.0f, relaxed);
    outputPeakMeter = {};
    outputPeakMeter.setSampleRate (preparedSampleRate);
    outputStats.clear();
    lastOutputPeak = 0.0;
    lastOutputPeakDb = -240.0f;
    outputLevelDb.store (lastOutputPeakDb, relaxed);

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

    // A restored state comes in as a preset does: as one change, with its design estimate.
    presetManager.restoreState (tree);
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
    publishStageStates();
    engineLatency.store (engine.latencySamples, relaxed);
}

//==============================================================================
void LumLumAudioProcessor::StageSwitchListener::parameterChanged (const juce::String&, float)
{
    // Only a switch by hand: a preset or a state renders its own estimate as it is set, and a
    // host's automation on another thread waits for the timer.
    const auto applications = owner.presetManager.getApplicationCount();
    const bool staticGain = ox::readIndex (owner.globalParams.values[Globals::autogainMode], 1) == 1;
    if (staticGain && (applications & 1u) == 0 && juce::MessageManager::existsAndIsCurrentThread())
        owner.triggerAsyncUpdate();
}

void LumLumAudioProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock setup (setupLock);
    updateDesignEstimate();
}

void LumLumAudioProcessor::timerCallback()
{
    const juce::ScopedLock setup (setupLock);

    const auto& g = globalParams.values;
    const int osChoice = ox::readIndex (g[Globals::osFactor], 2);
    const int latencyClass = ox::readIndex (g[Globals::latencyClass], 1);

    bool restartAfterReset = false;
    if (osChoice != appliedOsFactor || latencyClass != appliedLatencyClass)
    {
        // The design probe is this thread's own and costs most of a switch at the high factors:
        // it is built for the new factor while the audio still plays, which then stops only for
        // the engine. A choice the class caps keeps the factor, and the probe with it.
        const int factor = ox::DspEngine::factorFor (requestedFactor (osChoice), latencyClass, preparedSampleRate);
        const bool newFactor = factor != engine.oversamplingFactor || ! engine.isPrepared();
        if (newFactor)
        {
            designProbe.prepare (preparedSampleRate, getTotalNumOutputChannels(), factor);
            designForced = true;
        }
        {
            // The choices as read above, not read again: a host may move them meanwhile from
            // another thread, and the probe was just built for these.
            const juce::ScopedLock audio (getCallbackLock());
            const int latencyBefore = engine.latencySamples;
            const bool learning = ! engine.autoGain.corrected;
            applyLatencyAndOversampling (latencyClass, osChoice);
            // A new factor, or a new latency, restarts the stations from rest, and their first
            // milliseconds on the playing signal are a burst well above their settled level.
            // The automatic gain learns its correction from the peaks it meets: learning anew
            // at once, it would take the burst in and settle low for good. It starts anew at
            // the next tick instead, once the restarted stations have played, as a fresh
            // processor's does once its source has become audible. (After a reset that keeps
            // the factor the sound is the same: a correction already taken stays.)
            restartAfterReset = newFactor || (learning && engine.latencySamples != latencyBefore);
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

    // The estimate for the new factor is in place now, without a new revision; the next tick
    // that finds the source audible raises it, as it does for a source that has just become
    // audible.
    if (restartAfterReset)
        sourceAudible = false;
}

void LumLumAudioProcessor::applyLatencyAndOversampling (bool prepareAnew)
{
    const auto& g = globalParams.values;
    applyLatencyAndOversampling (ox::readIndex (g[Globals::latencyClass], 1), ox::readIndex (g[Globals::osFactor], 2), prepareAnew);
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

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LumLumAudioProcessor();
}
