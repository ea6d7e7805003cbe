// The checks a plug-in validator runs, made in-process through the plug-in entry point.
#include "presets/FactoryPreset.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using ox::test::ProcessorHost;
using ox::test::Signal;

namespace
{
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** Runs blocks of the given lengths, cycling, until `total` samples went through; every
    output sample must be finite and not denormal. Returns the largest output magnitude. */
float runChecked (ProcessorHost& host, Signal signal, std::initializer_list<int> lengths, int total, std::mt19937& rng)
{
    float largest = 0.0f;
    int64_t position = 0;
    juce::AudioBuffer<float> buffer;
    while (position < total)
        for (int length : lengths)
        {
            buffer.setSize (host.channels(), length, false, false, true);
            ox::test::fill (buffer, signal, host.processor.getSampleRate(), position, rng);
            host.process (buffer);
            const auto bad = ox::test::firstBadSample (buffer);
            EXPECT_EQ (bad, "") << "block of " << length << " at " << position;
            if (bad.isNotEmpty())
                return largest;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                largest = std::max (largest, buffer.getMagnitude (c, 0, length));
            position += length;
        }
    return largest;
}

/** The delay of the wet path: where a pulse of 0.5, under the limiter's ceiling, comes out.
    With `whole` false the pulse may come out at another level (a preset's stations and gains):
    only where it comes out counts. */
int measuredDelay (ProcessorHost& host, double level = 0.5, bool whole = true)
{
    const int blockSize = 512;
    juce::AudioBuffer<float> buffer (host.channels(), blockSize);
    for (int block = 0; block < 4; ++block) // the delay lines hold no earlier signal
    {
        buffer.clear();
        host.process (buffer);
    }

    const int halfWidth = (int) std::round (0.0005 * host.processor.getSampleRate());
    const auto pulse = ox::test::hannPulse (halfWidth, level);
    std::vector<float> out;
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        if (block == 0)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                std::copy (pulse.begin(), pulse.end(), buffer.getWritePointer (c));
        host.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }

    const int peak = ox::test::peakIndex (out);
    if (whole)
        EXPECT_NEAR (out[(size_t) peak], (float) level, 0.01f) << "the wet path passes the pulse whole";
    return peak - halfWidth;
}

/** Plays pink noise for `seconds` with the processor's timer ticking every 0.25 s of audio, as
    a host with the editor open runs it. */
void playWithTimer (ProcessorHost& host, double seconds, unsigned seed = 1)
{
    const int blockSize = 512;
    const int total = (int) (seconds * host.processor.getSampleRate());
    const int tickEvery = (int) (0.25 * host.processor.getSampleRate());
    const auto pink = ox::test::pinkNoise (total, seed, -20.0);
    juce::AudioBuffer<float> buffer (host.channels(), blockSize);
    for (int done = 0, sinceTick = 0; done < total; done += blockSize, sinceTick += blockSize)
    {
        const int n = std::min (blockSize, total - done);
        buffer.setSize (host.channels(), n, false, false, true);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, pink.data() + done, n);
        host.process (buffer);
        if (sinceTick >= tickEvery)
        {
            host.processor.timerCallback();
            sinceTick -= tickEvery;
        }
    }
}
} // namespace

