#include "engine/StationProcessor.h"

#include "engine/MagnitudeBits.h"
#include "engine/NoDenormalsScope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ox
{

namespace
{
    // Anything quieter than this (a mean square of 1e-8, -80 dBFS) is not measured, so silence
    // and fades never pull the automatic stage gain.
    constexpr double autoStageMinMeanSquare = 1e-8;

    bool isPassThroughEmphasis (const StationSettings& s) noexcept { return ! (s.emphasisOn && s.emphasisScope == 0); }

    // What a station of this type runs of its own emphasis: 0 nothing, 1 the pre-emphasis
    // (for its detector), 2 the pre-emphasis and the restore (around its audio path). A design
    // without a section that filters runs nothing.
    int emphasisStagesRun (int type, const StationSettings& s, bool designFilters) noexcept
    {
        if (isPassThroughEmphasis (s) || s.emphasisRoute == 0 || ! designFilters)
            return 0;
        switch (type)
        {
            case StationType::fast:
            case StationType::slow:
            case StationType::up:
                return s.emphasisRoute == 2 ? 2 : 1;
            case StationType::lim:
                return 1;
            default:
                return 2;
        }
    }
} // namespace

void StationProcessor::prepare (double newSampleRate, int maxBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::clamp (newNumChannels, 1, 2);

    const int tenMs = (int) std::ceil (0.01 * sampleRate);

    for (int c = 0; c < 2; ++c)
    {
        auto& d = detectors[c];
        d.sampleRate = sampleRate;
        d.rmsCoef = d.windowMs > 0.0 ? std::exp (-1.0 / (d.windowMs * 0.001 * sampleRate)) : 0.0;

        dcBlockers[c].coef = std::clamp (1.0 - 62.83185307179586 / sampleRate, 0.0, 0.9999999);

        kernelEnvelopes[c] = { 0.0, std::exp (-1.0 / (0.005 * sampleRate)), std::exp (-1.0 / (0.15 * sampleRate)) };
        biasEnvelopes[c] = { 0.0, std::exp (-1.0 / (0.002 * sampleRate)), std::exp (-1.0 / (0.12 * sampleRate)) };

        auto& shelf = lowShelves[c];
        shelf.coef = std::exp (-1130.9733552923256 / sampleRate);
        shelf.gain = 3.9810717055349722;
        shelf.norm = (1.0 - shelf.coef) * (shelf.gain - 1.0) + 1.0;
        shelf.preState = shelf.postState = 0.0;

        dryDelays[c].resize (std::max (tenMs + 17, 2));
        dryDelays[c].setDelay (0);
        lookaheadDelays[c].resize (std::max (tenMs + 17, 2));
        lookaheadDelays[c].setDelay (0);
    }

    upHoldSamples = std::max (1, (int) std::ceil (0.05 * sampleRate));
    glideLength = 0; // its coefficient belongs to the old rate

    for (auto& smoother : smoothers)
        smoother.prepare (tenMs + 8);
    limiterConfigured = false;
    latencySamples = 0;

    dryBuffer.assign ((size_t) (2 * std::max (1, maxBlockSize)), 0.0f);

    // A station re-prepared at a new rate must not keep coefficients, emphasis designs or a
    // latency worked out for the old one until its owner happens to hand it new settings.
    if (hasSettings)
        deriveSettings (true);

    reset();
}

void StationProcessor::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto& b = ballistics[c];
        b.releaseState = b.slowState = b.attackState = 0.0;
        std::fill (std::begin (detectors[c].meanSquares), std::end (detectors[c].meanSquares), 0.0);
        std::fill (std::begin (detectors[c].inputs), std::end (detectors[c].inputs), 0.0);
        dcBlockers[c].x1 = dcBlockers[c].y1 = 0.0;
        adaaPrevious[c] = 0.0;
        kernelEnvelopes[c].state = 0.0;
        biasEnvelopes[c].state = 0.0;
        lowShelves[c].preState = lowShelves[c].postState = 0.0;
        lastGain[c] = 1.0;
        emphasis[c].reset();
        dryDelays[c].clear();
        lookaheadDelays[c].clear();
    }

    for (auto& smoother : smoothers)
        smoother.reset();
    upGainDb = 0.0;
    upHoldDb = -200.0;
    upHoldLeft = 0;
    emphasisStages = 0;

    settleOutputGain();
    gainReductionDb = 0.0f;
}

void StationProcessor::settleOutputGain() noexcept
{
    const double autoPart = autoStageOn ? (double) autoStageGainDb : 0.0;
    stageGain = (float) std::pow (10.0, (autoPart + (double) settings.outputGainDb) / 20.0);
}

