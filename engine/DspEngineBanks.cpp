// The banks of the engine: the target handed over, and the bank fades that bring it in.
#include "engine/DspEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace ox
{

namespace
{
    // What a station of this type runs of its own emphasis, as its settings ask: 0 nothing, 1
    // the pre-emphasis (for its detector), 2 the pre-emphasis and the restore.
    int ownEmphasisStages (int type, const StationSettings& s) noexcept
    {
        if (! s.emphasisOn || s.emphasisScope != 0 || s.emphasisRoute == 0)
            return 0;
        if (type == StationType::fast || type == StationType::slow || type == StationType::up)
            return s.emphasisRoute == 2 ? 2 : 1;
        return type == StationType::lim ? 1 : 2;
    }

    // "Detector only" with the whole-rack scope still goes around the rack on the audio path.
    bool aroundTheRack (const StationSettings& s) noexcept
    {
        return s.emphasisOn && s.emphasisRoute != 0 && s.emphasisScope == 1;
    }

    bool bandRuns (const EmphasisBandConfig& band) noexcept { return band.on && band.type != 0; }

    // A section that starts to run starts from rest, which on a playing signal is a step (and
    // in front of a saturation it changes at once what the curve is driven with); a band that
    // takes another type goes on from the state of the old one.
    bool wakesSections (const EmphasisConfig& from, const EmphasisConfig& to) noexcept
    {
        for (int b = 0; b < 4; ++b)
            if (bandRuns (to.bands[b]) && (! bandRuns (from.bands[b]) || from.bands[b].type != to.bands[b].type))
                return true;
        return to.musicalOn && ! from.musicalOn;
    }

    bool wakesEmphasis (int type, const StationSettings& from, const StationSettings& to) noexcept
    {
        if (aroundTheRack (to) && (! aroundTheRack (from) || wakesSections (from.emphasis, to.emphasis)))
            return true;
        if (to.bypass)
            return false;
        const int stages = ownEmphasisStages (type, to);
        return stages > ownEmphasisStages (type, from) || (stages > 0 && wakesSections (from.emphasis, to.emphasis));
    }

    // What a change of a station's settings needs: the one rule that every path asks, whether
    // the engine is steady, warming a bank up or crossfading. Some settings a station cannot
    // take over while it plays without a jump: a model is another circuit, a new look-ahead or
    // attack shape restarts the limiter's smoother and moves its delay, and an emphasis section
    // that starts to run starts from rest. A bypassed station plays nothing of its own, except
    // the limiter's delay, so it takes another model at once. A bypass switched either way is a
    // step in the signal, and it belongs with the rack order: each bank plays one order with
    // the bypasses that go with it, so a station switched on in front of the limiter never
    // plays behind it while the new order fades in.
    struct StationChange
    {
        StationSettings atOnce; // what the station takes without a jump: the new settings, the fading ones kept
        bool fades = false; // something is left that only a fade brings in
    };

    StationChange changeOf (int type, const StationSettings& from, const StationSettings& to) noexcept
    {
        StationChange change { to, false };
        const auto keep = [&] (auto member)
        {
            if (! (from.*member == to.*member))
            {
                change.atOnce.*member = from.*member;
                change.fades = true;
            }
        };

        keep (&StationSettings::bypass);
        if (type == StationType::lim || ! from.bypass)
            keep (&StationSettings::model);
        if (type == StationType::lim)
        {
            keep (&StationSettings::lookaheadMs);
            keep (&StationSettings::attackShape);
        }
        // Judged for the station as it goes on playing, with its own bypass.
        if (wakesEmphasis (type, from, change.atOnce))
        {
            change.atOnce.emphasisOn = from.emphasisOn;
            change.atOnce.emphasisRoute = from.emphasisRoute;
            change.atOnce.emphasisScope = from.emphasisScope;
            change.atOnce.emphasis = from.emphasis;
            change.fades = true;
        }
        return change;
    }

    // A limiter that started from reset would play its look-ahead of silence into the fade: it
    // starts from the history of its active twin instead, its smoothers primed on it.
    void takeOverLimiterHistory (const StationProcessor& from, StationProcessor& to) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            for (auto [source, dest] : { std::pair { &from.lookaheadDelays[c], &to.lookaheadDelays[c] },
                                         std::pair { &from.dryDelays[c], &to.dryDelays[c] } })
            {
                if (source->buffer.size() != dest->buffer.size())
                    continue;
                std::copy (source->buffer.begin(), source->buffer.end(), dest->buffer.begin());
                dest->writeIndex = source->writeIndex;
            }
        }

        const auto ceiling = (float) std::pow (10.0, (double) to.settings.ceilingDb / 20.0);
        for (auto& smoother : to.smoothers)
            smoother.primeFromHistory (to.lookaheadDelays, to.numChannels, ceiling);
    }

    // The whole state of one station into its twin, but for the block work space, which holds
    // nothing between blocks and can be large: it stays with its owner. Both were prepared
    // alike, so the copy allocates nothing.
    void copyStationState (StationProcessor& from, StationProcessor& to) noexcept
    {
        std::vector<float> fromSpace, toSpace;
        fromSpace.swap (from.dryBuffer);
        toSpace.swap (to.dryBuffer);
        to = from;
        from.dryBuffer.swap (fromSpace);
        to.dryBuffer.swap (toSpace);
    }
} // namespace

