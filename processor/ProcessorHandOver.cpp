// The hand-over from the parameters to the engine, on the audio thread: one target per change.
#include "processor/LumLumAudioProcessor.h"

#include "processor/ParameterRead.h"
#include "processor/PushControl.h"

#include <algorithm>

namespace
{
using Globals = ox::GlobalParamPointers;
using Slots = ox::StationParamPointers;
} // namespace

void LumLumAudioProcessor::updateEngineParameters (int numSamples) noexcept
{
    // A preset or a restored state is one change: while its values are being set the engine
    // plays on as it was, and it arrives whole, with its design estimate, at a later block.
    const unsigned applications = presetManager.getApplicationCount();
    if ((applications & 1u) != 0)
        return;
    const bool wholeSound = applications != seenApplications;

    // An automatic stage gain switched on or off by a control (or in a station switched either
    // way) measures its gain only after 0.15 s of audio and then rises to it, while in "Auto
    // (Static)" the estimate that makes up for it would only glide after it. Such a change
    // waits for its estimate (at most half a second of audio) and then comes in as a whole
    // sound: faded in, the stage gain starting from the estimate's, the automatic gain moving
    // with the fade.
    if (stageChangeWaiting)
        stageChangeWaitedSamples += std::max (numSamples, 0);
    const bool estimateReady = stageChangeWaiting
                               && ((int) (designChangeCount.load (std::memory_order_acquire) - stageChangeCount) >= 0
                                   || stageChangeWaitedSamples > (int) (0.5 * preparedSampleRate));

    // The revision first: the estimate and the stage gains read after it are at least as new as
    // those the message thread stored before publishing it. The change count next: a value
    // read after it is at least as new as the change that raised it. The stations' own counts
    // are compared too, as a change may reach them after this one.
    const int revision = designRevision.load (std::memory_order_acquire);
    const float estimateDb = designEstimateDb.load (std::memory_order_relaxed);
    const unsigned anyChangeCount = anyChanges.count();
    bool readParameters = ! parametersHandedOver || wholeSound || estimateReady || anyChangeCount != seenAnyChanges;
    if (! readParameters)
    {
        // Nearly every block gets here: all six are compared, without a branch for each.
        int differing = 0;
        for (int i = 0; i < ox::numStations; ++i)
            differing |= (int) (stationChanges[(size_t) i].count() != seenStationValues[(size_t) i].changes);
        readParameters = differing != 0;
    }

    if (! readParameters)
    {
        // Only the estimate can have moved; none waits here, as no station's settings do.
        stageChangeWaiting = false;
        if (revision != target.designRevision || ! (estimateDb == (float) target.designEstimateDb))
        {
            target.entry = ox::RackTarget::Entry::control;
            target.designRevision = revision;
            target.designEstimateDb = estimateDb;
            for (int i = 0; i < ox::numStations; ++i)
                target.stageGainDb[i] = designStageDb[i].load (std::memory_order_relaxed);
            engine.setTarget (target);
        }
        return;
    }

    const auto& g = globalParams.values;
    const float push = ox::pushCurve (ox::readValue (g[Globals::push], 0.0f));
    const bool staticGain = ox::readIndex (g[Globals::autogainMode], 1) == 1;

    // The next target, built aside: nothing of it counts until the read is known whole.
    ox::RackTarget next = target;
    std::array<SeenStationValues, ox::numStations> seen = seenStationValues;
    bool stageChangeArrives = false, stageChangeDeferred = false;
    float positions[ox::numStations];
    bool bypassed[ox::numStations];
    for (int i = 0; i < ox::numStations; ++i)
    {
        // A station's record is built again only when one of its parameters or the push amount
        // moved, or everything is handed over anew.
        auto& station = seen[(size_t) i];
        const unsigned changes = stationChanges[(size_t) i].count();
        if (! parametersHandedOver || wholeSound || changes != station.changes || ! (push == station.push))
        {
            const auto settings = ox::applyPush (ox::readStationSettings (stationParams, i), i, push);
            const bool stageGainRuns = settings.autoStage && ! settings.bypass;
            const bool switchesStageGain = stageGainRuns != station.stageGainRuns && staticGain && engine.isPlaying() && ! wholeSound;
            if (switchesStageGain && ! estimateReady)
            {
                stageChangeDeferred = true;
            }
            else
            {
                stageChangeArrives = stageChangeArrives || switchesStageGain;
                next.stations[i] = settings;
                station = { changes, push, settings.bypass, stageGainRuns };
            }
        }
        bypassed[i] = station.bypass;
        positions[i] = ox::readValue (stationParams[(size_t) i].values[Slots::pos], (float) i / 5.0f);
    }

    bool moved = ! layoutSorted;
    for (int i = 0; i < ox::numStations; ++i)
        moved = moved || ! (positions[i] == sortedPositions[(size_t) i]) || bypassed[i] != sortedBypass[(size_t) i];
    if (moved)
        next.layout = ox::sortStagesByPosition (positions, bypassed);

    const bool masterBypass = ox::readValue (g[Globals::bypass], 0.0f) > 0.5f;
    const bool deltaOn = ox::readValue (g[Globals::delta], 0.0f) > 0.5f;
    const float mix = juce::jlimit (0.0f, 1.0f, ox::readValue (g[Globals::globalMix], 100.0f) * 0.01f);
    const float outputGainDb = ox::readValue (g[Globals::outGain], 0.0f);
    const float inputGainDb = ox::readValue (g[Globals::inGain], 0.0f);
    const int autoGainMode = ox::readIndex (g[Globals::autogainMode], 1);

    // A preset or a state whose setting began while the values were read may have been read in
    // part: nothing of this read is handed over, and the next block reads again.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (presetManager.getApplicationCount() != applications)
        return;

    seenApplications = applications;
    seenAnyChanges = anyChangeCount;
    seenStationValues = seen;
    parametersHandedOver = true;
    if (moved)
    {
        std::copy (positions, positions + ox::numStations, sortedPositions.begin());
        std::copy (bypassed, bypassed + ox::numStations, sortedBypass.begin());
        layoutSorted = true;
        if (next.layout != target.layout)
            for (int k = 0; k < ox::numStations; ++k)
                stageOrder[k].exchange (next.layout.order[k]);
    }

    if (stageChangeDeferred && ! stageChangeWaiting)
    {
        stageChangeWaiting = true;
        stageChangeCount = anyChangeCount;
        stageChangeWaitedSamples = 0;
    }
    if (wholeSound || stageChangeArrives || ! stageChangeDeferred)
        stageChangeWaiting = false;

    // While a stage gain waits for its estimate, the automatic gain keeps the estimate it has.
    next.entry = wholeSound || stageChangeArrives ? ox::RackTarget::Entry::wholeSound : ox::RackTarget::Entry::control;
    if (! stageChangeWaiting)
    {
        next.designRevision = revision;
        next.designEstimateDb = estimateDb;
        for (int i = 0; i < ox::numStations; ++i)
            next.stageGainDb[i] = designStageDb[i].load (std::memory_order_relaxed);
    }
    engine.mix = masterBypass ? 0.0f : mix;
    engine.delta = deltaOn && ! masterBypass;
    engine.outputGainDb = outputGainDb;
    engine.inputGainDb = inputGainDb;
    engine.setAutoGainMode (autoGainMode); // before the target: a whole sound's gain moves in its mode
    target = next;
    engine.setTarget (target);
}
