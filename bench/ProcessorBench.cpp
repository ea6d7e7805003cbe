// What a host pays: processBlock of the whole processor (its meters and scope rings, the
// engine around the stations and the stations), with parameters set through the parameter
// tree as a host sets them. "xRealTime" = seconds of 48 kHz stereo audio per CPU second.
#include "engine/StationType.h"
#include "processor/LumLumAudioProcessor.h"
#include "tests/support/ProcessorHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;

// Setups: 0 the parameters' defaults (saturation and limiter at 4x), 1 the default rack at
// 1x, 2 + type station `type` alone at 1x, 8 all six stations at 4x.
constexpr int defaultsSetup = 0, defaultRack1x = 1, firstAlone = 2, allSix4x = firstAlone + ox::numStations;

void applySetup (ox::test::ProcessorHost& host, int setup)
{
    if (setup == defaultsSetup)
        return;

    host.set ("os_factor", setup == allSix4x ? 2.0f : 0.0f); // choices 1x, 2x, 4x, ...
    if (setup == defaultRack1x)
        return;

    for (int i = 0; i < ox::numStations; ++i)
    {
        const bool on = setup == allSix4x || setup == firstAlone + i;
        host.set (juce::String (ox::stationSpecs[i].idPrefix) + "_bypass", on ? 0.0f : 1.0f);
    }
}

// Stereo pink noise (Kellet's three-pole filter on white noise) near -16 dBFS RMS, the
// same on both channels: the signal the peers are measured with.
std::vector<float> pinkNoise (int numSamples)
{
    std::mt19937 rng (1234);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    std::vector<float> noise ((size_t) numSamples);
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : noise)
    {
        const double w = white (rng);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x = (float) ((b0 + b1 + b2 + w * 0.1848) * 0.15);
    }
    return noise;
}

// One processor in one setup at one block size, with the pink noise it plays.
struct PlayingProcessor
{
    PlayingProcessor (int setup, int blockSize) : block (blockSize), noise (pinkNoise (total)), buffer (2, blockSize)
    {
        applySetup (host, setup);
        host.prepare (benchRate, block);
        // The timer's hand-over (a changed oversampling choice, the design estimate) runs on the
        // message thread four times a second; it is done once here, before timing.
        host.processor.timerCallback();

        // A second of audio first, so the automatic gain and the stage gains are past their start.
        playOnce();
        playOnce();
    }

    void playOnce()
    {
        for (int start = 0; start + block <= total; start += block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, noise.data() + start, block);
            host.processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    double secondsPlayed() const { return (double) ((total / block) * block) / benchRate; }

    static constexpr int total = 24000;
    const int block;
    ox::test::ProcessorHost host;
    const std::vector<float> noise;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// args: setup, block size
void processorBench (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PlayingProcessor playing ((int) state.range (0), (int) state.range (1));

    for (auto _ : state)
        playing.playOnce();

    state.counters["xRealTime"] = benchmark::Counter (playing.secondsPlayed(), benchmark::Counter::kIsIterationInvariantRate);
}

// The speed at 64-sample blocks over the speed at 512, for one setup. The two sizes play in
// turn, half a second of audio each, so that the machine's changing clock and load fall on
// both alike; "ratio" is the median over the turns.
void blockRatioBench (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int setup = (int) state.range (0);
    PlayingProcessor small (setup, 64), large (setup, 512);

    const auto secondsOf = [] (PlayingProcessor& p)
    {
        const auto start = std::chrono::steady_clock::now();
        p.playOnce();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double smallSpeed = small.secondsPlayed() / secondsOf (small);
        const double largeSpeed = large.secondsPlayed() / secondsOf (large);
        ratios.push_back (smallSpeed / largeSpeed);
    }

    std::sort (ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

struct SwitchTimes
{
    double lockMs = 0.0; // the callback lock held
    double waitMs = 0.0; // the longest wait of the stand-in audio thread
};

// A switch to the "os_factor" choice made as the timer makes it: the design probe built first,
// then the engine's part under the callback lock, timed here. Meanwhile a stand-in audio thread
// takes the lock over and over. The switch is timed when a paused state is given.
SwitchTimes timedSwitch (ox::test::ProcessorHost& host, int choice, benchmark::State* timed)
{
    using Clock = std::chrono::steady_clock;
    auto& p = host.processor;
    host.set ("os_factor", (float) choice);

    std::atomic<bool> stop { false };
    SwitchTimes times;
    std::thread audio ([&]
                       {
        auto& lock = p.getCallbackLock();
        while (! stop.load())
        {
            // Only a wait for the lock held counts: time the thread spends preempted while
            // the lock is free is the machine's.
            if (lock.tryEnter())
            {
                lock.exit();
                continue;
            }
            const auto before = Clock::now();
            {
                const juce::ScopedLock block (lock);
            }
            times.waitMs = std::max (times.waitMs, std::chrono::duration<double, std::milli> (Clock::now() - before).count());
        } });

    if (timed != nullptr)
        timed->ResumeTiming();
    const int factor = ox::DspEngine::factorFor (LumLumAudioProcessor::requestedFactor (choice), 2, benchRate);
    p.designProbe.prepare (benchRate, host.channels(), factor);
    {
        const juce::ScopedLock locked (p.getCallbackLock());
        const auto start = Clock::now();
        p.applyLatencyAndOversampling();
        p.updateEngineParameters();
        times.lockMs = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }
    if (timed != nullptr)
        timed->PauseTiming();

    stop = true;
    audio.join();
    return times;
}

// A switch from 4x to the factor of the "os_factor" choice (3: 8x, 4: 16x) at 48 kHz with
// 128-sample blocks in the "Mastering" class: the first one in a freshly prepared processor,
// then, after a switch back to 4x, a later one. The time is that of those two. The counters are
// medians over the processors: "firstLockMs" and "laterLockMs" how long each held the callback
// lock, "firstWaitMs" and "laterWaitMs" the longest wait of a stand-in audio thread during each.
void factorSwitchBench (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int choice = (int) state.range (0);

    std::vector<double> firstLock, laterLock, firstWait, laterWait;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto host = std::make_unique<ox::test::ProcessorHost>();
        host->set ("latency_class", 2.0f);
        host->prepare (benchRate, 128);
        host->processor.timerCallback();

        const auto first = timedSwitch (*host, choice, &state);
        timedSwitch (*host, 2, nullptr);
        const auto later = timedSwitch (*host, choice, &state);
        firstLock.push_back (first.lockMs);
        laterLock.push_back (later.lockMs);
        firstWait.push_back (first.waitMs);
        laterWait.push_back (later.waitMs);
        host.reset();
        state.ResumeTiming();
    }

    state.counters["firstLockMs"] = median (firstLock);
    state.counters["laterLockMs"] = median (laterLock);
    state.counters["firstWaitMs"] = median (firstWait);
    state.counters["laterWaitMs"] = median (laterWait);
}

void processorArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "setup", "block" });
    for (int block : { 512, 64 })
        for (int setup = 0; setup <= allSix4x; ++setup)
            b->Args ({ setup, block });
}
} // namespace

BENCHMARK (processorBench)->Apply (processorArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (factorSwitchBench)->ArgName ("choice")->Arg (3)->Arg (4)->Iterations (9)->Unit (benchmark::kMillisecond);
BENCHMARK (blockRatioBench)->ArgName ("setup")->DenseRange (0, allSix4x)->Unit (benchmark::kMillisecond);
