// The processor on its two threads at once: an audio thread that runs blocks back to back under
// the callback lock, as JUCE's audio callback does, and the message thread (the test's own)
// doing what the app does there while audio plays. Built with ThreadSanitizer too, where any
// data race between the two fails the test.
#include "editor/panels/AnalyserWell.h"
#include "editor/panels/SpectrumAnalyser.h"
#include "presets/FactoryPreset.h"
#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using ox::test::ProcessorHost;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;
constexpr int blockSize = 64;
constexpr float inputPeak = 0.5f; // the audio thread's noise: -6 dBFS peak

/** The audio thread: blocks of 64 samples of noise, each right after the last, each under the
    processor's callback lock. It keeps the largest output magnitude and the first sample that
    is not finite, for the message thread to read once it has joined. */
class AudioThread
{
public:
    explicit AudioThread (LumLumAudioProcessor& p) : processor (p) { thread = std::thread (&AudioThread::run, this); }

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false, std::memory_order_release);
        if (thread.joinable())
            thread.join();
    }

    long long blocks() const { return blockCount.load (std::memory_order_relaxed); }

    // After stop() only.
    float largestOutput() const { return largest; }
    const juce::String& badSample() const { return firstBad; }

private:
    void run()
    {
        // Noise made in advance, so the blocks cost the processor's time and little else.
        std::mt19937 rng (23);
        std::uniform_real_distribution<float> noise (-inputPeak, inputPeak);
        std::vector<float> source ((size_t) blockSize * 97);
        for (auto& x : source)
            x = noise (rng);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        size_t offset = 0;
        for (long long b = 0; running.load (std::memory_order_acquire); ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, source.data() + (offset + (size_t) c * 13) % (source.size() - blockSize), blockSize);
            offset += blockSize;

            {
                const juce::ScopedLock callback (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < blockSize; ++k)
                {
                    const float y = buffer.getSample (c, k);
                    if (! std::isfinite (y) && firstBad.isEmpty())
                        firstBad = "block " + juce::String (b) + ", channel " + juce::String (c) + ", sample " + juce::String (k);
                    else if (std::abs (y) > largest)
                        largest = std::abs (y);
                }
            blockCount.store (b + 1, std::memory_order_relaxed);
        }
    }

    LumLumAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<long long> blockCount { 0 };
    float largest = 0.0f;
    juce::String firstBad;
    std::thread thread;
};

/** A processor prepared at 48 kHz with blocks of 64 samples and one timer tick behind it, whose
    audio runs on a thread of its own while a test works on the message thread. */
struct ProcessorThreads : ::testing::Test
{
    ProcessorHost host;
    LumLumAudioProcessor& p = host.processor;

    void SetUp() override
    {
        p.stopTimer(); // the test calls it, on its own thread
        host.prepare (rate, blockSize);
        p.timerCallback();
    }

    /** Runs `step` on this thread, over and over while the audio plays, for `seconds` of wall
        time and `minSteps` steps at the least. Then checks that the audio ran meanwhile, and
        that what it played stayed finite and sane. Returns the number of steps. */
    int whileAudioRuns (double seconds, const std::function<void (int)>& step, int minSteps = 2)
    {
        AudioThread audio (p);
        while (audio.blocks() < 8) // under way before the first step
            std::this_thread::yield();

        const long long blocksBefore = audio.blocks();
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
        int steps = 0;
        while (steps < minSteps || Clock::now() < end)
            step (steps++);
        const long long blocksDuring = audio.blocks() - blocksBefore;
        audio.stop();

        // A tenth of a second of audio at the least, in a run of seconds: the two threads overlapped.
        EXPECT_GE (blocksDuring, 75) << "the audio thread hardly ran beside " << steps << " steps";
        EXPECT_EQ (audio.badSample(), "");
        // Noise at -6 dBFS peak: no preset or setting here lifts it past +12 dBFS.
        EXPECT_LT (audio.largestOutput(), 4.0f);
        return steps;
    }

    /** After a run: with master bypass on, the dry input passes at the output volume. The
        peak of a 1 kHz sine of peak 0.25 once the dry delay holds nothing else. */
    float bypassedSinePeak (float outGainDb)
    {
        host.set ("bypass", 1.0f);
        host.set ("delta", 0.0f);
        host.set ("out_gain", outGainDb);
        p.timerCallback();

        constexpr int measured = 20; // blocks: 1280 samples, 26 periods
        const int blocks = (p.getLatencySamples() + blockSize - 1) / blockSize + 4 + measured;
        juce::AudioBuffer<float> buffer (2, blockSize);
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < blockSize; ++k)
                    buffer.setSample (c, k, 0.25f * (float) std::sin (2.0 * M_PI * 1000.0 * (b * blockSize + k) / rate));
            host.process (buffer);
            if (b >= blocks - measured)
                peak = std::max (peak, buffer.getMagnitude (0, blockSize));
        }
        return peak;
    }

    void expectBypassTakesTheOutputVolume()
    {
        // 0.25 at -12 dB: 0.06280.
        EXPECT_NEAR (bypassedSinePeak (-12.0f), 0.06280f, 0.001f);
    }

};
} // namespace

TEST_F (ProcessorThreads, PresetChangesWhileAudioPlays)
{
    const int count = (int) ox::factoryPresets().size();
    int last = 0;
    whileAudioRuns (1.0, [&] (int i)
                    {
        // Through the table in strides of 37, which land in category after category.
        last = (i * 37) % count;
        p.presetManager.applyFactoryPreset (last); });

    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), juce::String (ox::factoryPresets()[(size_t) last].name));
    expectBypassTakesTheOutputVolume();
}

