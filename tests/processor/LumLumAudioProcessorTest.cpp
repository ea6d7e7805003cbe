#include "editor/LumLumAudioProcessorEditor.h"
#include "presets/FactoryPreset.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

using ox::test::ProcessorHost;
using ox::test::Signal;

namespace
{
void runBlocks (ProcessorHost& host, Signal signal, int numSamples, int blockSize = 512)
{
    std::mt19937 rng (7);
    juce::AudioBuffer<float> buffer (host.channels(), blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.setSize (host.channels(), std::min (blockSize, numSamples - done), false, false, true);
        ox::test::fill (buffer, signal, host.processor.getSampleRate(), done, rng);
        host.process (buffer);
    }
}

/** One block whose every sample is `value`. */
void runConstant (ProcessorHost& host, float value, int numSamples)
{
    juce::AudioBuffer<float> buffer (host.channels(), numSamples);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    host.process (buffer);
}
} // namespace

TEST (LumLumAudioProcessor, AnswersTheHostsQuestions)
{
    ProcessorHost host;
    auto& p = host.processor;

    EXPECT_EQ (p.getName(), "Lum Lum Vuravazovi");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int index : { -1, 0, 1, 99 })
        EXPECT_EQ (p.getProgramName (index), "Default") << index;

    p.setCurrentProgram (3);
    p.changeProgramName (0, "Other");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");

    ASSERT_NE (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
    EXPECT_EQ (p.getParameters().size(), ox::numParameters);

    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.apvts.state.getType().toString(), "LumLum");
}

TEST (LumLumAudioProcessor, ReadOutsBeforeTheFirstBlock)
{
    ProcessorHost host;
    auto& p = host.processor;

    EXPECT_EQ (p.inputLevelDb.load(), -100.0f);
    EXPECT_EQ (p.outputLevelDb.load(), -100.0f);
    EXPECT_TRUE (p.autoGainSettled.load());
    EXPECT_EQ (p.inputCrestDb.load(), 0.0f);
    EXPECT_EQ (p.outputCrestDb.load(), 0.0f);
    EXPECT_EQ (p.autoGainDb.load(), 0.0f);
    EXPECT_EQ (p.outputMaxOvershootDb.load(), 0.0f);
    EXPECT_EQ (p.outputMaxOverRun.load(), 0);
    EXPECT_EQ (p.sourcePeak.load(), 0.0f);
    EXPECT_EQ (p.inputScopeWrite.load(), 0);
    EXPECT_EQ (p.outputScopeWrite.load(), 0);
    EXPECT_EQ (p.oversamplingFactorInUse.load(), 4); // what the default "Normal" class and 4x choice give
    for (int i = 0; i < ox::numStations; ++i)
    {
        EXPECT_EQ (p.stageOrder[i].load(), i);
        EXPECT_EQ (p.stationGainReductionDb[i].load(), 0.0f);
        EXPECT_EQ (p.stationCrestBackDb[i].load(), 0.0f);
    }
    for (int k = 0; k < LumLumAudioProcessor::scopeSize; k += 997)
        EXPECT_EQ (p.inputScope[k] + p.outputScope[k], 0.0f);
}

TEST (LumLumAudioProcessor, SourcePeakHoldsThroughSilenceAndDecaysSlowly)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;

    runConstant (host, 1.0e-4f, 64); // exactly at the threshold: not a source
    EXPECT_EQ (p.sourcePeak.load(), 0.0f);

    runConstant (host, 1.0f, 64);
    EXPECT_EQ (p.sourcePeak.load(), 1.0f);

    runConstant (host, 0.5f, 64);
    EXPECT_FLOAT_EQ (p.sourcePeak.load(), 0.9995f);

    runBlocks (host, Signal::silence, 4096);
    EXPECT_FLOAT_EQ (p.sourcePeak.load(), 0.9995f);
}

TEST (LumLumAudioProcessor, InputCrestOfASineAndOfSilence)
{
    ProcessorHost host;
    host.prepare (48000.0, 512);
    auto& p = host.processor;

    runBlocks (host, Signal::silence, 4096);
    EXPECT_NEAR (p.inputCrestDb.load(), 0.0f, 1.0e-6f);

    runBlocks (host, Signal::sine1k, 3 * 48000); // the 300 ms mean square has long settled
    EXPECT_NEAR (p.inputCrestDb.load(), 3.0103f, 0.05f);
    EXPECT_NEAR (p.inputLevelDb.load(), 0.0f, 0.05f); // the sine peaks at full scale
}

