#include "engine/DspEngine.h"
#include "engine/MagnitudeBits.h"
#include "engine/NoDenormalsScope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ox
{

namespace
{
    constexpr double maxDelaySeconds = 0.06; // the dry and wet lines cover 60 ms of latency
    constexpr double fadeSeconds = 0.02;
    constexpr double warmUpSeconds = 0.05;
    constexpr double deltaGlideSeconds = 0.005;
    constexpr double longestMinimumSeconds = 0.01; // the "Mastering" class's minimum latency
    constexpr double crestWindowSeconds = 0.3;

    // A NaN or infinity from upstream would stay in every recursive filter of the rack until
    // the next reset, and absurd levels can overflow them. Either is damage rather than audio:
    // held at the limit, one such sample would still rule the detectors and the automatic
    // gain for seconds, so it is treated as silence.
    constexpr float inputLimit = DspEngine::inputLimit;

    float sanitise (float x) noexcept
    {
        // As bits, like withinLimit below: a NaN's lie above the limit's.
        std::uint32_t bits, limitBits;
        std::memcpy (&bits, &x, sizeof bits);
        std::memcpy (&limitBits, &inputLimit, sizeof limitBits);
        return (bits & 0x7fffffffu) <= limitBits ? x : 0.0f;
    }

    /** True when sanitise would leave every sample as it is. */
    bool withinLimit (const float* x, int numSamples) noexcept
    {
        std::uint32_t limitBits;
        std::memcpy (&limitBits, &inputLimit, sizeof limitBits);
        return largestMagnitudeBits (x, numSamples) <= limitBits;
    }

    float dbToGain (float db) noexcept { return (float) std::pow (10.0, (double) db / 20.0); }

    /** The two-times stages of an oversampling factor. */
    int stagesFor (int factor) noexcept
    {
        return std::clamp ((int) std::round (std::log2 ((double) std::max (factor, 1))), 0, HalfBandOversampler::maxStages);
    }

    // The output stage at a steady volume. The block and the engine's dry buffer never overlap:
    // said once here, so that the loops need no check for it on every block.
    void playMix (float* __restrict x, const float* __restrict dry, int n, float dryGain, float wetGain, float ga, float go) noexcept
    {
        for (int k = 0; k < n; ++k)
            x[k] = (dryGain * dry[k] + wetGain * (ga * x[k])) * go;
    }

    void playDelta (float* __restrict x, const float* __restrict dry, int n, float ga, float go) noexcept
    {
        for (int k = 0; k < n; ++k)
            x[k] = (ga * x[k] - dry[k]) * go;
    }
} // namespace

float DspEngine::DbGain::of (float newDb) noexcept
{
    if (! (newDb == db))
    {
        db = newDb;
        gain = dbToGain (newDb);
    }
    return gain;
}

DspEngine::DspEngine()
{
    for (int bank = 0; bank < 2; ++bank)
        for (int i = 0; i < numStations; ++i)
            banks[bank][i].type = i;
}

DspEngine::~DspEngine() = default;

void DspEngine::prepare (double newSampleRate, int newBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    blockSize = std::max (newBlockSize, 1);
    numChannels = std::clamp (newNumChannels, 1, 2);

    // Above 96 kHz no factor beyond 4x ever runs: a prepare at such a rate takes the factor in
    // use down to that at once, rather than preparing for one that setOversamplingFactor refuses.
    const int largest = factorFor (16, 2, sampleRate);
    oversamplingFactor = std::min (oversamplingFactor, largest);

    // A switch of the factor runs while the audio waits for it. Sizing every buffer for the
    // largest factor the rate allows before the factor in use takes the memory, and the page
    // faults of its first touch, here: a later switch finds it all in place and allocates
    // nothing. The oversamplers are built once for every factor up to that one.
    if (! (sampleRate == reservedRate) || blockSize != reservedBlockSize || numChannels != reservedChannels)
    {
        reservedRate = sampleRate;
        reservedBlockSize = blockSize;
        reservedChannels = numChannels;
        for (int stages = 0; stages <= HalfBandOversampler::maxStages; ++stages)
        {
            oversamplers[stages] = stages <= stagesFor (largest) ? std::make_unique<HalfBandOversampler> (numChannels, stages, blockSize)
                                                                 : nullptr;
            dryOversamplers[stages] = stages > 0 && stages <= stagesFor (largest) ? std::make_unique<HalfBandOversampler> (numChannels, stages, blockSize)
                                                                                  : nullptr;
        }

        const int inUse = oversamplingFactor;
        oversamplingFactor = largest;
        prepareAtFactor();
        oversamplingFactor = inUse;
    }

    prepareAtFactor();
}

void DspEngine::prepareAtFactor()
{
    oversampler = oversamplers[stagesFor (oversamplingFactor)].get();
    dryOversampler = dryOversamplers[stagesFor (oversamplingFactor)].get();

    const double oversampledRate = oversamplingFactor * sampleRate;
    for (auto& bank : banks)
        for (int i = 0; i < numStations; ++i)
        {
            bank[i].type = i;
            bank[i].prepare (oversampledRate, oversamplingFactor * blockSize, numChannels);
        }

    const int largestBlock = oversamplingFactor * blockSize + 8;
    crestMeanSquarePowers.resize ((size_t) largestBlock + 1);
    crestPeakPowers.resize ((size_t) largestBlock + 1);
    // The windows run at the oversampled rate but keep their times in seconds: the mean square
    // its 300 ms, the peak its fall of 0.99999 per host sample.
    const double meanSquareCoefficient = std::exp (-1.0 / (crestWindowSeconds * oversampledRate));
    const double peakDecay = LevelWindow::peakDecayAt (oversamplingFactor);
    crestMeanSquarePowers[0] = crestPeakPowers[0] = 1.0;
    for (size_t j = 1; j < crestMeanSquarePowers.size(); ++j)
    {
        crestMeanSquarePowers[j] = crestMeanSquarePowers[j - 1] * meanSquareCoefficient;
        crestPeakPowers[j] = crestPeakPowers[j - 1] * peakDecay;
    }

    for (int i = 0; i < numStations; ++i)
    {
        crestIn[i].prepare (crestWindowSeconds, oversampledRate, oversamplingFactor);
        crestOut[i].prepare (crestWindowSeconds, oversampledRate, oversamplingFactor);
        scopes[i].prepare (sampleRate, oversamplingFactor);
    }

    // The pad tops the stations' latency up to the class minimum, or rounds it up to whole host
    // samples: never more than the longest minimum in oversampled samples.
    const int maxDelay = (int) std::ceil (maxDelaySeconds * sampleRate) + 8;
    const int maxPad = oversamplingFactor * ((int) std::ceil (longestMinimumSeconds * sampleRate) + 2);
    for (int c = 0; c < 2; ++c)
    {
        dryDelay[c].delay = mainPad[c].delay = standbyPad[c].delay = 0;
        dryDelay[c].resize (std::max (maxDelay + 1, 2));
        mainPad[c].resize (maxPad + 1);
        standbyPad[c].resize (maxPad + 1);
    }

    // A running fade is left for reset below, which ends it on the standby bank: that bank holds
    // the newest layout, so a prepare never brings back a layout the processor has left.
    fadeLength = (int) (sampleRate * fadeSeconds * oversamplingFactor);
    warmUpLength = (int) (sampleRate * warmUpSeconds * oversamplingFactor);

    // Kept at their largest size: the memory stays for the next switch of the factor.
    fadeBuffer.setSize (2, oversamplingFactor * blockSize + 8, false, false, true);
    dryBuffer.setSize (2, blockSize + 8, false, false, true);
    filteredDryBuffer.setSize (2, blockSize + 8, false, false, true);
    spareBuffer.setSize (1, blockSize + 8, false, false, true);
    scopeFrames.assign ((size_t) ScopeRing::frameStride * (size_t) (oversamplingFactor * blockSize + 8), 0.0f);

    autoGain.prepare (sampleRate, maxDelay);

    // The gain lanes: through the pads, and the way down (about half the oversampler's round
    // trip), which no other change moves.
    mainPadGain.resize (maxPad + 1);
    standbyPadGain.resize (maxPad + 1);
    const int down = oversamplingFactor > 1 ? (int) std::lround (0.5 * oversampler->getLatencyInSamples()) : 0;
    downGain.resize (down + 2);
    downGain.setDelay (down);
    gainLane.assign ((size_t) (oversamplingFactor * blockSize + 8), 1.0f);
    standbyGainLane.assign (gainLane.size(), 1.0f);
    hostGainLane.assign ((size_t) blockSize + 8, 1.0f);
    readOutInterval = std::max (1, (int) std::round (readOutSeconds * sampleRate));

    // Forces updateLatency below and a new whole-rack design at the new oversampled rate. A
    // latency held for a fade belongs to the factor before: the fade ends in the reset below.
    stationLatencySum = -1;
    heldLatency = -1;

    updateLatency();
    reset();
}

void DspEngine::reset() noexcept
{
    playedSinceReset = false;

    for (int i = 0; i < numStations; ++i)
    {
        crestIn[i].reset();
        crestOut[i].reset();
        crestBackDb[i] = 0.0f;
        scopes[i].reset();
    }

    for (auto& bank : banks)
        for (auto& station : bank)
            station.reset();

    for (auto* set : { &rackEmphasis, &standbyRackEmphasis })
        for (auto& channel : *set)
            for (auto& filter : channel)
                filter.reset();

    for (int c = 0; c < 2; ++c)
    {
        dryDelay[c].clear();
        mainPad[c].clear();
        standbyPad[c].clear();
    }

    if (oversampler != nullptr)
        oversampler->reset();
    filteredDryRunning = false; // the dry filters start again from the cleared dry line

    autoGain.reset();

    outputGain = dbToGain (outputGainDb);
    inputGain = dbToGain (inputGainDb);
    mixGain = mix;
    deltaShare = -1.0f; // nothing has been heard yet: the first block takes delta as it stands
    readOutSamples = readOutInterval; // the first block works the read-outs out

    // A running fade ends at once on its incoming bank, whose stations were just reset, and
    // the newest target goes to both banks: nothing has played since to fade from. Nothing is
    // left on its way out that a fade mixed.
    if (fadePosition >= 0)
        finishFade();
    stopGainLanes();
    if (hasTarget)
    {
        targetMoved = true;
        followTarget();
    }

    fadeBuffer.clear();
    dryBuffer.clear();
    spareBuffer.clear();
}

void DspEngine::setLatencyClass (int newLatencyClass)
{
    // A class chosen while a fade runs would move the outgoing bank's pad, and the dry tap that
    // goes with it, in the middle of what is heard: that bank keeps its latency until the fade
    // ends. The bank the engine heads for takes the new class at once.
    if (fadePosition >= 0 && heldLatency < 0 && newLatencyClass != latencyClass)
        heldLatency = bankLatency[activeBank];
    latencyClass = newLatencyClass;
    updateLatency();
}

int DspEngine::factorFor (int requested, int latencyClass, double hostSampleRate) noexcept
{
    const int cap = latencyClass == 0 ? 1 : (latencyClass == 2 ? 16 : 4);
    const int factor = std::min (cap, std::max (requested, 1));
    return hostSampleRate > 96000.0 ? std::min (factor, 4) : factor;
}

void DspEngine::setOversamplingFactor (int requested)
{
    const int factor = factorFor (requested, latencyClass, sampleRate);
    if (factor != oversamplingFactor)
    {
        oversamplingFactor = factor;
        prepare (sampleRate, blockSize, numChannels);
    }
}

int DspEngine::totalLatency (int stationSum) const noexcept
{
    // The stations' latency is rounded up to whole host samples and the remainder padded at
    // the oversampled rate, so dry, wet and the detectors line up to the sample.
    const int factor = std::max (oversamplingFactor, 1);
    const int stationHostLatency = (stationSum + factor - 1) / factor;
    const int oversamplerLatency = (int) std::round (oversampler->getLatencyInSamples());

    const double minimumMs = latencyClass == 0 ? 0.0 : (latencyClass == 2 ? 10.0 : 3.0);
    const int minimum = (int) std::round (minimumMs * 0.001 * sampleRate);

    return std::max (minimum, oversamplerLatency + stationHostLatency);
}

void DspEngine::updateLatency() noexcept
{
    if (oversampler == nullptr)
        return;

    for (int b = 0; b < 2; ++b)
    {
        bankStationSum[b] = 0;
        for (const auto& s : banks[b])
            bankStationSum[b] += s.latencySamples;
        bankLatency[b] = totalLatency (bankStationSum[b]);
    }
    if (fadePosition >= 0 && heldLatency >= 0)
        bankLatency[activeBank] = heldLatency;

    // The engine runs, or heads for, one bank: its latency is the one reported.
    const int heading = fadePosition >= 0 ? 1 - activeBank : activeBank;
    stationLatencySum = bankStationSum[heading];
    latencySamples = bankLatency[heading];

    const int factor = std::max (oversamplingFactor, 1);
    const int oversamplerLatency = (int) std::round (oversampler->getLatencyInSamples());
    const auto padOf = [&] (int b)
    { return (bankLatency[b] - oversamplerLatency) * factor - bankStationSum[b]; };

    for (int c = 0; c < 2; ++c)
    {
        mainPad[c].setDelay (padOf (activeBank));
        standbyPad[c].setDelay (padOf (1 - activeBank));
        dryDelay[c].setDelay (latencySamples);
    }
    mainPadGain.setDelay (padOf (activeBank));
    standbyPadGain.setDelay (padOf (1 - activeBank));
    autoGain.setInputDelay (latencySamples);
}

float DspEngine::fadeWeight (int position) const noexcept
{
    const int p = std::clamp (position - fadeDelay, 0, fadeLength);
    return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) p / (float) std::max (fadeLength, 1));
}