TEST_F (ProcessorThreads, StateRestoresWhileAudioPlays)
{
    // Saved states of presets that differ in order, stations and automatic gain.
    std::vector<juce::MemoryBlock> states;
    std::vector<juce::String> names;
    for (const int index : { 0, 17, 52, 90, 135 })
    {
        p.presetManager.applyFactoryPreset (index);
        names.push_back (ox::factoryPresets()[(size_t) index].name);
        states.emplace_back();
        p.getStateInformation (states.back());
    }

    int last = 0;
    whileAudioRuns (1.0, [&] (int i)
                    {
        last = (i * 3) % (int) states.size();
        p.setStateInformation (states[(size_t) last].getData(), (int) states[(size_t) last].getSize()); });

    EXPECT_EQ (p.apvts.state.getProperty ("presetName").toString(), names[(size_t) last]);
    expectBypassTakesTheOutputVolume();
}

TEST_F (ProcessorThreads, TimerTicksWhileAudioPlays)
{
    // Every tick renders a new design estimate for a station switched on or off, which the
    // audio thread fades in on its other bank meanwhile; every other tick re-prepares the
    // engine for a new oversampling choice under the callback lock.
    p.presetManager.applyFactoryPreset (ox::test::presetIndex ("Bus Loud"));
    int osChoice = 2;
    whileAudioRuns (1.0, [&] (int i)
                    {
        host.set ("in_gain", i % 2 == 0 ? -3.0f : 3.0f);
        host.set ("slow_bypass", (float) (i % 2));
        host.set ("os_factor", (float) (osChoice = (i / 2) % 3));
        p.timerCallback(); });

    // "Normal" runs the "1x", "2x" and "4x" choices as asked.
    EXPECT_EQ (p.engine.oversamplingFactor, 1 << osChoice);
    expectBypassTakesTheOutputVolume();
}

TEST_F (ProcessorThreads, ParametersMovedWhileAudioPlays)
{
    std::mt19937 rng (41);
    int osChoice = 2, latencyClass = 1;
    whileAudioRuns (1.0, [&] (int i)
                    {
        host.set ("fast_thresh", -60.0f + (float) (rng() % 600) * 0.1f);
        host.set ("autogain_mode", (float) (i % 3));
        if (i % 4 == 0)
            host.set ("os_factor", (float) (osChoice = (int) (rng() % 5)));
        if (i % 4 == 2)
            host.set ("latency_class", (float) (latencyClass = (int) (rng() % 3)));
        // Automation comes at a pace, not in one burst.
        std::this_thread::sleep_for (std::chrono::microseconds (200)); });

    // The next tick takes the last choices: "Live" runs at 1x, "Normal" up to 4x, "Mastering"
    // up to 16x.
    const int requested = 1 << osChoice;
    const int cap = latencyClass == 0 ? 1 : (latencyClass == 1 ? 4 : 16);
    p.timerCallback();
    EXPECT_EQ (p.engine.oversamplingFactor, std::min (requested, cap)) << osChoice << " " << latencyClass;
    expectBypassTakesTheOutputVolume();
}

TEST_F (ProcessorThreads, AnalyserReadsWhileAudioPlays)
{
    // The analyser well as the editor shows it, its timer still: this thread ticks it, on every
    // station's tap in turn, as fast as it goes.
    ox::bench::AnalyserWell well (p);
    well.stopTimer();
    well.getEqDisplay().stopTimer();
    well.setSize (1132, 330);

    double now = 100.0;
    whileAudioRuns (1.0, [&] (int i)
                    {
        well.setTap (1 + (i / 4) % ox::numStations);
        well.tick (now += 1.0 / 30.0); });

    // The input's spectrum rose from the floor to the noise: the well read what the audio wrote.
    float loudest = -200.0f;
    for (const float level : well.getInputAnalyser().levelDb)
        loudest = std::max (loudest, level);
    EXPECT_GT (loudest, -60.0f);
    expectBypassTakesTheOutputVolume();
}

TEST_F (ProcessorThreads, StationRingsReadWhileAudioPlays)
{
    // What the well reads at its tap, every station's ring in turn and nothing else: the well
    // reaches a station ring only every few ticks, and reads the processor's input ring too,
    // whose first report would end its test. At the host rate and oversampled, where the rings
    // are written on different paths.
    for (const int osChoice : { 0, 2 })
    {
        SCOPED_TRACE (osChoice);
        host.set ("os_factor", (float) osChoice);
        p.timerCallback();
        ASSERT_EQ (p.engine.oversamplingFactor, osChoice == 0 ? 1 : 4);

        // Each ring in turn, each at least four times, as the well takes its tap.
        SpectrumAnalyser analysers[ox::numStations];
        std::vector<float> frame ((size_t) SpectrumAnalyser::longSize);
        const auto analyseNext = [&] (int i)
        {
            const int s = i % ox::numStations;
            p.engine.scopes[s].copyNewest (frame.data(), SpectrumAnalyser::longSize);
            analysers[s].process (frame.data(), SpectrumAnalyser::longSize, 0, rate, 1.0 / 30.0);
        };
        whileAudioRuns (0.5, analyseNext, 4 * ox::numStations);

        // The noise reaches the saturator's tap, on or bypassed: its spectrum rose from the floor.
        float loudest = -200.0f;
        for (const float level : analysers[ox::sat].levelDb)
            loudest = std::max (loudest, level);
        EXPECT_GT (loudest, -60.0f);
    }
}
