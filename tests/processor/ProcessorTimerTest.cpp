#include "presets/FactoryPreset.h"
#include "support/AllocationCounter.h"
#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <thread>
#include <vector>

using ox::test::ProcessorHost;
using ox::test::Signal;

namespace
{
void runBlocks (ProcessorHost& host, Signal signal, int numSamples, int blockSize = 512)
{
    std::mt19937 rng (11);
    juce::AudioBuffer<float> buffer (host.channels(), blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.setSize (host.channels(), std::min (blockSize, numSamples - done), false, false, true);
        ox::test::fill (buffer, signal, host.processor.getSampleRate(), done, rng);
        host.process (buffer);
    }
}

/** Counts the latency changes that the processor reports to its host. */
struct LatencyListener : juce::AudioProcessorListener
{
    int reports = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++reports;
    }
};
} // namespace

TEST (ProcessorTimer, OversamplingFollowsTheLatencyClassAndTheRate)
{
    struct Case
    {
        double rate;
        int latencyClass, osChoice, factor;
    };
    const Case cases[] = {
        { 48000.0, 0, 4, 1 }, // "Live" runs without oversampling
        { 48000.0, 1, 3, 4 }, // "Normal" stops at 4x
        { 48000.0, 1, 1, 2 },
        { 48000.0, 2, 4, 16 }, // "Mastering" goes to 16x ...
        { 96000.0, 2, 4, 16 },
        { 192000.0, 2, 4, 4 }, // ... but not above 96 kHz
        { 48000.0, 2, 0, 1 },
    };

    for (const auto& c : cases)
    {
        // Chosen before the first preparation ...
        ProcessorHost first;
        first.set ("latency_class", (float) c.latencyClass);
        first.set ("os_factor", (float) c.osChoice);
        first.prepare (c.rate, 512);
        EXPECT_EQ (first.processor.engine.oversamplingFactor, c.factor) << c.rate << " " << c.latencyClass << " " << c.osChoice;
        EXPECT_EQ (first.processor.oversamplingFactorInUse.load(), c.factor);

        // ... or changed while running, and taken over by the next tick.
        ProcessorHost running;
        running.prepare (c.rate, 512);
        running.processor.timerCallback();
        running.set ("latency_class", (float) c.latencyClass);
        running.set ("os_factor", (float) c.osChoice);
        running.processor.timerCallback();
        EXPECT_EQ (running.processor.engine.oversamplingFactor, c.factor) << c.rate << " " << c.latencyClass << " " << c.osChoice;
        EXPECT_EQ (running.processor.oversamplingFactorInUse.load(), c.factor);
        EXPECT_EQ (running.processor.getLatencySamples(), first.processor.getLatencySamples());
    }
}

TEST (ProcessorTimer, AChangedOversamplingChoiceReprepareAndReportsTheNewLatency)
{
    ProcessorHost host;
    host.set ("lim_look", 5.0f); // 240 samples of look-ahead: above the class minimum
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    p.timerCallback();
    runBlocks (host, Signal::noise, 2048);

    LatencyListener listener;
    p.addListener (&listener);
    const int latencyBefore = p.getLatencySamples();
    EXPECT_GT (latencyBefore, 240);

    p.timerCallback(); // no new choice: nothing re-prepared, nothing reported
    EXPECT_EQ (listener.reports, 0);
    EXPECT_EQ (p.engine.oversamplingFactor, 4);
    EXPECT_EQ (p.getLatencySamples(), latencyBefore);
    const int revisionBefore = p.designRevision.load();

    host.set ("os_factor", 0.0f);
    runBlocks (host, Signal::noise, 512); // the audio thread alone never re-prepares
    EXPECT_EQ (p.engine.oversamplingFactor, 4);

    p.timerCallback();
    EXPECT_EQ (p.engine.oversamplingFactor, 1);
    EXPECT_EQ (listener.reports, 1);
    EXPECT_EQ (p.getLatencySamples(), 240); // the look-ahead alone, without the oversampling filters
    // The re-prepared design renders anew at once, but the automatic gain learns anew only from
    // the next tick on, once the restarted stations have played.
    EXPECT_EQ (p.designRevision.load(), revisionBefore);
    p.removeListener (&listener);

    std::mt19937 rng (5);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int b = 0; b < 8; ++b)
    {
        ox::test::fill (buffer, Signal::noise, 48000.0, 512 * b, rng);
        host.process (buffer);
        ASSERT_EQ (ox::test::firstBadSample (buffer), "") << b;
    }
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), revisionBefore + 1);
}