void DspEngine::captureDry (int c, const float* x, int N) noexcept
{
    float* dry = dryBuffer.getWritePointer (c);
    auto& line = dryDelay[c];

    // The automatic gain's input detector wants the input delayed by the latency, as the dry
    // line has it (both follow latencySamples): it reads the line's output instead of running
    // a line of its own.
    const int leavingDelay = bankLatency[activeBank];
    if (fadePosition < 0 || leavingDelay == line.delay)
    {
        line.process (x, dry, N);
        autoGain.detectDelayedInputBlock (c, dry, N);
        return;
    }

    // While a fade moves the latency, the dry path moves with it: it fades from the tap at the
    // active bank's latency to the tap at the new one, with the weights of the processed path.
    // The detector still reads the tap at the new one.
    const int size = (int) line.buffer.size();
    const int leaving = std::clamp (leavingDelay, 0, size - 1);
    constexpr int piece = 256;
    float delayed[piece];
    for (int start = 0; start < N; start += piece)
    {
        const int m = std::min (piece, N - start);
        for (int j = 0; j < m; ++j)
        {
            const int k = start + j;
            int r = line.writeIndex - leaving;
            if (r < 0)
                r += size;
            const float old = leaving == 0 ? x[k] : line.buffer[(size_t) r];
            const float now = line.pushPop (x[k]);
            const float w = fadeWeight (fadePosition + k * oversamplingFactor);
            dry[k] = w * now + (1.0f - w) * old;
            delayed[j] = now;
        }
        autoGain.detectDelayedInputBlock (c, delayed, m);
    }
}

