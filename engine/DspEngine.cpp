#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>

namespace ox
{

namespace
{
    constexpr double maxDelaySeconds = 0.06; // the dry and wet lines cover 60 ms of latency
    constexpr double fadeSeconds = 0.02;
    constexpr double crestWindowSeconds = 0.3;

    // A NaN or infinity from upstream would stay in every recursive filter of the rack until
    // the next reset, and absurd levels can overflow them: such input is treated as silence
    // or held at +-120 dB above full scale.
    constexpr float inputLimit = 1.0e6f;

    float sanitise (float x) noexcept
    {
        if (! std::isfinite (x))
            return 0.0f;
        return std::clamp (x, -inputLimit, inputLimit);
    }

    float dbToGain (float db) noexcept { return (float) std::pow (10.0, (double) db / 20.0); }
} // namespace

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

    const int stages = std::max (0, (int) std::round (std::log2 ((double) std::max (oversamplingFactor, 1))));
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> ((size_t) numChannels,
                                                                    (size_t) stages,
                                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                                                    true,
                                                                    true);
    oversampler->initProcessing ((size_t) blockSize);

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
    const double meanSquareCoefficient = std::exp (-1.0 / (crestWindowSeconds * oversampledRate));
    crestMeanSquarePowers[0] = crestPeakPowers[0] = 1.0;
    for (size_t j = 1; j < crestMeanSquarePowers.size(); ++j)
    {
        crestMeanSquarePowers[j] = crestMeanSquarePowers[j - 1] * meanSquareCoefficient;
        crestPeakPowers[j] = crestPeakPowers[j - 1] * 0.99999;
    }

    for (int i = 0; i < numStations; ++i)
    {
        crestIn[i].prepare (crestWindowSeconds, oversampledRate);
        crestOut[i].prepare (crestWindowSeconds, oversampledRate);
        scopes[i].prepare (sampleRate, oversamplingFactor);
    }

    const int maxDelay = (int) std::ceil (maxDelaySeconds * sampleRate) + 8;
    for (int c = 0; c < 2; ++c)
    {
        wetDelay[c].delay = dryDelay[c].delay = padDelay[c].delay = 0;
        wetDelay[c].resize (std::max (maxDelay + 1, 2));
        dryDelay[c].resize (std::max (maxDelay + 1, 2));
        padDelay[c].resize (oversamplingFactor + 1);
    }

    // A running fade is left for reset below, which ends it on the standby bank: that bank holds
    // the newest layout, so a prepare never brings back a layout the processor has left.
    fadeLength = (int) (sampleRate * fadeSeconds * oversamplingFactor);

    fadeBuffer.setSize (2, oversamplingFactor * blockSize + 8);
    dryBuffer.setSize (2, blockSize + 8);
    spareBuffer.setSize (1, blockSize + 8);
    scopeFrames.assign ((size_t) ScopeRing::frameStride * (size_t) (oversamplingFactor * blockSize + 8), 0.0);

    autoGain.prepare (sampleRate, maxDelay);

    // Forces updateLatency below and a new whole-rack design at the new oversampled rate.
    stationLatencySum = -1;
    std::fill (std::begin (settingsApplied), std::end (settingsApplied), false);

    updateLatency();
    reset();
}

void DspEngine::reset() noexcept
{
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

    for (auto& channel : rackEmphasis)
        for (auto& filter : channel)
            filter.reset();

    for (int c = 0; c < 2; ++c)
    {
        wetDelay[c].clear();
        dryDelay[c].clear();
        padDelay[c].clear();
    }

    if (oversampler != nullptr)
        oversampler->reset();

    autoGain.reset();

    outputGain = dbToGain (outputGainDb);
    inputGain = dbToGain (inputGainDb);

    // The standby bank already holds the newest layout and its stations were just reset.
    if (fadePosition >= 0)
    {
        activeBank = 1 - activeBank;
        fadePosition = -1;
    }

    fadeBuffer.clear();
    dryBuffer.clear();
    spareBuffer.clear();
}

void DspEngine::setLatencyClass (int newLatencyClass)
{
    latencyClass = newLatencyClass;
    updateLatency();
}

void DspEngine::setOversamplingFactor (int requested)
{
    const int cap = latencyClass == 0 ? 1 : (latencyClass == 2 ? 16 : 4);
    int factor = std::min (cap, std::max (requested, 1));

    if (sampleRate > 96000.0)
        factor = std::min (factor, 4);

    if (factor != oversamplingFactor)
    {
        oversamplingFactor = factor;
        prepare (sampleRate, blockSize, numChannels);
    }
}

void DspEngine::updateLatency() noexcept
{
    if (oversampler == nullptr)
        return;

    stationLatencySum = 0;
    for (const auto& s : banks[0])
        stationLatencySum += s.latencySamples;

    // The stations' latency is rounded up to whole host samples and the remainder padded at
    // the oversampled rate, so dry, wet and the detectors line up to the sample.
    const int factor = std::max (oversamplingFactor, 1);
    const int stationHostLatency = (stationLatencySum + factor - 1) / factor;
    const int pad = stationHostLatency * factor - stationLatencySum;

    const int oversamplerLatency = (int) std::round (oversampler->getLatencyInSamples());
    const int processingLatency = oversamplerLatency + stationHostLatency;

    const double minimumMs = latencyClass == 0 ? 0.0 : (latencyClass == 2 ? 10.0 : 3.0);
    const int minimum = (int) std::round (minimumMs * 0.001 * sampleRate);

    latencySamples = std::max (minimum, processingLatency);

    for (int c = 0; c < 2; ++c)
    {
        padDelay[c].setDelay (pad);
        wetDelay[c].setDelay (latencySamples - processingLatency);
        dryDelay[c].setDelay (latencySamples);
    }
    autoGain.setInputDelay (latencySamples);
}