TEST (ProcessorTimer, RendersOnlyWhenItsInputsChange)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;

    p.timerCallback(); // the first estimate of a prepared processor always counts
    EXPECT_EQ (p.designRevision.load(), 1);
    EXPECT_FALSE (p.designForced);
    EXPECT_TRUE (p.designValid);

    for (int i = 0; i < 3; ++i)
        p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), 1);

    // A device restart asks for a render, but without a change the learning goes on.
    host.prepare (48000.0, 512);
    EXPECT_TRUE (p.designForced);
    p.timerCallback();
    EXPECT_FALSE (p.designForced);
    EXPECT_EQ (p.designRevision.load(), 1);

    // The input trim moves the revision only beyond 0.05 dB.
    p.apvts.getRawParameterValue ("in_gain")->store (0.05f);
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), 1);
    host.set ("in_gain", 0.1f);
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), 2);

    // Any parameter that feeds a station's settings counts, down to one band's Q.
    host.set ("lim_eq2_q", 3.0f);
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), 3);

    // So does the rack order.
    host.set ("clip_pos", 0.0f);
    runBlocks (host, Signal::silence, 64);
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), 4);
    EXPECT_EQ (p.designOrder[0], 0); // fast and clip both at 0: type order
    EXPECT_EQ (p.designOrder[1], 5);
}

TEST (ProcessorTimer, DriftingAutoStageGainsRenderWithoutRestartingTheLearning)
{
    ProcessorHost host;
    host.set ("sat_auto_stage", 1.0f);
    host.set ("lim_bypass", 1.0f); // the saturation alone: its stage gain shows one to one
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    runBlocks (host, Signal::silence, 512); // the stations' stage states are published
    // As after three seconds of measurement, published as the audio thread publishes it: the
    // gain is the station's own for its settings.
    const auto publish = [&p] (float gainDb)
    {
        auto states = p.stageStates.read();
        states[ox::sat].measured = true;
        states[ox::sat].gainDb = gainDb;
        p.stageStates.writeSlot() = states;
        p.stageStates.publish();
    };
    const float measured = p.stageStates.read()[ox::sat].gainDb;
    ASSERT_TRUE (p.stageStates.read()[ox::sat].on);
    publish (measured);
    p.timerCallback();
    const int revision = p.designRevision.load();
    const float estimate = p.designEstimateDb.load();

    publish (measured + 0.2f); // within 0.25 dB: nothing
    p.timerCallback();
    EXPECT_EQ (p.designEstimateDb.load(), estimate);

    publish (measured + 3.0f); // 3 dB louder out of the saturation: about 3 dB less make-up
    p.timerCallback();
    EXPECT_NEAR (p.designEstimateDb.load(), estimate - 3.0f, 0.1f);
    EXPECT_EQ (p.designRevision.load(), revision);
    EXPECT_FLOAT_EQ (p.designAutoStageDb[ox::sat], measured + 3.0f);
}

TEST (ProcessorTimer, TheSourceBecomingAudibleCountsOnce)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    p.timerCallback();
    runBlocks (host, Signal::silence, 2048);
    p.timerCallback();
    const int revision = p.designRevision.load();

    runBlocks (host, Signal::noise, 2048);
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), revision + 1);
    EXPECT_TRUE (p.sourceAudible);

    runBlocks (host, Signal::sine1k, 2048); // louder, but not a first time
    p.timerCallback();
    EXPECT_EQ (p.designRevision.load(), revision + 1);
}

TEST (ProcessorTimer, ThePublishedEstimateReachesTheAutomaticGainAtTheNextBlock)
{
    ProcessorHost host;
    host.set ("sat_out_gain", 6.0f); // a louder rack needs a cut to match peaks
    host.set ("lim_bypass", 1.0f);
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    runBlocks (host, Signal::noise, 48000); // let the automatic gain learn a little

    p.timerCallback();
    const float estimate = p.designEstimateDb.load();
    EXPECT_LT (estimate, -1.0f);

    runBlocks (host, Signal::noise, 512);
    const auto& gain = p.engine.autoGain;
    EXPECT_FLOAT_EQ ((float) gain.estimateDb, estimate);
    EXPECT_FALSE (gain.corrected);
    EXPECT_EQ (p.engine.getTarget().designRevision, p.designRevision.load());

    // The automatic gain heads for the estimate (0.5 s smoothing) once it is applied.
    runBlocks (host, Signal::noise, 48000 * 2);
    EXPECT_LT (p.autoGainDb.load(), -1.0f);
}