void DspEngine::pad (DelayLine* lines, float* const* channels, int n, int numSamples) noexcept
{
    // In place: a line without a delay only records (a later fade may read its history).
    for (int c = 0; c < n; ++c)
        lines[c].process (channels[c], channels[c], numSamples);
}

void DspEngine::process (juce::AudioBuffer<float>& buffer, float largestMagnitude) noexcept
{
    const int n = std::min (buffer.getNumChannels(), numChannels);
    const int total = buffer.getNumSamples();

    if (n <= 0 || total <= 0 || oversampler == nullptr)
        return;

    NoDenormalsScope noDenormals;

    float* channels[2] = { buffer.getWritePointer (0), n > 1 ? buffer.getWritePointer (1) : nullptr };
    const bool withinLimitAlready = largestMagnitude >= 0.0f && largestMagnitude <= inputLimit;

    readOutSamples += total;
    readOutsDue = readOutSamples >= readOutInterval;
    if (readOutsDue)
        readOutSamples = 0;

    for (int start = 0; start < total; start += blockSize)
    {
        float* chunk[2] = { channels[0] + start, n > 1 ? channels[1] + start : nullptr };
        processChunk (chunk, n, std::min (blockSize, total - start), withinLimitAlready);
    }
}

void DspEngine::processChunk (float* const* io, int n, int numSamples, bool inputWithinLimit) noexcept
{
    const int N = numSamples;
    const bool oversampling = oversamplingFactor > 1;

    // The dry signals that the output stage plays against. The filtered one reads the dry line
    // before the line takes the block; its filters start again on the line's history when they
    // come back in.
    const float deltaTarget = delta ? 1.0f : 0.0f;
    if (deltaShare < 0.0f)
        deltaShare = deltaTarget;
    const MixDry mixDry = oversampling ? mixDryFor (mixGain, mix) : MixDry::delayed;
    const bool filteredDry = oversampling && (delta || deltaShare > 0.0f || mixDry != MixDry::delayed);
    if (filteredDry && ! filteredDryRunning)
        primeFilteredDry (n);
    filteredDryRunning = filteredDry;

    // Input stage: the dry path and the input detector see the untrimmed input.
    const float gi = inputGainTarget.of (inputGainDb);
    const float inStep = (gi - inputGain) / (float) N;
    for (int c = 0; c < n; ++c)
    {
        float* x = io[c];
        if (! inputWithinLimit && ! withinLimit (x, N))
            for (int k = 0; k < N; ++k)
                x[k] = sanitise (x[k]);

        if (filteredDry)
            tapFilteredDry (c, x, 0, N, filteredDryBuffer.getWritePointer (c));
        captureDry (c, x, N);

        // At unity the product would be every sample itself.
        if (inStep == 0.0f && inputGain == 1.0f)
            continue;

        float g = inputGain;
        for (int k = 0; k < N; ++k)
        {
            x[k] = g * x[k];
            g += inStep;
        }
    }
    inputGain = gi;

    if (filteredDry)
        runFilteredDry (n, N);

    // A mono block in a stereo engine gets a silent second channel, so the oversampler always
    // sees the channel count it was built for.
    float* hostChannels[2] = { io[0], n > 1 ? io[1] : spareBuffer.getWritePointer (0) };
    if (n < numChannels)
        juce::FloatVectorOperations::clear (hostChannels[1], N);

    // At 1x the oversampler would only copy the block out and back: the rack works in place.
    float* up[2] = { hostChannels[0], numChannels > 1 ? hostChannels[1] : nullptr };
    int M = N;
    if (oversampling)
    {
        auto* upChannels = oversampler->processSamplesUp (hostChannels, N);
        M = N * oversampler->getOversamplingFactor();
        up[0] = upChannels[0];
        up[1] = numChannels > 1 ? upChannels[1] : nullptr;
    }

    if (fadePosition < 0)
    {
        playBank (activeBank, up, n, M);
        if (gainLanesRun)
        {
            std::fill (gainLane.begin(), gainLane.begin() + M, 1.0f);
            lanesAtUnity += M;
        }
        padWithGain (mainPad, mainPadGain, up, gainLane.data(), n, M);
    }
    else
    {
        float* standby[2] = { fadeBuffer.getWritePointer (0), fadeBuffer.getWritePointer (1) };
        for (int c = 0; c < n; ++c)
            juce::FloatVectorOperations::copy (standby[c], up[c], M);

        playBank (activeBank, up, n, M);
        playBank (1 - activeBank, standby, n, M);

        // Banks of one latency share the pad after the fade; banks of two are each padded to
        // their own before it, so both meet the output in time.
        if (splitFade)
        {
            if (gainLanesRun)
            {
                std::fill (gainLane.begin(), gainLane.begin() + M, outgoingLaneGain);
                std::fill (standbyGainLane.begin(), standbyGainLane.begin() + M, incomingLaneGain);
            }
            padWithGain (mainPad, mainPadGain, up, gainLane.data(), n, M);
            padWithGain (standbyPad, standbyPadGain, standby, standbyGainLane.data(), n, M);
        }

        mixBanks (up, standby, n, M);

        if (! splitFade)
            padWithGain (mainPad, mainPadGain, up, gainLane.data(), n, M);

        // As the fade ends, a target that moved on meanwhile starts the next change.
        fadePosition += M;
        if (fadePosition >= fadeLength + fadeDelay)
        {
            finishFade();
            followTarget();
        }
    }

    if (oversampling)
        oversampler->processSamplesDown (hostChannels, N);

    for (int c = 0; c < n; ++c)
        autoGain.detectOutputBlock (c, io[c], N);

    bool settled = true;
    for (const auto& s : banks[activeBank])
        if (! s.settings.bypass && s.autoStageOn && ! s.autoStageReady)
            settled = false;
    autoGain.stagesSettled = settled;

    const float ga = (float) autoGain.update (N);
    stageAutoGain = ga;
    if (gainLanesRun)
        applyGainLane (io, n, N);

    // Output stage: auto gain, then mix or delta, then the output volume ramp. The mix ramps
    // over the block like the volume (the master bypass moves it to 0 and back); a switch of
    // delta glides from the one to the other over a few milliseconds instead of jumping.
    const float go = outputGainTarget.of (outputGainDb);
    const float outStep = (go - outputGain) / (float) N;
    const float mixStep = (mix - mixGain) / (float) N;
    const float glideStep = (float) (1.0 / (deltaGlideSeconds * sampleRate));

    // Delta always plays against the filtered dry signal; the mix against the one mixDryFor
    // picks, crossing from one to the other along the ramp in the delayed signal's buffer.
    const float* mixDrys[2] {};
    const float* deltaDrys[2] {};
    for (int c = 0; c < n; ++c)
    {
        float* delayed = dryBuffer.getWritePointer (c);
        const float* filtered = filteredDry ? filteredDryBuffer.getReadPointer (c) : delayed;
        deltaDrys[c] = filtered;
        mixDrys[c] = mixDry == MixDry::filtered ? filtered : delayed;
        if (mixDry == MixDry::delayedToFiltered || mixDry == MixDry::filteredToDelayed)
        {
            const bool comingIn = mixDry == MixDry::delayedToFiltered;
            for (int k = 0; k < N; ++k)
            {
                const float t = (float) k / (float) N;
                delayed[k] += (comingIn ? t : 1.0f - t) * (filtered[k] - delayed[k]);
            }
        }
    }

    if (deltaShare != deltaTarget)
    {
        float d = deltaShare;
        for (int c = 0; c < n; ++c)
        {
            float* x = io[c];
            const float* dry = mixDrys[c];
            const float* deltaDry = deltaDrys[c];
            float g = outputGain;
            float m = mixGain;
            d = deltaShare;
            for (int k = 0; k < N; ++k)
            {
                d = delta ? std::min (d + glideStep, 1.0f) : std::max (d - glideStep, 0.0f);
                const float wet = ga * x[k];
                const float mixed = (1.0f - m) * dry[k] + m * wet;
                x[k] = ((1.0f - d) * mixed + d * (wet - deltaDry[k])) * g;
                g += outStep;
                m += mixStep;
            }
        }
        deltaShare = d;
    }
    else
    {
        const float wetGain = delta ? 1.0f : mix;
        const float dryGain = delta ? -1.0f : 1.0f - mix;
        for (int c = 0; c < n; ++c)
        {
            float* x = io[c];
            const float* dry = delta ? deltaDrys[c] : mixDrys[c];
            if (outStep == 0.0f && (mixStep == 0.0f || delta))
            {
                if (delta)
                    playDelta (x, dry, N, ga, go);
                else
                    playMix (x, dry, N, dryGain, wetGain, ga, go);
            }
            else
            {
                float g = outputGain;
                float m = mixGain;
                for (int k = 0; k < N; ++k)
                {
                    const float wet = ga * x[k];
                    const float r = delta ? wet - dry[k] : (1.0f - m) * dry[k] + m * wet;
                    x[k] = r * g;
                    g += outStep;
                    m += mixStep;
                }
            }
        }
    }
    mixGain = mix;
    outputGain = go;
}

} // namespace ox