TEST (LumLumAudioProcessor, CrestReadOutsKeepUpWithSmallBlocks)
{
    // Worked out again whenever 5 ms of audio (240 samples at 48 kHz) have passed since the
    // last time: on every block that long, and on every few shorter ones. Noise moves both
    // meters on every block.
    struct Case
    {
        int block, refreshedWithin;
    };
    for (const auto& c : { Case { 17, 15 }, Case { 64, 4 }, Case { 512, 1 } })
    {
        ProcessorHost host;
        host.prepare (48000.0, c.block);
        auto& p = host.processor;

        std::mt19937 rng (3);
        juce::AudioBuffer<float> buffer (host.channels(), c.block);
        std::vector<float> readings[2];
        for (int done = 0; done < 24000; done += c.block)
        {
            ox::test::fill (buffer, Signal::noise, 48000.0, done, rng);
            host.process (buffer);
            readings[0].push_back (p.inputCrestDb.load());
            readings[1].push_back (p.outputCrestDb.load());
        }

        for (const auto& r : readings)
        {
            EXPECT_GT (r.back(), 3.0f) << c.block; // noise has more crest than a sine
            EXPECT_LE (ox::test::longestRun (r), c.refreshedWithin) << c.block;
        }
    }
}

TEST (LumLumAudioProcessor, ScopeRingsWrapAfterTheirLength)
{
    ProcessorHost host;
    host.prepare (48000.0, 1000);
    auto& p = host.processor;

    runBlocks (host, Signal::sine1k, 700, 700);
    EXPECT_EQ (p.inputScopeWrite.load(), 700);
    EXPECT_EQ (p.outputScopeWrite.load(), 700);

    runBlocks (host, Signal::sine1k, LumLumAudioProcessor::scopeSize, 1000);
    EXPECT_EQ (p.inputScopeWrite.load(), 700);
    EXPECT_EQ (p.outputScopeWrite.load(), 700);

    // The ring holds the channel mean: a sine in both channels is the sine itself.
    const int last = (p.inputScopeWrite.load() - 1) & LumLumAudioProcessor::scopeMask;
    const double n = LumLumAudioProcessor::scopeSize - 1.0; // the last sample of the second run
    EXPECT_NEAR (p.inputScope[last], std::sin (2.0 * M_PI * 1000.0 * n / 48000.0), 1.0e-4);
}

TEST (LumLumAudioProcessor, OutputAboveFullScaleRaisesOvershootAndRun)
{
    ProcessorHost host;
    host.set ("bypass", 1.0f); // the latency-matched dry signal ...
    host.set ("out_gain", 12.0f); // ... at +12 dB: 1.0 in gives about 4.0 out
    host.prepare (48000.0, 512);
    auto& p = host.processor;

    runConstant (host, 1.0f, 512);
    runConstant (host, 1.0f, 512);

    EXPECT_GE (p.outputMaxOvershootDb.load(), 6.02f);
    EXPECT_GE (p.outputMaxOverRun.load(), 1);
}

TEST (LumLumAudioProcessor, MasterBypassWinsOverDelta)
{
    ProcessorHost host;
    host.set ("global_mix", 40.0f);
    host.prepare (48000.0, 256);
    auto& engine = host.processor.engine;

    host.set ("delta", 1.0f);
    runBlocks (host, Signal::noise, 256);
    EXPECT_TRUE (engine.delta);
    EXPECT_FLOAT_EQ (engine.mix, 0.4f);

    host.set ("bypass", 1.0f);
    runBlocks (host, Signal::noise, 256);
    EXPECT_FALSE (engine.delta);
    EXPECT_EQ (engine.mix, 0.0f);
}