TEST (ProcessorConformance, AcceptsMatchingMonoOrStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const Case cases[] = {
        { "mono/mono", layoutOf (Set::mono(), Set::mono()), true },
        { "stereo/stereo", layoutOf (Set::stereo(), Set::stereo()), true },
        { "mono/stereo", layoutOf (Set::mono(), Set::stereo()), false },
        { "stereo/mono", layoutOf (Set::stereo(), Set::mono()), false },
        { "5.1/5.1", layoutOf (Set::create5point1(), Set::create5point1()), false },
        { "quadraphonic", layoutOf (Set::quadraphonic(), Set::quadraphonic()), false },
        { "no input", layoutOf (Set::disabled(), Set::stereo()), false },
        { "disabled output", layoutOf (Set::stereo(), Set::disabled()), false },
        { "both disabled", layoutOf (Set::disabled(), Set::disabled()), false },
    };

    for (const auto& c : cases)
    {
        ProcessorHost host;
        EXPECT_EQ (host.processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
        EXPECT_EQ (host.processor.setBusesLayout (c.layout), c.accepted) << c.name;
        EXPECT_EQ (host.processor.getTotalNumOutputChannels(), c.accepted ? c.layout.getMainOutputChannels() : 2) << c.name;
    }
}

TEST (ProcessorConformance, EveryRateBlockSizeAndSignal)
{
    std::mt19937 rng (20240601);
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int announced : { 1, 64, 512, 4096 })
        {
            ProcessorHost host;
            host.prepare (rate, announced);
            const int larger = 2 * announced + 3;
            const int smaller = std::max (1, announced / 3);
            const int total = std::max (2048, 3 * announced);

            for (auto signal : { Signal::noise, Signal::silence, Signal::dc, Signal::square })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, announced " + juce::String (announced) + ", signal "
                              + juce::String ((int) signal));
                const float largest = runChecked (host, signal, { announced, larger, smaller, 0 }, total, rng);
                if (signal != Signal::silence)
                    EXPECT_GT (largest, 0.25f) << "the rack plays"; // its ceiling: LimiterCeilingHoldsAtTheOutput
            }
        }
}

TEST (ProcessorConformance, LimiterCeilingHoldsAtTheOutputWhenItIsLast)
{
    // The default rack ends in the limiter (the clipper after it is bypassed) with its emphasis
    // off: with no gain after it and no oversampling filter to ring past it, nothing leaves
    // above its ceiling, up to float rounding. A full-scale square goes straight to it.
    std::mt19937 rng (77);
    for (float ceilingDb : { -1.0f, -6.0f })
        for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            ProcessorHost host;
            host.set ("os_factor", 0.0f);
            host.set ("autogain_mode", 0.0f);
            host.set ("in_gain", 6.0f);
            host.set ("lim_ceiling", ceilingDb);
            host.prepare (rate, 256);
            const auto ceiling = (float) ox::test::dbToGain (ceilingDb);

            for (auto signal : { Signal::noise, Signal::square, Signal::dc, Signal::sine1k })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, ceiling " + juce::String (ceilingDb) + " dB, signal "
                              + juce::String ((int) signal));
                const float largest = runChecked (host, signal, { 256, 17, 100 }, 4096, rng);
                EXPECT_LE (largest, ceiling * (1.0f + 1.0e-6f));
                if (signal == Signal::square)
                    EXPECT_GE (largest, ceiling * 0.999f);
            }
        }
}

TEST (ProcessorConformance, SilenceInGivesSilenceOut)
{
    for (int channels : { 1, 2 })
    {
        ProcessorHost host (channels);
        host.prepare (48000.0, 512);
        std::mt19937 rng (1);
        EXPECT_LE (runChecked (host, Signal::silence, { 512 }, 48000, rng), 1.0e-7f) << channels;
    }
}

TEST (ProcessorConformance, MonoRunsTheRack)
{
    ProcessorHost host (1);
    ASSERT_EQ (host.channels(), 1);
    host.prepare (48000.0, 256);
    std::mt19937 rng (2);
    EXPECT_GT (runChecked (host, Signal::noise, { 256, 100, 512 }, 24000, rng), 0.1f);
    EXPECT_GT (host.processor.inputLevelDb.load(), -3.0f);
}

TEST (ProcessorConformance, AZeroLengthBlockChangesNothing)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    std::mt19937 rng (3);
    runChecked (host, Signal::noise, { 512 }, 2048, rng);

    auto& p = host.processor;
    const int inputWrite = p.inputScopeWrite.load();
    const float peak = p.sourcePeak.load();

    juce::AudioBuffer<float> empty (2, 0);
    host.process (empty);
    juce::AudioBuffer<float> noChannels (0, 64);
    host.process (noChannels);

    EXPECT_EQ (p.inputScopeWrite.load(), inputWrite);
    EXPECT_EQ (p.sourcePeak.load(), peak);
    EXPECT_TRUE (std::isfinite (p.inputLevelDb.load()));
}

