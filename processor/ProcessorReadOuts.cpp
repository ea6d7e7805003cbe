// The read-outs the audio thread publishes after each block: meters, scope rings, and the
// stations' stage states for the design estimate.
#include "processor/LumLumAudioProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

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

void LumLumAudioProcessor::measureInput (const juce::AudioBuffer<float>& buffer, float peak) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (peak > 1.0e-4f)
        sourcePeak.store (std::max (0.9995f * sourcePeak.load (relaxed), peak), relaxed);

    if (numChannels == 0)
        return;

    inputMeter.pushBlock (buffer.getReadPointer (0), numSamples);
    inputScopeCopies.load (std::memory_order_acquire);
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
    for (int i = 0; i < ox::numStations; ++i)
    {
        stationGainReductionDb[i].store (engine.playingStation (i).gainReductionDb, relaxed);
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

void LumLumAudioProcessor::publishStageStates() noexcept
{
    // Published only when something in it moved: while a stage gain measures, every block;
    // otherwise seldom. Only then are the settings copied.
    const unsigned settingsChanges = engine.getPlayingSettingsChanges();
    bool moved = settingsChanges != publishedSettingsChanges;
    for (int i = 0; i < ox::numStations && ! moved; ++i)
    {
        const auto& station = engine.playingStation (i);
        const auto& last = publishedStages[i];
        moved = station.hasSettings != last.hasSettings || station.autoStageOn != last.on
                || station.hasMeasuredStageGain() != last.measured || ! (station.autoStageGainDb == last.gainDb);
    }
    if (! moved)
        return;

    publishedSettingsChanges = settingsChanges;
    auto& slot = stageStates.writeSlot();
    for (int i = 0; i < ox::numStations; ++i)
    {
        const auto& station = engine.playingStation (i);
        auto& last = publishedStages[i];
        last.hasSettings = station.hasSettings;
        last.on = station.autoStageOn;
        last.measured = station.hasMeasuredStageGain();
        last.gainDb = station.autoStageGainDb;
        slot[(size_t) i] = { station.settings, last.hasSettings, last.on, last.measured, last.gainDb };
    }
    stageStates.publish();
}