TEST (LumLumAudioProcessor, AGlobalSettingReachesTheEngineAtTheNextBlock)
{
    // The audio thread reads the parameters only after one of them moved: a global moved
    // between blocks must still arrive with the next one, and again after a new prepare.
    ProcessorHost host;
    host.prepare (48000.0, 64);
    auto& engine = host.processor.engine;
    runBlocks (host, Signal::noise, 512, 64);

    using Field = float (*) (const ox::DspEngine&);
    struct Case
    {
        const char* id;
        float plain;
        Field field;
        float expected;
    };
    const Case cases[] = {
        { "out_gain", -7.5f, [] (const ox::DspEngine& e)
          { return e.outputGainDb; },
          -7.5f },
        { "in_gain", 4.0f, [] (const ox::DspEngine& e)
          { return e.inputGainDb; },
          4.0f },
        { "global_mix", 30.0f, [] (const ox::DspEngine& e)
          { return e.mix; },
          0.3f },
        { "autogain_mode", 2.0f, [] (const ox::DspEngine& e)
          { return (float) e.autoGain.mode; },
          2.0f },
        { "autogain_mode", 0.0f, [] (const ox::DspEngine& e)
          { return (float) e.autoGain.mode; },
          0.0f },
    };

    for (const auto& c : cases)
    {
        host.set (c.id, c.plain);
        runBlocks (host, Signal::noise, 64, 64);
        EXPECT_FLOAT_EQ (c.field (engine), c.expected) << c.id;

        // Nothing moved since: still there after more blocks and after a new prepare.
        runBlocks (host, Signal::noise, 256, 64);
        host.prepare (48000.0, 64);
        runBlocks (host, Signal::noise, 64, 64);
        EXPECT_FLOAT_EQ (c.field (engine), c.expected) << c.id << " after prepare";
    }
}

TEST (LumLumAudioProcessor, ARackLayoutGoesToTheEngineOnlyWhenOrderOrBypassChanged)
{
    ProcessorHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor;
    runBlocks (host, Signal::noise, 1024);
    ASSERT_EQ (p.engine.getFadePosition(), -1);

    struct Case
    {
        const char* id;
        float value;
        bool startsFade;
        int order[ox::numStations];
    };
    const Case cases[] = {
        { "sat_pos", 0.65f, false, { 0, 1, 2, 3, 4, 5 } }, // moves, keeps its place
        { "sat_pos", 0.05f, true, { 0, 3, 1, 2, 4, 5 } }, // ahead of slow and up
        { "fast_pos", 0.05f, false, { 0, 3, 1, 2, 4, 5 } }, // equal positions keep type order
        { "fast_pos", 0.1f, true, { 3, 0, 1, 2, 4, 5 } },
        { "clip_bypass", 0.0f, true, { 3, 0, 1, 2, 4, 5 } }, // a bypass flip alone fades too
    };

    for (const auto& c : cases)
    {
        host.set (c.id, c.value);
        runBlocks (host, Signal::noise, 64, 64);
        EXPECT_EQ (p.engine.getFadePosition() >= 0, c.startsFade) << c.id << " " << c.value;
        for (int k = 0; k < ox::numStations; ++k)
            EXPECT_EQ (p.stageOrder[k].load(), c.order[k]) << c.id << " position " << k;

        runBlocks (host, Signal::noise, 48000 / 10); // let any fade finish
        ASSERT_EQ (p.engine.getFadePosition(), -1);
    }
}