TEST (ProcessorConformance, FuzzedParametersBetweenBlocks)
{
    ProcessorHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor;
    std::mt19937 rng (424242);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> lengths (1, 512);

    for (int round = 0; round < 48; ++round)
    {
        for (auto* parameter : p.getParameters())
        {
            const float pick = unit (rng);
            parameter->setValueNotifyingHost (pick < 0.15f ? 0.0f : (pick > 0.85f ? 1.0f : unit (rng)));
        }
        if (round % 4 == 3)
            p.timerCallback(); // takes over latency class and oversampling as the timer would

        SCOPED_TRACE ("round " + juce::String (round));
        const int length = lengths (rng);
        runChecked (host, round % 3 == 0 ? Signal::square : Signal::noise, { length, 256 }, 768, rng);

        for (float readOut : { p.inputLevelDb.load(), p.outputLevelDb.load(), p.inputCrestDb.load(), p.outputCrestDb.load(), p.autoGainDb.load(), p.outputMaxOvershootDb.load(), p.designEstimateDb.load() })
            ASSERT_TRUE (std::isfinite (readOut));
    }
}

TEST (ProcessorConformance, SwitchingBypassDeltaLatencyAndOversamplingWhileRunning)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;
    std::mt19937 rng (99);

    for (int latencyClass = 0; latencyClass < 3; ++latencyClass)
        for (int os = 0; os < 5; ++os)
        {
            SCOPED_TRACE ("class " + juce::String (latencyClass) + ", os choice " + juce::String (os));
            host.set ("latency_class", (float) latencyClass);
            host.set ("os_factor", (float) os);
            runChecked (host, Signal::noise, { 512 }, 1024, rng); // new choices wait for the timer
            p.timerCallback();

            for (const char* id : { "bypass", "delta" })
            {
                host.set (id, 1.0f);
                EXPECT_GT (runChecked (host, Signal::noise, { 512, 77 }, 1200, rng), 0.0f) << id;
                host.set (id, 0.0f);
                runChecked (host, Signal::noise, { 512 }, 1024, rng);
            }
        }
}

TEST (ProcessorConformance, RepeatedPrepareAndRelease)
{
    ProcessorHost host;
    std::mt19937 rng (5);
    const std::pair<double, int> setups[] = { { 48000.0, 512 }, { 44100.0, 64 }, { 192000.0, 4096 }, { 96000.0, 1 }, { 48000.0, 512 } };

    for (int repeat = 0; repeat < 2; ++repeat)
        for (const auto& [rate, block] : setups)
        {
            host.prepare (rate, block);
            host.prepare (rate, block); // twice in a row, as some hosts do
            runChecked (host, Signal::noise, { block }, 2048, rng);
            host.processor.releaseResources();
        }

    host.prepare (48000.0, 512);
    EXPECT_GT (runChecked (host, Signal::noise, { 512 }, 4096, rng), 0.1f);
}

TEST (ProcessorConformance, ReportedLatencyIsTheMeasuredDelay)
{
    // At 48 kHz, worked out by hand: the oversampling filters delay 0, 4 and 6 samples at 1x, 2x
    // and 4x (the "Normal" class caps 8x and 16x at 4x, "Live" everything at 1x); the look-ahead
    // adds its oversampled length rounded up to whole samples (4.97 ms: 477 samples at 2x, 954
    // at 4x, so 239 either way); the class minimum is 0, 144 or 480 samples.
    struct Case
    {
        float lookahead;
        int latencyClass;
        int latency[5]; // by "os_factor" choice
    };
    const Case cases[] = {
        { 1.5f, 0, { 72, 72, 72, 72, 72 } },
        { 1.5f, 1, { 144, 144, 144, 144, 144 } },
        { 1.5f, 2, { 480, 480, 480, 480, 480 } },
        { 4.97f, 0, { 239, 239, 239, 239, 239 } },
        { 4.97f, 1, { 239, 243, 245, 245, 245 } },
        { 4.97f, 2, { 480, 480, 480, 480, 480 } },
    };

    for (const auto& c : cases)
        for (int os = 0; os < 5; ++os)
        {
            SCOPED_TRACE ("look-ahead " + juce::String (c.lookahead) + " ms, class " + juce::String (c.latencyClass)
                          + ", os choice " + juce::String (os));
            // The wet path: only the limiter works (the saturation is bypassed) and no gain follows.
            ProcessorHost host;
            host.set ("sat_bypass", 1.0f);
            host.set ("autogain_mode", 0.0f);
            host.set ("latency_class", (float) ((c.latencyClass + 1) % 3)); // so that the class always changes
            host.prepare (48000.0, 512);
            host.processor.timerCallback();

            // The change reaches the engine through the timer, as it does while playing;
            // the look-ahead moves in the same tick, before any block has seen it.
            host.set ("latency_class", (float) c.latencyClass);
            host.set ("os_factor", (float) os);
            host.set ("lim_look", c.lookahead);
            host.processor.timerCallback();

            EXPECT_EQ (host.processor.getLatencySamples(), c.latency[os]);
            EXPECT_EQ (measuredDelay (host), c.latency[os]);
        }
}

