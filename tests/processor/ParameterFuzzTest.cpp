// Random parameter switches while audio plays, as a host's automation, a preset browser and a
// restless hand do together: a short, seeded form of the long runs that found faults before.
#include "engine/StationType.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using ox::test::ProcessorHost;

namespace
{
struct Run
{
    double fs;
    int block;
    bool pink; // else a full-scale 997 Hz sine
};

// Every block size from one sample to a large host buffer, at both ends of the usual rates.
std::vector<Run> everyRun()
{
    std::vector<Run> runs;
    for (double fs : { 44100.0, 192000.0 })
        for (int block : { 1, 17, 512, 4096 })
            runs.push_back ({ fs, block, runs.size() % 2 == 0 });
    return runs;
}

// Blocks to play: about a quarter of a second, and never fewer than 40 blocks.
int blocksFor (const Run& run) { return std::max (40, (int) (0.25 * run.fs) / run.block); }

// Two channels of the source, long enough for the run.
std::vector<std::vector<float>> sourceFor (const Run& run, unsigned seed)
{
    const int length = blocksFor (run) * run.block;
    if (run.pink)
        return { ox::test::pinkNoise (length, seed, -12.0), ox::test::pinkNoise (length, seed + 1, -12.0) };
    const auto tone = ox::test::sine (length, 997.0, run.fs, 1.0);
    return { tone, tone };
}

// Moves one to three of the given parameters after one, two or five blocks; a fifth of the
// values land on an end of the range.
struct Switcher
{
    std::vector<juce::RangedAudioParameter*> parameters;
    std::mt19937 rng;
    int wait = 0;

    bool step()
    {
        if (wait-- > 0)
            return false;
        static constexpr int waits[] = { 0, 1, 4 };
        wait = waits[pick (3)];
        for (int n = 1 + pick (3); n > 0; --n)
        {
            auto* p = parameters[(size_t) pick ((int) parameters.size())];
            const int kind = pick (10);
            const float v = kind == 0 ? 0.0f : kind == 1 ? 1.0f
                                                         : std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
            p->setValueNotifyingHost (v);
        }
        return true;
    }

    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (rng); }
};

std::vector<juce::RangedAudioParameter*> parametersBut (ProcessorHost& host, const juce::StringArray& left)
{
    std::vector<juce::RangedAudioParameter*> list;
    for (auto* p : host.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! left.contains (ranged->getParameterID()))
            list.push_back (ranged);
    return list;
}

void fillBlock (juce::AudioBuffer<float>& buffer, const std::vector<std::vector<float>>& source, int start)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, source[(size_t) c].data() + start, buffer.getNumSamples());
}
} // namespace

TEST (ParameterFuzz, RandomSwitchesOfEveryParameterNeverGiveAnUncleanSample)
{
    // Every parameter may move, the oversampling and latency class too: the timer takes those
    // over every 50 ms of audio or so, as its tick does between a host's blocks.
    unsigned seed = 1;
    for (const auto& run : everyRun())
    {
        ProcessorHost host;
        host.prepare (run.fs, run.block);
        const auto source = sourceFor (run, seed);
        Switcher switcher { parametersBut (host, {}), std::mt19937 (seed++) };

        const int timerBlocks = std::max (1, (int) (0.05 * run.fs) / run.block);
        juce::AudioBuffer<float> buffer (2, run.block);
        juce::String bad;
        int switches = 0;
        for (int b = 0; b < blocksFor (run) && bad.isEmpty(); ++b)
        {
            switches += switcher.step() ? 1 : 0;
            if (b % timerBlocks == timerBlocks - 1)
                host.processor.timerCallback();
            fillBlock (buffer, source, b * run.block);
            host.process (buffer);
            bad = ox::test::firstBadSample (buffer);
            if (bad.isNotEmpty())
                bad << " in block " << b;
        }
        EXPECT_TRUE (bad.isEmpty()) << run.fs << " Hz, blocks of " << run.block << ": " << bad;
        EXPECT_GE (switches, blocksFor (run) / 5) << "the run switched too little to mean anything";
    }
}

TEST (ParameterFuzz, RandomSwitchesNeverTakeTheLastLimiterOverItsCeiling)
{
    // At 1x the limiter, on and last, is the rack's final word: whatever moves in front of it,
    // and whatever of its own settings move, no sample leaves over its ceiling. Left still are
    // what legitimately acts after it: its own mix, output gain, automatic stage gain and
    // detector emphasis, the whole-rack emphasis, the global mix, delta, master bypass, the
    // automatic gain and the output volume. A lowered ceiling holds once the samples already
    // limited and on their way through the latency pad have left.
    juce::StringArray still { "lim_bypass", "lim_pos", "lim_mix", "lim_out_gain", "lim_auto_stage", "lim_emph_on", "bypass", "delta", "global_mix", "autogain_mode", "out_gain", "os_factor", "latency_class" };
    for (const auto& spec : ox::stationSpecs)
        still.add (juce::String (spec.idPrefix) + "_emph_scope");

    unsigned seed = 100;
    for (const auto& run : everyRun())
    {
        ProcessorHost host;
        host.set ("os_factor", 0.0f);
        host.set ("autogain_mode", 0.0f);
        host.set ("lim_pos", 1.0f);
        for (const auto& spec : ox::stationSpecs)
            host.set (juce::String (spec.idPrefix) + "_emph_scope", 0.0f);
        host.prepare (run.fs, run.block);
        host.processor.timerCallback();
        ASSERT_EQ (host.processor.engine.oversamplingFactor, 1);

        // The other stations keep a place in front of the limiter's 1.0.
        Switcher switcher { parametersBut (host, still), std::mt19937 (seed++) };
        const auto source = sourceFor (run, seed);
        auto& ceilingParameter = host.parameter ("lim_ceiling");

        struct Ceiling
        {
            int64_t from; // first sample played under it
            float gain;
        };
        std::vector<Ceiling> ceilings { { 0, juce::Decibels::decibelsToGain (host.get ("lim_ceiling")) } };

        juce::AudioBuffer<float> buffer (2, run.block);
        int64_t played = 0;
        float worstOver = 0.0f;
        juce::String where;
        for (int b = 0; b < blocksFor (run); ++b)
        {
            switcher.step();
            for (int i = 0; i < ox::numStations; ++i)
            {
                auto& position = host.parameter (juce::String (ox::stationSpecs[i].idPrefix) + "_pos");
                if (i != ox::lim && position.getValue() > 0.99f)
                    position.setValueNotifyingHost (0.99f);
            }
            const auto ceiling = juce::Decibels::decibelsToGain (ceilingParameter.convertFrom0to1 (ceilingParameter.getValue()));
            if (ceiling != ceilings.back().gain)
                ceilings.push_back ({ played, ceiling });

            fillBlock (buffer, source, b * run.block);
            host.process (buffer);

            // The highest ceiling that samples leaving in this block may have been limited under.
            const int64_t oldest = played - host.processor.engine.latencySamples;
            float allowed = 0.0f;
            for (auto c = ceilings.rbegin(); c != ceilings.rend(); ++c)
            {
                allowed = std::max (allowed, c->gain);
                if (c->from <= oldest)
                    break;
            }
            played += run.block;

            const float over = buffer.getMagnitude (0, run.block) / allowed;
            if (over > worstOver)
            {
                worstOver = over;
                where = "block " + juce::String (b);
            }
        }
        EXPECT_LE (worstOver, 1.0001f) << run.fs << " Hz, blocks of " << run.block << ", at " << where;
    }
}