TEST (LumLumAudioProcessor, AStationSettingReachesBothBanksAtTheNextBlock)
{
    // The audio thread rebuilds a station's settings only after one of its parameters moved:
    // each change must still arrive, and the model and look-ahead changes (which fade) must
    // end in both banks.
    ProcessorHost host;
    host.set ("os_factor", 0.0f); // 1x keeps the run short
    host.prepare (48000.0, 64);
    host.processor.timerCallback();
    auto& engine = host.processor.engine;
    runBlocks (host, Signal::noise, 512, 64);

    using Field = float (*) (const ox::StationSettings&);
    struct Case
    {
        const char* id;
        int station;
        float plain;
        Field field;
    };
    const Case cases[] = {
        { "fast_thresh", ox::fast, -33.0f, [] (const ox::StationSettings& s)
          { return s.thresholdDb; } },
        { "slow_ratio", ox::slow, 7.0f, [] (const ox::StationSettings& s)
          { return s.ratio; } },
        { "up_model", ox::up, 2.0f, [] (const ox::StationSettings& s)
          { return (float) s.model; } },
        { "sat_drive", ox::sat, 7.0f, [] (const ox::StationSettings& s)
          { return s.driveDb; } },
        { "lim_look", ox::lim, 3.0f, [] (const ox::StationSettings& s)
          { return s.lookaheadMs; } },
        { "clip_ceiling", ox::clip, -3.0f, [] (const ox::StationSettings& s)
          { return s.ceilingDb; } },
        { "lim_eq2_g", ox::lim, 4.0f, [] (const ox::StationSettings& s)
          { return s.emphasis.bands[2].gain; } },
        { "sat_mus_note", ox::sat, 60.0f, [] (const ox::StationSettings& s)
          { return (float) s.emphasis.musicalNote; } },
        { "fast_mix", ox::fast, 50.0f, [] (const ox::StationSettings& s)
          { return 100.0f * s.mix; } },
    };

    for (const auto& c : cases)
    {
        host.set (c.id, c.plain);
        ASSERT_FLOAT_EQ (host.get (c.id), c.plain) << c.id;

        runBlocks (host, Signal::noise, 64, 64);
        const auto& heading = engine.getFadePosition() >= 0 ? engine.standbyStation (c.station) : engine.playingStation (c.station);
        EXPECT_FLOAT_EQ (c.field (heading.settings), c.plain) << c.id;

        runBlocks (host, Signal::noise, 48000 / 10, 64); // any fade ends
        ASSERT_EQ (engine.getFadePosition(), -1) << c.id;
        for (const auto* station : { &engine.playingStation (c.station), &engine.standbyStation (c.station) })
            EXPECT_FLOAT_EQ (c.field (station->settings), c.plain) << c.id;
    }

    // The push amount is no station parameter, yet it moves the stations it drives: full push
    // takes 12 dB off the compressor's threshold and adds 9 dB of drive to the saturation.
    host.set ("fast_bypass", 0.0f); // push leaves a bypassed station alone
    runBlocks (host, Signal::noise, 48000 / 10, 64); // the station fades in: the outgoing bank keeps what it had until then
    ASSERT_EQ (engine.getFadePosition(), -1);
    host.set ("push", 1.0f);
    runBlocks (host, Signal::noise, 64, 64);
    for (bool playing : { true, false })
    {
        const auto station = [&] (int type) -> const ox::StationProcessor&
        { return playing ? engine.playingStation (type) : engine.standbyStation (type); };
        EXPECT_FLOAT_EQ (station (ox::fast).settings.thresholdDb, -45.0f);
        EXPECT_FLOAT_EQ (station (ox::sat).settings.driveDb, 16.0f);
    }
}

TEST (LumLumAudioProcessor, AutoGainSettledFollowsTheMode)
{
    ProcessorHost host;
    host.prepare (48000.0, 256);
    auto& p = host.processor;

    host.set ("autogain_mode", 0.0f);
    runBlocks (host, Signal::noise, 256);
    EXPECT_TRUE (p.autoGainSettled.load());
    EXPECT_EQ (p.autoGainDb.load(), 0.0f);

    host.set ("autogain_mode", 2.0f);
    runBlocks (host, Signal::noise, 256);
    EXPECT_FALSE (p.autoGainSettled.load());

    host.set ("autogain_mode", 1.0f); // a fresh start: not corrected yet
    runBlocks (host, Signal::noise, 256);
    EXPECT_FALSE (p.autoGainSettled.load());
}