void DspEngine::setTarget (const RackTarget& newTarget) noexcept
{
    // A whole sound that has not started its fade yet still comes in as one, with whatever
    // follows it before then.
    target = newTarget;
    hasTarget = true;
    targetMoved = true;
    wholeSoundWaits = wholeSoundWaits || newTarget.entry == RackTarget::Entry::wholeSound;
    followTarget();
}

bool DspEngine::isPlaying() const noexcept
{
    // Until the banks have settings and have played since the last prepare and reset, nothing
    // can jump.
    return oversampler != nullptr && hasTarget && playedSinceReset;
}

bool DspEngine::fadesInto (int bank) const noexcept
{
    // A whole sound fades in whenever anything differs; a control only for what would jump.
    if (! (target.layout == layouts[bank]))
        return true;
    for (int i = 0; i < numStations; ++i)
    {
        const auto& station = banks[bank][i];
        if (station.hasSettings && (changeOf (i, station.settings, target.stations[i]).fades || (wholeSoundWaits && ! (station.settings == target.stations[i]))))
            return true;
    }
    return false;
}

void DspEngine::followTarget() noexcept
{
    if (! targetMoved || oversampler == nullptr)
        return;

    const int standby = 1 - activeBank;
    if (! playedSinceReset)
    {
        applyTargetAtOnce();
    }
    else if (fadePosition < 0)
    {
        // Steady: what would jump fades in, the rest reaches both banks at once.
        if (fadesInto (activeBank))
        {
            startFade (wholeSoundWaits);
        }
        else
        {
            for (int b = 0; b < 2; ++b)
                for (int i = 0; i < numStations; ++i)
                    setBankSettings (b, i, target.stations[i]);
            targetMoved = wholeSoundWaits = false;
            takeDesignEstimate();
        }
    }
    else if (isWarmingUp())
    {
        // Nothing of the incoming bank is heard yet: it starts again with the newest target
        // when that would fade, a whole sound keeping its warm-up.
        if (wholeSoundWaits || fadesInto (standby))
        {
            startFade (wholeSoundWaits || fadingWholeSound);
        }
        else
        {
            for (int i = 0; i < numStations; ++i)
                setBankSettings (standby, i, target.stations[i]);
            targetMoved = false;
            takeDesignEstimate();
        }
    }
    else if (! wholeSoundWaits)
    {
        // The incoming bank plays too: it takes what it can take without a jump, and the rest
        // follows as this fade ends. A whole sound waits for that whole.
        for (int i = 0; i < numStations; ++i)
            setBankSettings (standby, i, changeOf (i, banks[standby][i].settings, target.stations[i]).atOnce);
        targetMoved = fadesInto (standby);
        takeDesignEstimate();
    }

    // The limiter's ceiling is the last word on the level: lowered while a fade runs, it holds
    // at once in both banks, the outgoing one included.
    if (fadePosition >= 0)
    {
        const float ceiling = target.stations[StationType::lim].ceilingDb;
        for (int b = 0; b < 2; ++b)
        {
            const auto& limiter = banks[b][StationType::lim];
            if (limiter.hasSettings && ceiling < limiter.settings.ceilingDb)
            {
                auto settings = limiter.settings;
                settings.ceilingDb = ceiling;
                setBankSettings (b, StationType::lim, settings);
            }
        }
    }

    for (int b = 0; b < 2; ++b)
    {
        int sum = 0;
        for (const auto& s : banks[b])
            sum += s.latencySamples;
        if (sum != bankStationSum[b])
        {
            updateLatency();
            break;
        }
    }
}