TEST (ProcessorConformance, ReportedLatencyFollowsEveryChangeWhileTheAudioPlays)
{
    // The limiter moves the engine's latency from the audio thread: its look-ahead (0.1 to 5 ms)
    // and its model ("Wall" looks a quarter as far ahead). Whatever moved it, the host hears of
    // it by the next tick of the timer. At 48 kHz and 1x: the look-ahead in samples, or the
    // class minimum (0, 144 or 480) when that is longer; 4x adds 6 samples of filters.
    struct Case
    {
        int latencyClass, osChoice;
        const char* id;
        float value;
        int before, after;
    };
    const Case cases[] = {
        { 0, 0, "lim_look", 5.0f, 72, 240 },
        { 0, 0, "lim_look", 0.1f, 72, 5 },
        { 0, 0, "lim_model", 3.0f, 72, 18 },
        { 1, 0, "lim_look", 5.0f, 144, 240 },
        { 1, 2, "lim_look", 5.0f, 144, 246 },
        { 1, 0, "lim_model", 3.0f, 144, 144 },
        { 2, 0, "lim_look", 5.0f, 480, 480 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("class ") + juce::String (c.latencyClass) + ", os choice " + juce::String (c.osChoice) + ", "
                      + c.id + " " + juce::String (c.value));
        ProcessorHost host;
        host.set ("sat_bypass", 1.0f); // the limiter alone
        host.set ("autogain_mode", 0.0f);
        host.set ("latency_class", (float) c.latencyClass);
        host.set ("os_factor", (float) c.osChoice);
        host.prepare (48000.0, 512);
        playWithTimer (host, 0.5);
        ASSERT_EQ (host.processor.getLatencySamples(), c.before);

        host.set (c.id, c.value);
        playWithTimer (host, 1.0);
        EXPECT_EQ (host.processor.getLatencySamples(), c.after);
        EXPECT_EQ (measuredDelay (host), c.after);
    }
}

TEST (ProcessorConformance, ReportedLatencyFollowsAFactoryPresetLoadedWhileTheAudioPlays)
{
    // "LIVE" at 1x: the latency is the limiter's look-ahead alone, bypassed or not (a bypassed
    // limiter keeps its delay), a quarter of it for "Wall", and at least one sample.
    ProcessorHost host;
    host.set ("latency_class", 0.0f);
    host.set ("os_factor", 0.0f);
    host.prepare (48000.0, 512);
    playWithTimer (host, 0.25);

    const auto& presets = ox::factoryPresets();
    int wrong = 0, loudKick = -1;
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        host.processor.presetManager.applyFactoryPreset (i);
        playWithTimer (host, 0.3, (unsigned) i);
        const double quarter = host.get ("lim_model") == 3.0f ? 0.25 : 1.0;
        const int expected = std::max (1, (int) std::round (host.get ("lim_look") * quarter * 48.0));
        if (host.processor.getLatencySamples() != expected)
            ++wrong;
        EXPECT_EQ (host.processor.getLatencySamples(), expected) << presets[(size_t) i].name;
        if (juce::String (presets[(size_t) i].name) == "Loud Kick")
            loudKick = i;
    }
    EXPECT_EQ (wrong, 0);

    // One of them measured: a quiet pulse, under every threshold and ceiling of the preset.
    ASSERT_GE (loudKick, 0);
    host.processor.presetManager.applyFactoryPreset (loudKick);
    playWithTimer (host, 0.3);
    EXPECT_EQ (host.processor.getLatencySamples(), 12);
    EXPECT_EQ (measuredDelay (host, 0.01, false), 12);
}