void StationProcessor::setSettings (const StationSettings& s) noexcept
{
    const bool limiterChanged = ! limiterConfigured || s.lookaheadMs != settings.lookaheadMs
                                || s.attackShape != settings.attackShape || s.model != settings.model;

    const bool unchanged = hasSettings && s == settings;

    // The owner hands the same settings over on every block: nothing to derive then.
    if (unchanged && ! limiterChanged)
        return;

    if (! unchanged)
    {
        autoStageReady = false;
        autoStageEnergyIn = autoStageEnergyOut = 0.0;
        autoStageSamples = 0;
        if (! autoStageHasGain)
            autoStageGainDb = 0.0f;
    }

    autoStageOn = s.autoStage;
    settings = s;
    hasSettings = true;

    deriveSettings (limiterChanged);
}

void StationProcessor::deriveSettings (bool limiterChanged) noexcept
{
    deriveCompressorValues();

    // Both channels share one design: it is worked out once, and only when it changed.
    static const EmphasisConfig passThrough {};
    const auto& wanted = isPassThroughEmphasis (settings) ? passThrough : settings.emphasis;
    if (! emphasis[0].isDesignedFor (wanted, sampleRate) || ! emphasis[1].isDesignedFor (wanted, sampleRate))
    {
        emphasis[0].configure (wanted, sampleRate);
        emphasis[1].copyDesignFrom (emphasis[0]);
    }
    emphasisFilters = emphasis[0].runsAnySection();

    ceilingGain = std::pow (10.0, (double) settings.ceilingDb / 20.0);
    driveGain = std::pow (10.0, (double) settings.driveDb / 20.0);

    latencySamples = 0;
    if (type == StationType::lim)
    {
        if (limiterChanged)
        {
            for (auto& smoother : smoothers)
                smoother.configureForLimiter (sampleRate, settings.lookaheadMs, settings.attackShape, settings.model, (float) ceilingGain, lookaheadDelays, numChannels);
        }

        latencySamples = smoothers[0].length;
        for (auto& d : lookaheadDelays)
            d.setDelay (latencySamples);
    }

    for (auto& d : dryDelays)
        d.setDelay (latencySamples);

    if (type == StationType::sat)
        compensationDb = -settings.driveDb;

    compensationGain = std::pow (10.0, (double) compensationDb / 20.0);

    limiterConfigured = true;
}

void StationProcessor::process (float* const* channels, int numChannelsIn, int numSamples) noexcept
{
    NoDenormalsScope noDenormals;

    const int C = std::min (numChannelsIn, 2);
    const int capacity = (int) dryBuffer.size() / 2;

    if (channels == nullptr || C < 1 || numSamples <= 0 || capacity < 1)
    {
        gainReductionDb = 0.0f;
        return;
    }

    // In pieces that fit the dry buffer: one, as owners never pass more than the prepared block
    // size; should one do so anyway, several instead of an overrun.
    float largestReading = 0.0f;
    for (int start = 0; start < numSamples; start += capacity)
    {
        float* piece[2] = { channels[0] + start, C > 1 ? channels[1] + start : nullptr };
        processChunk (piece, C, std::min (capacity, numSamples - start));
        largestReading = std::max (largestReading, gainReductionDb);
    }
    gainReductionDb = largestReading;
}