void DspEngine::applyTargetAtOnce() noexcept
{
    // Nothing has played since the last reset: there is nothing to fade from, and a fade would
    // play what the banks were left with (the default order, first of all) over the first
    // 20 ms. Both banks take the target at once.
    for (auto& layout : layouts)
        layout = target.layout;
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < numStations; ++i)
            setBankSettings (b, i, target.stations[i]);
    targetMoved = wholeSoundWaits = false;
    takeDesignEstimate();
    updateLatency();
}

void DspEngine::takeDesignEstimate() noexcept
{
    autoGain.setDesignEstimate (target.designEstimateDb);
    if (target.designRevision != takenDesignRevision)
    {
        takenDesignRevision = target.designRevision;
        autoGain.restartLearning();
    }
}

void DspEngine::setBankSettings (int bank, int station, const StationSettings& settings) noexcept
{
    auto& processor = banks[bank][station];
    if (bank == activeBank && ! (processor.hasSettings && processor.settings == settings))
        ++playingSettingsChanges;
    processor.setSettings (settings);
    configureRackEmphasis (bank, station, settings);
}

void DspEngine::configureRackEmphasis (int bank, int station, const StationSettings& settings) noexcept
{
    // Each bank's whole-rack pair follows the settings of that bank's station.
    const bool on = aroundTheRack (settings);
    const EmphasisConfig config = on ? settings.emphasis : EmphasisConfig {};
    const double oversampledRate = oversamplingFactor * sampleRate;
    const bool active = bank == activeBank;
    auto& filters = active ? rackEmphasis : standbyRackEmphasis;
    filters[0][station].configure (config, oversampledRate);
    filters[1][station].configure (config, oversampledRate);

    auto& flags = active ? rackEmphasisOn : standbyRackEmphasisOn;
    flags[station] = on;
    const bool any = std::any_of (std::begin (flags), std::end (flags), [] (bool b)
                                  { return b; });
    (active ? anyRackEmphasis : anyStandbyRackEmphasis) = any;
}

void DspEngine::copyAutoStageState (const StationProcessor& from, StationProcessor& to) noexcept
{
    to.autoStageOn = from.autoStageOn;
    to.autoStageReady = from.autoStageReady;
    to.autoStageHasGain = from.autoStageHasGain;
    to.autoStageEnergyIn = from.autoStageEnergyIn;
    to.autoStageEnergyOut = from.autoStageEnergyOut;
    to.autoStageSamples = from.autoStageSamples;
    to.autoStageGainDb = from.autoStageGainDb;
}