void DspEngine::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = std::min (buffer.getNumChannels(), numChannels);
    const int total = buffer.getNumSamples();

    if (n <= 0 || total <= 0 || oversampler == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* channels[2] = { buffer.getWritePointer (0), n > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int start = 0; start < total; start += blockSize)
    {
        float* chunk[2] = { channels[0] + start, n > 1 ? channels[1] + start : nullptr };
        processChunk (chunk, n, std::min (blockSize, total - start));
    }
}

void DspEngine::processChunk (float* const* io, int n, int numSamples) noexcept
{
    const int N = numSamples;

    // Input stage: the dry path and the input detector see the untrimmed input.
    const float gi = dbToGain (inputGainDb);
    const float inStep = (gi - inputGain) / (float) N;
    for (int c = 0; c < n; ++c)
    {
        float* x = io[c];
        for (int k = 0; k < N; ++k)
            x[k] = sanitise (x[k]);

        dryDelay[c].process (x, dryBuffer.getWritePointer (c), N);
        autoGain.detectInputBlock (c, x, N);

        float g = inputGain;
        for (int k = 0; k < N; ++k)
        {
            x[k] = g * x[k];
            g += inStep;
        }
    }
    inputGain = gi;

    // A mono block in a stereo engine gets a silent second channel, so the oversampler always
    // sees the channel count it was built for.
    float* hostChannels[2] = { io[0], n > 1 ? io[1] : spareBuffer.getWritePointer (0) };
    if (n < numChannels)
        juce::FloatVectorOperations::clear (hostChannels[1], N);

    juce::dsp::AudioBlock<float> hostBlock (hostChannels, (size_t) numChannels, (size_t) N);
    auto upBlock = oversampler->processSamplesUp (hostBlock);
    const int M = (int) upBlock.getNumSamples();
    float* up[2] = { upBlock.getChannelPointer (0), numChannels > 1 ? upBlock.getChannelPointer (1) : nullptr };

    if (anyRackEmphasis)
        applyRackEmphasis (up, n, M, false);

    if (fadePosition < 0)
    {
        processRack (activeBank, up, n, M);
    }
    else
    {
        float* standby[2] = { fadeBuffer.getWritePointer (0), fadeBuffer.getWritePointer (1) };
        for (int c = 0; c < n; ++c)
            juce::FloatVectorOperations::copy (standby[c], up[c], M);

        processRack (activeBank, up, n, M);
        processRack (1 - activeBank, standby, n, M);

        const float length = (float) std::max (fadeLength, 1);
        for (int k = 0; k < M; ++k)
        {
            const int p = std::min (fadePosition + k, fadeLength);
            const float w = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) p / length);
            for (int c = 0; c < n; ++c)
                up[c][k] = w * standby[c][k] + (1.0f - w) * up[c][k];
        }

        fadePosition += M;
        if (fadePosition >= fadeLength)
        {
            activeBank = 1 - activeBank;
            fadePosition = -1;
        }
    }

    if (anyRackEmphasis)
        applyRackEmphasis (up, n, M, true);

    if (padDelay[0].delay > 0)
        for (int c = 0; c < n; ++c)
        {
            constexpr int piece = 256;
            float padded[piece];
            for (int start = 0; start < M; start += piece)
            {
                const int m = std::min (piece, M - start);
                padDelay[c].process (up[c] + start, padded, m);
                std::copy (padded, padded + m, up[c] + start);
            }
        }

    oversampler->processSamplesDown (hostBlock);

    // The wet pad goes through a piece of stack: a line with a delay works in place only
    // sample by sample.
    for (int c = 0; c < n; ++c)
    {
        float* x = io[c];
        constexpr int piece = 256;
        float padded[piece];
        for (int start = 0; start < N; start += piece)
        {
            const int m = std::min (piece, N - start);
            wetDelay[c].process (x + start, padded, m);
            std::copy (padded, padded + m, x + start);
        }
        autoGain.detectOutputBlock (c, x, N);
    }

    bool settled = true;
    for (const auto& s : banks[activeBank])
        if (! s.settings.bypass && s.autoStageOn && ! s.autoStageReady)
            settled = false;
    autoGain.stagesSettled = settled;

    const float ga = (float) autoGain.update (N);

    // Output stage: auto gain, then mix or delta, then the output volume ramp.
    const float go = dbToGain (outputGainDb);
    const float outStep = (go - outputGain) / (float) N;
    const float wetGain = delta ? 1.0f : mix;
    const float dryGain = delta ? -1.0f : 1.0f - mix;
    for (int c = 0; c < n; ++c)
    {
        float* x = io[c];
        const float* dry = dryBuffer.getReadPointer (c);
        if (outStep == 0.0f)
        {
            if (delta)
                for (int k = 0; k < N; ++k)
                    x[k] = (ga * x[k] - dry[k]) * go;
            else
                for (int k = 0; k < N; ++k)
                    x[k] = (dryGain * dry[k] + wetGain * (ga * x[k])) * go;
        }
        else
        {
            float g = outputGain;
            for (int k = 0; k < N; ++k)
            {
                const float wet = ga * x[k];
                const float r = delta ? wet - dry[k] : (1.0f - mix) * dry[k] + mix * wet;
                x[k] = r * g;
                g += outStep;
            }
        }
    }
    outputGain = go;
}

} // namespace ox