// The processor's own search of the input spares the engine a second one. A level beyond the
// engine's input limit of 1e6 is damage, played and measured as silence like a NaN; the limit
// itself still passes. In blocks shorter and longer than the latency.
TEST (LumLumAudioProcessor, InputBeyondTheEngineLimitIsSilence)
{
    for (int block : { 17, 512 })
    {
        ProcessorHost host;
        host.prepare (48000.0, block);
        auto& engine = host.processor.engine;
        const int latency = engine.latencySamples;
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> buffer (2, block);
        int done = 0;
        for (; done <= latency; done += block)
        {
            buffer.clear();
            if (done == 0)
            {
                buffer.setSample (0, 0, 1.0e6f);
                buffer.setSample (1, 0, -5.0e7f);
            }
            host.process (buffer);
            if (done + block <= latency)
                EXPECT_EQ (engine.autoGain.inputPeak[0], 0.0) << block << " before the latency";
        }

        // The input detector reads the dry path at the latency.
        EXPECT_EQ (engine.autoGain.inputPeak[0], 1.0e6) << block;
        EXPECT_EQ (engine.autoGain.inputPeak[1], 0.0) << block;
        EXPECT_EQ (host.processor.sourcePeak.load(), 1.0e6f) << block;
    }
}

// One damaged sample in a long run: the audio, the meters, "SOURCE dBFS" and the automatic gain
// go on as they would have had the sample been silent, from the block after it on.
TEST (LumLumAudioProcessor, ADamagedSampleRulesNoReadOutNorTheAutomaticGain)
{
    const double fs = 48000.0;
    const int block = 512, blocks = 140, damagedBlock = 47; // 0.5 s in, 1 s after
    const auto pink = ox::test::pinkNoise (block * blocks, 9, -18.0);

    struct Figures
    {
        float source, input, output, crest, gain, leaving;
    };
    const auto play = [&] (float damage)
    {
        ProcessorHost host;
        for (int i = 0; i < ox::numStations; ++i)
            host.set (juce::String (ox::stationSpecs[i].idPrefix) + "_bypass", 0.0f);
        host.set ("autogain_mode", 2.0f); // "PEAK"
        host.prepare (fs, block);
        auto& p = host.processor;
        EXPECT_EQ (p.engine.oversamplingFactor, 4);

        std::vector<Figures> figures;
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, pink.data() + b * block, block);
            if (b == damagedBlock)
                buffer.setSample (0, 100, damage);
            host.process (buffer);
            figures.push_back ({ juce::Decibels::gainToDecibels (p.sourcePeak.load()), p.inputLevelDb.load(), p.outputLevelDb.load(), p.inputCrestDb.load(), p.autoGainDb.load(), juce::Decibels::gainToDecibels (buffer.getMagnitude (0, block)) });
        }
        return figures;
    };

    const auto clean = play (0.0f);
    const auto damaged = play (1.0e30f);
    for (int b = damagedBlock + 1; b < blocks; ++b)
    {
        SCOPED_TRACE ("block " + juce::String (b));
        EXPECT_NEAR (damaged[(size_t) b].source, clean[(size_t) b].source, 0.1f) << "SOURCE dBFS";
        EXPECT_NEAR (damaged[(size_t) b].input, clean[(size_t) b].input, 0.1f) << "INPUT";
        EXPECT_NEAR (damaged[(size_t) b].output, clean[(size_t) b].output, 0.1f) << "OUTPUT";
        EXPECT_NEAR (damaged[(size_t) b].crest, clean[(size_t) b].crest, 0.1f) << "input crest";
        EXPECT_NEAR (damaged[(size_t) b].gain, clean[(size_t) b].gain, 0.1f) << "automatic gain";
        EXPECT_NEAR (damaged[(size_t) b].leaving, clean[(size_t) b].leaving, 0.1f) << "the output's peak";
        if (HasFailure())
            break;
    }
}

TEST (LumLumAudioProcessor, NonFiniteInputIsPlayedAsSilence)
{
    ProcessorHost host;
    host.prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    std::mt19937 rng (3);
    ox::test::fill (buffer, Signal::noise, 48000.0, 0, rng);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    host.process (buffer);
    EXPECT_EQ (ox::test::firstBadSample (buffer), "");

    // The rack's recursive state was not poisoned: later blocks stay finite and audible.
    for (int b = 0; b < 40; ++b)
    {
        ox::test::fill (buffer, Signal::noise, 48000.0, 256 * (b + 1), rng);
        host.process (buffer);
        ASSERT_EQ (ox::test::firstBadSample (buffer), "") << "block " << b;
    }
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.01f);

    // The processor's own meters saw silence where the bad samples were.
    auto& p = host.processor;
    for (float readOut : { p.inputCrestDb.load(), p.outputCrestDb.load(), p.sourcePeak.load(), p.inputLevelDb.load() })
        EXPECT_TRUE (std::isfinite (readOut));
    for (float x : p.inputScope)
        ASSERT_TRUE (std::isfinite (x));
}