void DspEngine::startFade (bool wholeSound) noexcept
{
    // The standby bank goes on from where the active one is and then takes every new setting,
    // so that only what changed changes: envelopes, gain reductions and filter histories carry
    // on. A station switched on starts anew from rest, at the automatic stage gain its twin
    // measured; a limiter so started takes its twin's history, so that it does not play its
    // look-ahead of silence. The active bank is left exactly as it plays.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
    {
        auto& from = banks[activeBank][i];
        auto& to = banks[standby][i];
        auto settings = from.hasSettings ? target.stations[i] : from.settings;
        settings.bypass = target.layout.bypass[i];

        const bool switchedOn = from.hasSettings && from.settings.bypass && ! settings.bypass;
        if (switchedOn)
            copyAutoStageState (from, to);
        else
            copyStationState (from, to);

        // A stage gain measured while the station's automatic stage gain was off, or for other
        // settings, belongs to another time and perhaps another sound. Switched on or measuring
        // anew with a whole sound, it starts from the gain the estimate counts on, since from
        // 0 dB the sound would play tens of dB too quiet until the stage has measured; otherwise
        // it measures anew from 0 dB, as it does from a fresh start.
        const bool measuresAnew = from.hasSettings && settings.autoStage && ! settings.bypass
                                  && ! (from.autoStageOn && from.settings == settings);
        if (measuresAnew && wholeSound)
        {
            to.autoStageReady = false;
            to.autoStageHasGain = true;
            to.autoStageEnergyIn = to.autoStageEnergyOut = 0.0;
            to.autoStageSamples = 0;
            to.autoStageGainDb = std::clamp (target.stageGainDb[i], -36.0f, 36.0f);
        }
        else if (from.hasSettings && ! from.autoStageOn && settings.autoStage)
        {
            to.autoStageReady = false;
            to.autoStageHasGain = false;
            to.autoStageEnergyIn = to.autoStageEnergyOut = 0.0;
            to.autoStageSamples = 0;
            to.autoStageGainDb = 0.0f;
        }

        if (from.hasSettings)
        {
            to.setSettings (settings);
            to.autoStageOn = settings.autoStage;
        }

        if (switchedOn)
        {
            to.reset();
            if (i == StationType::lim)
                takeOverLimiterHistory (from, to);
        }
        else
        {
            // Unheard until the fade, it need not glide to a new output gain.
            to.settleOutputGain();
        }

        // The standby bank's whole-rack pair likewise goes on from the active one's.
        if (rackEmphasisOn[i] || aroundTheRack (to.settings))
            for (int c = 0; c < 2; ++c)
                standbyRackEmphasis[c][i] = rackEmphasis[c][i];
        configureRackEmphasis (standby, i, to.settings);
    }
    layouts[standby] = target.layout;

    fadePosition = 0;
    fadingWholeSound = wholeSound;
    targetMoved = false;
    updateLatency();

    // Banks of different latencies are padded each on its own. The standby pad starts from the
    // history of the main one, but its own output comes through only after its delay: until
    // then the weight stays at the active bank.
    splitFade = bankStationSum[0] != bankStationSum[1];
    fadeDelay = 0;
    if (splitFade)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::copy (mainPad[c].buffer.begin(), mainPad[c].buffer.end(), standbyPad[c].buffer.begin());
            standbyPad[c].writeIndex = mainPad[c].writeIndex;
        }
        std::copy (mainPadGain.buffer.begin(), mainPadGain.buffer.end(), standbyPadGain.buffer.begin());
        standbyPadGain.writeIndex = mainPadGain.writeIndex;
        fadeDelay = standbyPad[0].delay;
    }

    // A whole sound first runs unheard on the signal: the envelopes and gain reductions of its
    // stations, those that start anew from rest and those that carry on with new settings,
    // find their level before it fades in. The automatic gain moves with it.
    if (wholeSound)
    {
        fadeDelay = std::max (fadeDelay, warmUpLength);
        wholeSoundWaits = false;
        startGainFade();
    }
    else
    {
        takeDesignEstimate();
    }
}

void DspEngine::finishFade() noexcept
{
    activeBank = 1 - activeBank;
    ++playingSettingsChanges;
    fadePosition = -1;
    fadingWholeSound = false;

    if (splitFade)
    {
        for (int c = 0; c < 2; ++c)
            std::swap (mainPad[c], standbyPad[c]);
        std::swap (mainPadGain, standbyPadGain);
    }
    splitFade = false;
    fadeDelay = 0;
    heldLatency = -1;

    // The bank that now plays is at the output stage's automatic gain.
    outgoingLaneGain = incomingLaneGain = 1.0f;
    lanesAtUnity = 0;

    // The whole-rack pair of the bank that now plays becomes the active one.
    for (int i = 0; i < numStations; ++i)
    {
        if (rackEmphasisOn[i] || standbyRackEmphasisOn[i])
            for (int c = 0; c < 2; ++c)
                rackEmphasis[c][i] = standbyRackEmphasis[c][i];
        rackEmphasisOn[i] = standbyRackEmphasisOn[i];
    }
    anyRackEmphasis = anyStandbyRackEmphasis;

    // The bank that has just stopped playing takes the settings and the order that now play:
    // both banks hold what the engine holds.
    const int standby = 1 - activeBank;
    for (int i = 0; i < numStations; ++i)
        if (banks[activeBank][i].hasSettings)
            setBankSettings (standby, i, banks[activeBank][i].settings);
    layouts[standby] = layouts[activeBank];

    updateLatency();
}

} // namespace ox