TEST (ProcessorTimer, SameStationSettingsComparesEveryField)
{
    ox::StationSettings a[2], b[2];
    EXPECT_TRUE (LumLumAudioProcessor::sameStationSettings (a, a + 2, b));

    b[1].emphasis.bands[3].q = 0.708f;
    EXPECT_FALSE (LumLumAudioProcessor::sameStationSettings (a, a + 2, b));
    EXPECT_TRUE (LumLumAudioProcessor::sameStationSettings (a, a + 1, b)); // only the range is compared

    b[1] = a[1];
    b[0].ceilingDb = -0.0f;
    a[0].ceilingDb = 0.0f;
    EXPECT_TRUE (LumLumAudioProcessor::sameStationSettings (a, a + 2, b));

    a[0].driveDb = b[0].driveDb = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE (LumLumAudioProcessor::sameStationSettings (a, a + 2, b));
}

// Some hosts prepare on a thread of their own while the message thread's timer renders.
TEST (ProcessorTimer, APrepareOnAnotherThreadWaitsForTheTimersRender)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;

    std::atomic<bool> done { false };
    std::thread hostThread ([&]
                            {
        for (int i = 0; i < 40; ++i)
            host.prepare (i % 2 == 0 ? 96000.0 : 44100.0, i % 3 == 0 ? 256 : 1024);
        done = true; });

    int ticks = 0;
    for (float trim = -6.0f; ! done; trim = -trim, ++ticks)
    {
        host.set ("in_gain", trim); // every tick renders
        host.set ("os_factor", (float) (ticks % 3));
        p.timerCallback();
    }
    hostThread.join();
    EXPECT_GT (ticks, 0);

    p.timerCallback();
    runBlocks (host, Signal::noise, 4096, 1024);
    EXPECT_TRUE (std::isfinite (p.designEstimateDb.load()));
    EXPECT_EQ (p.getLatencySamples(), p.engine.latencySamples);
}

TEST (ProcessorTimer, AFactorSwitchBuildsTheDesignProbeWhileTheAudioPlays)
{
    // The design probe at 8x or 16x costs a switch most of its time, and it is no concern of the
    // audio thread: it must be built while a block still holds the callback lock, and only the
    // engine's own change may wait for that block to end.
    ProcessorHost host;
    host.set ("latency_class", 2.0f);
    host.prepare (48000.0, 128);
    auto& p = host.processor;
    p.timerCallback();

    for (const auto [choice, factor] : { std::pair { 3, 8 }, std::pair { 4, 16 } })
    {
        host.set ("os_factor", (float) choice);
        std::atomic<bool> switched { false };
        std::optional<std::thread> timer;
        bool probeBuilt = false;
        {
            const juce::ScopedLock block (p.getCallbackLock());
            timer.emplace ([&]
                           {
                p.timerCallback();
                switched = true; });

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
            while (! probeBuilt && std::chrono::steady_clock::now() < deadline)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                probeBuilt = p.designProbe.rate == 48000.0 * factor;
            }
            EXPECT_FALSE (switched.load()) << factor << "x: the engine changed under a running block";
        }
        timer->join();
        EXPECT_TRUE (probeBuilt) << factor << "x: the probe waited for the block";
        EXPECT_EQ (p.engine.oversamplingFactor, factor);
        EXPECT_EQ (p.getLatencySamples(), p.engine.latencySamples);
    }
}

TEST (ProcessorTimer, AFactorSwitchAfterThePreparationAllocatesNothing)
{
    // A block waits while the timer switches the factor. Memory taken there, and its first touch,
    // made the first switch to 8x or 16x hold the callback lock for tens of milliseconds: the
    // preparation must already have taken it, for any factor a later choice can reach.
    struct Case
    {
        int latencyClass, osChoice; // prepared with these ...
        int newClass, newChoice, factor; // ... then switched to these
    };
    const Case cases[] = {
        { 2, 2, 2, 3, 8 },
        { 2, 2, 2, 4, 16 },
        { 2, 0, 2, 4, 16 },
        { 1, 2, 2, 4, 16 }, // the class that allows 16x chosen at the same tick
        { 0, 4, 2, 4, 16 },
        { 2, 4, 2, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.latencyClass) + " " + juce::String (c.osChoice) + " to " + juce::String (c.newClass) + " "
                      + juce::String (c.newChoice));
        ProcessorHost host;
        host.set ("latency_class", (float) c.latencyClass);
        host.set ("os_factor", (float) c.osChoice);
        host.prepare (48000.0, 128);
        auto& p = host.processor;
        p.timerCallback();
        runBlocks (host, Signal::noise, 1024, 128);

        host.set ("latency_class", (float) c.newClass);
        host.set ("os_factor", (float) c.newChoice);
        int64_t allocations = -1;
        {
            // What the timer does while it holds the lock.
            const juce::ScopedLock audio (p.getCallbackLock());
            ox::test::AllocationCounter counter;
            p.applyLatencyAndOversampling();
            p.updateEngineParameters();
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (p.engine.oversamplingFactor, c.factor);

        std::mt19937 rng (3);
        juce::AudioBuffer<float> buffer (2, 128);
        for (int b = 0; b < 16; ++b)
        {
            ox::test::fill (buffer, Signal::noise, 48000.0, 128 * b, rng);
            host.process (buffer);
            ASSERT_EQ (ox::test::firstBadSample (buffer), "") << b;
        }
    }
}