TEST (LumLumAudioProcessor, CreatesItsOwnEditor)
{
    ProcessorHost host;
    std::unique_ptr<juce::AudioProcessorEditor> editor (host.processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_NE (dynamic_cast<LumLumAudioProcessorEditor*> (editor.get()), nullptr);
    EXPECT_EQ (&editor->processor, &host.processor);
}

TEST (LumLumAudioProcessor, PushDrivesTheActiveStationsThatTheEngineRuns)
{
    ProcessorHost host;
    host.set ("fast_bypass", 0.0f);
    host.set ("fast_thresh", -55.0f);
    host.set ("up_bypass", 0.0f);
    host.set ("up_upmax", 20.0f);
    host.set ("sat_drive", 30.0f);
    host.set ("slow_thresh", -30.0f); // the slow compressor stays bypassed
    host.set ("push", 1.0f);
    host.prepare (48000.0, 256);
    runBlocks (host, Signal::noise, 256);

    const auto bank = [&] (int type) -> const ox::StationProcessor&
    { return host.processor.engine.playingStation (type); };
    EXPECT_FLOAT_EQ (bank (ox::fast).settings.thresholdDb, -60.0f); // floored, not -67
    EXPECT_FLOAT_EQ (bank (ox::up).settings.upMaxDb, 24.0f);
    EXPECT_FLOAT_EQ (bank (ox::sat).settings.driveDb, 36.0f);
    EXPECT_FLOAT_EQ (bank (ox::slow).settings.thresholdDb, -30.0f);
    EXPECT_FLOAT_EQ (bank (ox::lim).settings.thresholdDb, host.get ("lim_thresh"));
    EXPECT_FLOAT_EQ (bank (ox::lim).settings.driveDb, host.get ("lim_drive"));

    host.set ("push", 0.0f);
    runBlocks (host, Signal::noise, 256);
    EXPECT_FLOAT_EQ (bank (ox::fast).settings.thresholdDb, -55.0f);
    EXPECT_FLOAT_EQ (bank (ox::sat).settings.driveDb, 30.0f);
}

TEST (LumLumAudioProcessor, OutputLevelCountsTrimAndVolume)
{
    ProcessorHost host;
    for (int i = 0; i < ox::numStations; ++i)
        host.set (juce::String (ox::stationSpecs[i].idPrefix) + "_bypass", 1.0f);
    host.set ("autogain_mode", 0.0f);
    host.set ("in_gain", -3.0f);
    host.set ("out_gain", 6.0f);
    host.prepare (48000.0, 512);

    runBlocks (host, Signal::sine1k, 48000);
    auto& p = host.processor;
    EXPECT_EQ (p.engine.inputGainDb, -3.0f);
    EXPECT_EQ (p.engine.outputGainDb, 6.0f);
    EXPECT_NEAR (p.inputLevelDb.load(), 0.0f, 0.05f); // the detector sees the untrimmed input
    EXPECT_NEAR (p.outputLevelDb.load(), 3.0f, 0.1f);
}

// "OUTPUT" shows the level that leaves: after the global mix or delta, the automatic gain and the
// volume, in the louder channel, held like the input's level. A sine keeps its peak steady, so
// the held level is the largest sample that left in the last half second.
TEST (LumLumAudioProcessor, OutputLevelIsWhatLeaves)
{
    struct Case
    {
        const char* name;
        float mix;
        bool bypass, delta;
        float trim, volume;
    };
    const Case cases[] = {
        { "global mix 50 %", 50.0f, false, false, 12.0f, 0.0f },
        { "master bypass", 100.0f, true, false, 12.0f, 0.0f },
        { "delta", 100.0f, false, true, 6.0f, 0.0f },
        { "master bypass with volume", 100.0f, true, false, 11.0f, -5.6f },
        { "processed", 100.0f, false, false, 12.0f, -3.0f },
    };

    const double fs = 48000.0;
    const int block = 512, blocks = 94; // about a second
    const auto left = ox::test::sine (block * blocks, 997.0, fs, 0.25);
    const auto right = ox::test::sine (block * blocks, 997.0, fs, 0.5);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProcessorHost host;
        host.set ("autogain_mode", 0.0f);
        host.set ("global_mix", c.mix);
        host.set ("bypass", c.bypass ? 1.0f : 0.0f);
        host.set ("delta", c.delta ? 1.0f : 0.0f);
        host.set ("in_gain", c.trim);
        host.set ("out_gain", c.volume);
        host.prepare (fs, block);

        juce::AudioBuffer<float> buffer (2, block);
        float lastHalfSecond = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.copyFrom (0, 0, left.data() + b * block, block);
            buffer.copyFrom (1, 0, right.data() + b * block, block);
            host.process (buffer);
            if (b >= blocks - 46)
                lastHalfSecond = std::max (lastHalfSecond, buffer.getMagnitude (0, block));
        }
        const float leaving = juce::Decibels::gainToDecibels (lastHalfSecond);
        EXPECT_NEAR (host.processor.outputLevelDb.load(), leaving, 0.05f);
    }
}

