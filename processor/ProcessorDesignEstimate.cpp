// The automatic gain's design estimate, on the message thread: the design probe renders the
// settings the parameters hold, with the stage gains the audio thread published.
#include "processor/LumLumAudioProcessor.h"

#include "processor/ParameterRead.h"
#include "processor/PushControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
using Globals = ox::GlobalParamPointers;
using Slots = ox::StationParamPointers;
} // namespace

void LumLumAudioProcessor::updateDesignEstimate()
{
    // The count first: the parameters read below are at least as new as the changes it counts.
    const unsigned changeCount = anyChanges.count();

    // An unprepared probe renders nothing: an estimate of 0 dB from it would stand as the
    // design's until its inputs changed. The preparation renders the first one.
    if (designProbe.testSignal.empty())
    {
        designChangeCount.store (changeCount, std::memory_order_release);
        return;
    }
    const float push = ox::pushCurve (ox::readValue (globalParams.values[Globals::push], 0.0f));
    // What the audio thread last published of the stations' stage gains, never the engine's own.
    const auto& stages = stageStates.read();

    ox::StationSettings settings[ox::numStations];
    float positions[ox::numStations];
    bool bypassed[ox::numStations];
    float autoStageDb[ox::numStations];
    bool measureStage[ox::numStations];
    for (int i = 0; i < ox::numStations; ++i)
    {
        settings[i] = ox::applyPush (ox::readStationSettings (stationParams, i), i, push);
        positions[i] = ox::readValue (stationParams[(size_t) i].values[Slots::pos], (float) i / 5.0f);
        bypassed[i] = settings[i].bypass;
        // A stage gain measured while the station's automatic stage gain was off is not the
        // one it starts from when a preset switches it on.
        const auto& station = stages[(size_t) i];
        autoStageDb[i] = station.on ? station.gainDb : 0.0f;

        // Until the station has measured its stage gain for these settings (a preset that
        // switches it on or changes the station, in its first 0.15 s of audible signal), the
        // gain it plays is not the one it settles at, which can be tens of dB away: the probe
        // measures that one itself. The automatic gain jumps to a preset's estimate, so an
        // estimate without the settled stage gain would leave the output that far off.
        const bool measured = station.measured && station.settings == settings[i];
        measureStage[i] = settings[i].autoStage && ! settings[i].bypass && ! measured;
    }

    // The order the audio thread sorts from the same parameters: at a preset change it has not
    // sorted them yet, and its published order is still the old one.
    int order[ox::numStations];
    const auto layout = ox::sortStagesByPosition (positions, bypassed);
    std::copy (std::begin (layout.order), std::end (layout.order), order);

    const float peak = sourcePeak.load (std::memory_order_relaxed);
    const bool audible = peak > 1.0e-4f;
    const double probeLevel = std::max ((double) peak, 0.001);
    const float trimDb = ox::readValue (globalParams.values[Globals::inGain], 0.0f);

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
        designStageDb[i].store (designAutoStageDb[i], std::memory_order_relaxed);
    }
    designEstimateDb.store ((float) estimate, std::memory_order_relaxed);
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
