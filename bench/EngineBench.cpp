// Real-time factors of the engine and, in the same run, of a peer chain of juce::dsp
// processors doing comparable work, so our figures read as ratios.
// "xRealTime" = seconds of 48 kHz stereo audio processed per CPU second, on one thread.
#include "engine/DspEngine.h"
#include "engine/HalfBandOversampler.h"
#include "engine/StationProcessor.h"
#include "tests/support/DefaultSettings.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
using Rack = std::array<ox::StationSettings, ox::numStations>;

constexpr double benchRate = 48000.0;

enum Setup
{
    defaults, // the parameters' defaults: saturation and limiter on
    allStations, // all six on with their default models
    allWithEmphasis, // and every station's emphasis: two bands plus the musical stage, around the rack
    allWithOwnEmphasis // the same emphasis, each on its own station
};

Rack makeRack (Setup setup)
{
    auto rack = ox::test::defaultRack();
    if (setup == defaults)
        return rack;

    for (auto& s : rack)
    {
        s.bypass = false;
        if (setup == allWithEmphasis || setup == allWithOwnEmphasis)
        {
            s.emphasisOn = true;
            s.emphasisScope = setup == allWithOwnEmphasis ? 0 : 1;
            s.emphasis.bands[1].type = 2; // a low shelf beside the default bell
            s.emphasis.bands[1].gain = 3.0f;
            s.emphasis.musicalOn = true;
        }
    }
    return rack;
}

// Half a second of pink-ish noise at about -12 dBFS, so the dynamics stations work.
juce::AudioBuffer<float> makeInput (int numSamples)
{
    juce::AudioBuffer<float> input (2, numSamples);
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int c = 0; c < 2; ++c)
    {
        float lp = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            lp = 0.97f * lp + 0.03f * dist (rng);
            input.setSample (c, i, 0.25f * dist (rng) + 2.0f * lp);
        }
    }
    return input;
}

void setRealTimeCounter (benchmark::State& state, int samplesPerIteration)
{
    state.counters["xRealTime"] = benchmark::Counter ((double) samplesPerIteration / benchRate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

// Feeds the same half second of input through `processBlock` in blocks of `block` samples on
// every iteration, and reports the real-time factor.
template <typename ProcessBlock>
void runInBlocks (benchmark::State& state, int block, ProcessBlock&& processBlock)
{
    const int total = 24000;
    const auto input = makeInput (total);
    juce::AudioBuffer<float> buffer (2, block);

    for (auto _ : state)
    {
        for (int start = 0; start + block <= total; start += block)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, start, block);
            processBlock (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setRealTimeCounter (state, (total / block) * block);
}

// A prepared engine holding the rack, "Mastering", settled: no fade, the mix and delta as given.
std::unique_ptr<ox::DspEngine> makeEngine (int factor, int block, const Rack& rack, float mix = 1.0f, bool delta = false)
{
    auto engine = std::make_unique<ox::DspEngine>();
    engine->setLatencyClass (2);
    engine->prepare (benchRate, block, 2);
    engine->setOversamplingFactor (factor);
    ox::RackTarget target;
    for (int i = 0; i < ox::numStations; ++i)
    {
        target.stations[i] = rack[(size_t) i];
        target.layout.bypass[i] = rack[(size_t) i].bypass;
    }
    engine->setTarget (target);
    engine->mix = mix;
    engine->delta = delta;
    engine->reset(); // no fade: the steady cost
    return engine;
}

void runEngine (benchmark::State& state, int block, ox::DspEngine& engine)
{
    // The processor hands the engine a target only when something moved: the steady cost is
    // the blocks alone.
    runInBlocks (state, block, [&] (juce::AudioBuffer<float>& buffer)
                 { engine.process (buffer); });
}

// args: oversampling factor, block size, setup
void engineBench (benchmark::State& state)
{
    const int factor = (int) state.range (0);
    const int block = (int) state.range (1);
    const auto rack = makeRack ((Setup) state.range (2));
    auto engine = makeEngine (factor, block, rack);
    runEngine (state, block, *engine);
}

// The global mix and delta at 4x: below 100 % and with delta the dry signal passes a second set
// of the oversampler's filters. args: mix in percent, delta, block size, setup
void engineMixBench (benchmark::State& state)
{
    const int block = (int) state.range (2);
    const auto rack = makeRack ((Setup) state.range (3));
    auto engine = makeEngine (4, block, rack, 0.01f * (float) state.range (0), state.range (1) != 0);
    runEngine (state, block, *engine);
}

void engineMixArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mix", "delta", "block", "setup" });
    for (int block : { 64, 512 })
        for (int setup : { defaults, allStations })
        {
            b->Args ({ 100, 0, block, setup });
            b->Args ({ 50, 0, block, setup });
            b->Args ({ 100, 1, block, setup });
        }
}

void engineArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "factor", "block", "setup" });
    for (int block : { 64, 512 })
    {
        for (int factor : { 1, 4, 16 })
            b->Args ({ factor, block, defaults });
        for (int setup : { allStations, allWithEmphasis, allWithOwnEmphasis })
            b->Args ({ 4, block, setup });
    }
}