// A host prepares the processor again (a new device, a new rate): nothing that played before is
// left on show. The input's level starts again in the engine; the output's must too, rather
// than hold the old peak for half a second and fall from it.
TEST (LumLumAudioProcessor, APrepareClearsTheHeldLevels)
{
    const double fs = 48000.0;
    const int block = 512;
    const auto tone = ox::test::sine (block * 20, 997.0, fs, 0.5);
    ProcessorHost host;
    host.set ("autogain_mode", 0.0f);
    host.prepare (fs, block);
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; b < 20; ++b)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, tone.data() + b * block, block);
        host.process (buffer);
    }
    ASSERT_GT (host.processor.outputLevelDb.load(), -10.0f);

    host.prepare (44100.0, block);
    EXPECT_LT (host.processor.outputLevelDb.load(), -100.0f) << "at once";
    buffer.clear();
    host.process (buffer);
    EXPECT_LT (host.processor.inputLevelDb.load(), -100.0f);
    EXPECT_LT (host.processor.outputLevelDb.load(), -100.0f) << "after a block of silence";
}

// The crest read-outs after a prepare speak of what plays from then on: a -20 dBFS sine, let
// through by the master bypass, reads a sine's 3.01 dB in and out once the 0.3 s mean square has
// settled, though a sine four times louder played before the prepare.
TEST (LumLumAudioProcessor, APrepareStartsTheCrestReadOutsAgain)
{
    const int block = 512;
    ProcessorHost host;
    host.set ("autogain_mode", 0.0f);
    host.set ("bypass", 1.0f);
    const auto play = [&] (double fs, double amplitude, double seconds)
    {
        const int blocks = (int) (seconds * fs / block);
        const auto tone = ox::test::sine (block * blocks, 997.0, fs, amplitude);
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data() + b * block, block);
            host.process (buffer);
        }
    };

    host.prepare (48000.0, block);
    play (48000.0, 0.4, 1.0);
    host.prepare (44100.0, block);
    EXPECT_NEAR (host.processor.inputCrestDb.load(), 0.0f, 1.0e-6f) << "at once: nothing heard yet";
    EXPECT_NEAR (host.processor.outputCrestDb.load(), 0.0f, 1.0e-6f);
    play (44100.0, 0.1, 1.5);
    const double sineCrestDb = 20.0 * std::log10 (std::sqrt (2.0));
    EXPECT_NEAR (host.processor.inputCrestDb.load(), sineCrestDb, 0.3);
    EXPECT_NEAR (host.processor.outputCrestDb.load(), sineCrestDb, 0.3);
}