void StationProcessor::processChunk (float* const* channels, int C, int N) noexcept
{
    if (settings.bypass)
    {
        // Bypassed, the station still delays by its latency so the rack stays aligned; with no
        // latency the push-pop hands every sample back untouched.
        for (int c = 0; c < C; ++c)
            dryDelays[c].process (channels[c], channels[c], N);

        gainReductionDb = 0.0f;
        emphasisStages = 0;
        return;
    }

    // Filters that did not run kept the states of their last run, which belong to another
    // signal, perhaps far louder: a restore that starts on them no longer mirrors its
    // pre-emphasis, and the restore of a deep cut is a steep boost. Whenever the station starts
    // to run more of its emphasis than before, the emphasis starts from rest, and so does what
    // runs between it and its restore: the curves' blockers, shelves and envelopes followed
    // the signal without the emphasis, and the step from that to the emphasised signal would
    // come out of the restore boosted as well. (A compressor's gain goes on: it follows its
    // detector, and its own step would be one.)
    const int stages = emphasisStagesRun (type, settings, emphasisFilters);
    if (stages > emphasisStages)
    {
        for (auto& filter : emphasis)
            filter.reset();

        if (stages == 2 && (type == StationType::sat || type == StationType::clip))
            for (int c = 0; c < 2; ++c)
            {
                dcBlockers[c].x1 = dcBlockers[c].y1 = 0.0;
                adaaPrevious[c] = 0.0;
                kernelEnvelopes[c].state = 0.0;
                biasEnvelopes[c].state = 0.0;
                lowShelves[c].preState = lowShelves[c].postState = 0.0;
            }
    }
    emphasisStages = stages;

    // A sample that is not a number would stay in every recursive state of the station and
    // silence it for good; it is taken as silence instead. Blocks are nearly always finite:
    // a search that only reads settles that, and only a block that holds one is rewritten.
    if (largestMagnitudeBits (channels, C, N) >= 0x7f800000u)
        for (int c = 0; c < C; ++c)
            for (int j = 0; j < N; ++j)
            {
                const float v = channels[c][j];
                channels[c][j] = std::isfinite (v) ? v : 0.0f;
            }

    const bool measure = autoStageOn && ! autoStageReady;
    double sumIn = 0.0;
    if (measure)
        for (int j = 0; j < N; ++j)
            sumIn += (double) channels[0][j] * (double) channels[0][j];

    // The dry path is fed on every sample, whatever the mix, so that turning the mix down
    // never replays audio from before. Only the limiter ever delays it: for the other types
    // the line keeps no delay, its history is never read, and the dry block is the block
    // itself, copied only when the mix reads it.
    const float mix = settings.mix;
    const bool mixing = mix < 0.999f;
    if (type == StationType::lim || latencySamples > 0)
    {
        // Without the mix only the history matters: the line records the block.
        for (int c = 0; c < C; ++c)
            if (mixing)
                dryDelays[c].process (channels[c], dryBuffer.data() + (size_t) c * (size_t) N, N);
            else
                dryDelays[c].push (channels[c], N);
    }
    else if (mixing)
    {
        for (int c = 0; c < C; ++c)
            std::copy (channels[c], channels[c] + N, dryBuffer.data() + (size_t) c * (size_t) N);
    }

    switch (type)
    {
        case StationType::fast:
        case StationType::slow:
            processCompressor (channels, C, N, false);
            break;
        case StationType::up:
            processCompressor (channels, C, N, true);
            break;
        case StationType::sat:
            processVuravazovi (channels, C, N);
            break;
        case StationType::lim:
            processLimiter (channels, C, N);
            break;
        case StationType::clip:
            processClipper (channels, C, N);
            break;
        default:
            gainReductionDb = 0.0f;
            break;
    }

    if (mixing)
    {
        const float dryShare = 1.0f - mix;
        for (int c = 0; c < C; ++c)
        {
            const float* dry = dryBuffer.data() + (size_t) c * (size_t) N;
            for (int j = 0; j < N; ++j)
                channels[c][j] = mix * channels[c][j] + dryShare * dry[j];
        }
    }

    if (measure)
    {
        double sumOut = 0.0;
        for (int j = 0; j < N; ++j)
            sumOut += (double) channels[0][j] * (double) channels[0][j];

        if (sumIn > N * autoStageMinMeanSquare && sumOut > 1e-12)
        {
            autoStageEnergyIn += sumIn;
            autoStageEnergyOut += sumOut;
            autoStageSamples += N;

            if (autoStageSamples > (std::int64_t) (sampleRate * autoStageFirstSeconds))
            {
                const double db = 10.0 * std::log10 (autoStageEnergyIn / std::max (autoStageEnergyOut, 1e-24));
                autoStageGainDb = (float) std::clamp (db, -36.0, 36.0);
                autoStageHasGain = true;

                if (autoStageSamples > (std::int64_t) (sampleRate * 3.0))
                    autoStageReady = true;
            }
        }
    }

    // The output gain glides with a 0.25 s time constant whatever the block size, ramping
    // linearly inside each block so that a change never clicks.
    const double target = (autoStageOn ? (double) autoStageGainDb : 0.0) + (double) settings.outputGainDb;
    if (N != glideLength)
    {
        glideLength = N;
        glideCoefficient = (float) std::exp (-(double) N / (sampleRate * 0.25));
    }
    if (! (target == glideTargetDb))
    {
        glideTargetDb = target;
        glideTargetGain = (float) std::pow (10.0, target / 20.0);
    }
    const float a = glideCoefficient;
    const float g = glideTargetGain * (1.0f - a) + stageGain * a;

    if (std::abs (g - stageGain) > 1e-7f)
    {
        const float step = (g - stageGain) / (float) N;
        for (int c = 0; c < C; ++c)
            for (int j = 0; j < N; ++j)
                channels[c][j] *= stageGain + (float) j * step;
        stageGain = g;
    }
    else if (std::abs (stageGain - 1.0f) > 1e-7f)
    {
        // Settled: the gain reached is applied as it stands. (g may differ from it by a rounding
        // step that depends on the block size, which would make the output depend on it too.)
        for (int c = 0; c < C; ++c)
            for (int j = 0; j < N; ++j)
                channels[c][j] *= stageGain;
    }
}

} // namespace ox