// A chain of JUCE's own processors doing comparable work at 4x: three compressors, a tanh
// shaper, a limiter and a hard clip inside the same oversampling.
void peerChainBench (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const int factor = 4;
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing ((size_t) block);

    const juce::dsp::ProcessSpec spec { benchRate * factor, (juce::uint32) (block * factor), 2 };
    juce::dsp::Compressor<float> comps[3];
    const float thresholds[3] = { -20.0f, -24.0f, -18.0f };
    for (int i = 0; i < 3; ++i)
    {
        comps[i].prepare (spec);
        comps[i].setThreshold (thresholds[i]);
        comps[i].setRatio (4.0f);
        comps[i].setAttack (1.0f);
        comps[i].setRelease (100.0f);
    }
    juce::dsp::WaveShaper<float, float (*) (float)> shaper { [] (float x)
                                                             { return std::tanh (x); } };
    shaper.prepare (spec);
    juce::dsp::Limiter<float> limiter;
    limiter.prepare (spec);
    limiter.setThreshold (-1.0f);
    limiter.setRelease (100.0f);

    runInBlocks (state, block, [&] (juce::AudioBuffer<float>& buffer)
                 {
        juce::dsp::AudioBlock<float> hostBlock (buffer);
        auto up = oversampler.processSamplesUp (hostBlock);
        juce::dsp::ProcessContextReplacing<float> context (up);
        for (auto& comp : comps)
            comp.process (context);
        shaper.process (context);
        limiter.process (context);
        for (size_t c = 0; c < up.getNumChannels(); ++c)
            juce::FloatVectorOperations::clip (up.getChannelPointer (c), up.getChannelPointer (c), -1.0f, 1.0f, (int) up.getNumSamples());
        oversampler.processSamplesDown (hostBlock); });
}

// One station on its own at 1x, for comparison with the single JUCE processor doing its job.
void stationBench (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const int block = (int) state.range (1);
    auto settings = ox::test::defaultStationSettings (type);
    settings.bypass = false;

    auto station = std::make_unique<ox::StationProcessor>();
    station->type = type;
    station->prepare (benchRate, block, 2);
    station->setSettings (settings);

    runInBlocks (state, block, [&] (juce::AudioBuffer<float>& buffer)
                 {
        station->setSettings (settings);
        station->process (buffer.getArrayOfWritePointers(), 2, block); });
}

void stationArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "station", "block" });
    for (int block : { 64, 512 })
        for (int type = 0; type < ox::numStations; ++type)
            b->Args ({ type, block });
}

// The JUCE processor closest to each station, alone at 1x: 0 compressor, 1 tanh shaper,
// 2 limiter, 3 hard clip.
void peerStationBench (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    const int block = (int) state.range (1);
    const juce::dsp::ProcessSpec spec { benchRate, (juce::uint32) block, 2 };
    juce::dsp::Compressor<float> comp;
    comp.prepare (spec);
    comp.setThreshold (-20.0f);
    comp.setRatio (4.0f);
    juce::dsp::WaveShaper<float, float (*) (float)> shaper { [] (float x)
                                                             { return std::tanh (x); } };
    juce::dsp::Limiter<float> limiter;
    limiter.prepare (spec);
    limiter.setThreshold (-1.0f);

    runInBlocks (state, block, [&] (juce::AudioBuffer<float>& buffer)
                 {
        juce::dsp::AudioBlock<float> audio (buffer);
        juce::dsp::ProcessContextReplacing<float> context (audio);
        if (kind == 0)
            comp.process (context);
        else if (kind == 1)
            shaper.process (context);
        else if (kind == 2)
            limiter.process (context);
        else
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::clip (buffer.getWritePointer (c), buffer.getReadPointer (c), -1.0f, 1.0f, block); });
}

void peerStationArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "peer", "block" });
    for (int block : { 64, 512 })
        for (int kind = 0; kind < 4; ++kind)
            b->Args ({ kind, block });
}

// The oversampling alone, up and back down at 4x around no work, in the engine's stereo blocks:
// ours (0) against the JUCE object it stands in for (1), which gives the same samples.
void oversamplerBench (benchmark::State& state)
{
    const bool juceOwn = state.range (0) != 0;
    const int block = (int) state.range (1);
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing ((size_t) block);
    ox::HalfBandOversampler ours (2, 2, block);

    runInBlocks (state, block, [&] (juce::AudioBuffer<float>& buffer)
                 {
        if (juceOwn)
        {
            juce::dsp::AudioBlock<float> hostBlock (buffer);
            auto up = reference.processSamplesUp (hostBlock);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            reference.processSamplesDown (hostBlock);
        }
        else
        {
            auto* up = ours.processSamplesUp (buffer.getArrayOfReadPointers(), block);
            benchmark::DoNotOptimize (up[0]);
            ours.processSamplesDown (buffer.getArrayOfWritePointers(), block);
        } });
}

void oversamplerArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "juce", "block" });
    for (int juceOwn : { 0, 1 })
        b->Args ({ juceOwn, 512 });
}
} // namespace

BENCHMARK (engineBench)->Apply (engineArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (engineMixBench)->Apply (engineMixArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (peerChainBench)->Arg (64)->Arg (512)->ArgName ("block")->Unit (benchmark::kMillisecond);
BENCHMARK (stationBench)->Apply (stationArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (peerStationBench)->Apply (peerStationArgs)->Unit (benchmark::kMillisecond);
BENCHMARK (oversamplerBench)->Apply (oversamplerArgs)->Unit (benchmark::kMicrosecond);