// "OVERSHOOT" and "MAX RUN" guard the output: an over in either channel counts. The master
// bypass lets a sine 6 dB over full scale leave as it came in, one channel only.
TEST (LumLumAudioProcessor, OvershootAndRunWatchBothChannels)
{
    const double fs = 48000.0;
    const int block = 512, blocks = 47;
    const auto over = ox::test::sine (block * blocks, 997.0, fs, 2.0);

    // From the sine itself: its largest sample and its longest run of samples above 1.0.
    double largest = 0.0;
    int longest = 0, run = 0;
    for (float x : over)
    {
        largest = std::max (largest, (double) std::abs (x));
        run = std::abs (x) > 1.0f ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    ASSERT_EQ (longest, 17);

    for (int channel : { 0, 1 })
    {
        ProcessorHost host;
        host.set ("bypass", 1.0f);
        host.set ("autogain_mode", 0.0f);
        host.prepare (fs, block);

        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            buffer.copyFrom (channel, 0, over.data() + b * block, block);
            host.process (buffer);
        }
        EXPECT_NEAR (host.processor.outputMaxOvershootDb.load(), 20.0 * std::log10 (largest), 0.01) << "channel " << channel;
        EXPECT_EQ (host.processor.outputMaxOverRun.load(), longest) << "channel " << channel;
    }
}

TEST (LumLumAudioProcessor, AStationSwitchedOnInFrontOfTheLimiterNeverPlaysBehindIt)
{
    // A full-scale 997 Hz sine driven well into the limiter, the last working station, at 1x
    // with no automatic gain: one change moves a station in front of the limiter and switches
    // it on, as loading a preset does. No sample may leave over the ceiling, also not in the
    // 20 ms in which the new rack fades in.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> before;
        std::function<void (ProcessorHost&)> change;
        float ceilingDb;
    };
    const Case cases[] = {
        // The clipper waits, bypassed, at the end of the rack.
        { "clipper moved in front and switched on", { { "in_gain", 15.0f }, { "lim_ceiling", -20.5f }, { "lim_pos", 0.9f }, { "clip_drive", 21.0f } }, [] (ProcessorHost& h)
          {
              h.set ("clip_pos", 0.89f);
              h.set ("clip_bypass", 0.0f);
          },
          -20.5f },
        // The preset's ceiling is in force beforehand: samples limited against a higher one and
        // already on their way through the latency pad would leave over the new one.
        { "\"Clip Then Limit\" loaded", { { "in_gain", 12.0f }, { "lim_ceiling", -14.0f } }, [] (ProcessorHost& h)
          {
              const auto& presets = ox::factoryPresets();
              const auto it = std::find_if (presets.begin(), presets.end(), [] (const auto& p)
                                            { return juce::String (p.name) == "Clip Then Limit"; });
              ASSERT_NE (it, presets.end());
              h.processor.presetManager.applyFactoryPreset ((int) (it - presets.begin()));
              h.set ("autogain_mode", 0.0f);
          },
          -14.0f },
    };

    constexpr double fs = 44100.0;
    constexpr int block = 512;
    for (const auto& c : cases)
    {
        ProcessorHost host;
        host.set ("os_factor", 0.0f);
        host.set ("autogain_mode", 0.0f);
        for (const auto& [id, value] : c.before)
            host.set (id, value);
        host.prepare (fs, block);
        host.processor.timerCallback();
        ASSERT_EQ (host.processor.engine.oversamplingFactor, 1);

        juce::AudioBuffer<float> buffer (2, block);
        long n = 0;
        const auto play = [&]
        {
            for (int k = 0; k < block; ++k, ++n)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, k, (float) std::sin (2.0 * M_PI * 997.0 * (double) n / fs));
            host.process (buffer);
        };
        for (int b = 0; b < 40; ++b)
            play();

        c.change (host);
        play();
        EXPECT_GE (host.processor.engine.getFadePosition(), 0) << c.name << ": the new rack fades in";
        int place[ox::numStations] {};
        for (int k = 0; k < ox::numStations; ++k)
            place[host.processor.stageOrder[k].load()] = k;
        EXPECT_LT (place[ox::clip], place[ox::lim]) << c.name << ": the clipper now plays first";
        float peak = buffer.getMagnitude (0, block);
        for (int b = 0; b < 20; ++b) // 230 ms: the fade, the look-ahead and more
        {
            play();
            peak = std::max (peak, buffer.getMagnitude (0, block));
        }
        EXPECT_LE (juce::Decibels::gainToDecibels (peak), c.ceilingDb + 0.001f) << c.name;
        EXPECT_EQ (host.processor.engine.getFadePosition(), -1) << c.name;
    }
}