// A host may move the latency class or the oversampling choice from a thread of its own while
// the timer hands them over: each tick must build the design probe and the engine for the one
// factor that the choices it read give.
TEST (ProcessorTimer, AChoiceMovedFromAnotherThreadDuringATickPreparesOneFactor)
{
    ProcessorHost host;
    host.set ("latency_class", 2.0f);
    host.prepare (48000.0, 128);
    auto& p = host.processor;
    p.timerCallback();

    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };
    std::thread parameterThread ([&]
                                 {
        for (int i = 0; ! done; ++i)
        {
            host.set ("os_factor", (float) (i % 5));
            ++moves;
            std::this_thread::yield();
        } });
    while (moves < 5)
        std::this_thread::yield();

    // Ticks until the factor has switched 40 times under them (the deadline only guards a hang).
    int mismatches = 0, switches = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (switches < 40 && std::chrono::steady_clock::now() < deadline)
    {
        const int before = p.engine.oversamplingFactor;
        p.timerCallback();
        switches += before != p.engine.oversamplingFactor ? 1 : 0;
        mismatches += p.designProbe.rate != 48000.0 * p.engine.oversamplingFactor ? 1 : 0;
        std::this_thread::yield();
    }
    done = true;
    parameterThread.join();
    EXPECT_EQ (switches, 40);
    EXPECT_EQ (mismatches, 0);

    p.timerCallback();
    runBlocks (host, Signal::noise, 1024, 128);
    EXPECT_EQ (p.designProbe.rate, 48000.0 * p.engine.oversamplingFactor);
}

TEST (ProcessorTimer, APresetsEstimateDoesNotDependOnThePresetRenderedBefore)
{
    // Every factory preset rendered after three different predecessors (the presets in table
    // order, in reverse and in a shuffled order), at the level of a -12 dBFS source, at 1x.
    ProcessorHost host;
    host.set ("os_factor", 0.0f);
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    p.sourcePeak.store ((float) ox::test::dbToGain (-12.0));

    const int count = (int) ox::factoryPresets().size();
    std::vector<int> sequence (count);
    for (int i = 0; i < count; ++i)
        sequence[(size_t) i] = i;
    std::vector<std::vector<float>> estimates ((size_t) count);
    for (int pass = 0; pass < 3; ++pass)
    {
        if (pass == 1)
            std::reverse (sequence.begin(), sequence.end());
        if (pass == 2)
            std::shuffle (sequence.begin(), sequence.end(), std::mt19937 (17));
        for (int index : sequence)
        {
            p.presetManager.applyFactoryPreset (index);
            estimates[(size_t) index].push_back (p.designEstimateDb.load());
        }
    }

    int spread = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto [low, high] = std::minmax_element (estimates[(size_t) i].begin(), estimates[(size_t) i].end());
        if (*high - *low > 0.1f)
        {
            ++spread;
            ADD_FAILURE() << ox::factoryPresets()[(size_t) i].name << ": estimates from " << *low << " to " << *high << " dB";
        }
    }
    EXPECT_EQ (spread, 0) << "of " << count << " presets";
}

TEST (ProcessorTimer, AStateRestoredBeforeThePreparationComesInWithItsOwnEstimate)
{
    // The standalone's start: the saved state is restored, then the device starts.
    ProcessorHost holder;
    holder.processor.presetManager.applyFactoryPreset (ox::test::presetIndex ("Loop Crusher"));
    juce::MemoryBlock state;
    holder.processor.getStateInformation (state);

    // The state's own estimate: restored into a processor already prepared.
    ProcessorHost prepared;
    prepared.prepare (48000.0, 512);
    prepared.processor.setStateInformation (state.getData(), (int) state.getSize());
    const float own = prepared.processor.designEstimateDb.load();
    ASSERT_LT (own, -3.0f); // a rack that needs a clear cut

    ProcessorHost starting;
    starting.processor.setStateInformation (state.getData(), (int) state.getSize());
    starting.prepare (48000.0, 512);
    runBlocks (starting, Signal::silence, 512);
    const auto& gain = starting.processor.engine.autoGain;
    EXPECT_NEAR (gain.estimateDb, own, 0.1);
    EXPECT_NEAR (gain.gainDb, own, 0.1); // nothing played before: no glide in from 0 dB
}
