// Random parameter switches while audio plays, as a host's automation, a preset browser and a
// restless hand do together: a short, seeded form of the long runs that found faults before.
// Each run starts every parameter that may move at a random value, plays silence first for a
// random while, and then one of four sources: pink noise, a full-scale sine, full-scale DC and
// full-scale impulses.
#include "engine/ScopeRing.h"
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
enum class Source
{
    pink,
    sine,
    dc,
    impulses
};

struct Run
{
    double fs;
    int block;
    Source source;
};

// Every block size from one sample to a large host buffer, at both ends of the usual rates,
// each source twice.
std::vector<Run> everyRun()
{
    std::vector<Run> runs;
    for (double fs : { 44100.0, 192000.0 })
        for (int block : { 1, 17, 512, 4096 })
            runs.push_back ({ fs, block, (Source) (runs.size() % 4) });
    return runs;
}

// Blocks to play: a fifth of a second, never fewer than 40 blocks and never more than 3000 (a
// run of single samples plays 68 ms at 44.1 kHz, 16 ms at 192 kHz).
int blocksFor (const Run& run) { return std::clamp ((int) (0.2 * run.fs) / run.block, 40, 3000); }

// Two channels of the source, long enough for the run, after `silence` samples of silence.
std::vector<std::vector<float>> sourceFor (const Run& run, unsigned seed, int silence)
{
    const int length = blocksFor (run) * run.block;
    std::vector<float> left, right;
    switch (run.source)
    {
        case Source::pink:
            left = ox::test::pinkNoise (length, seed, -12.0);
            right = ox::test::pinkNoise (length, seed + 1, -12.0);
            break;
        case Source::sine:
            left = right = ox::test::sine (length, 997.0, run.fs, 1.0);
            break;
        case Source::dc:
            left = right = std::vector<float> ((size_t) length, seed % 2 == 0 ? 1.0f : -1.0f);
            break;
        case Source::impulses:
            left.assign ((size_t) length, 0.0f);
            for (size_t k = 0; k < left.size(); k += (size_t) (0.05 * run.fs))
                left[k] = 1.0f;
            right = left;
            break;
    }
    for (auto* channel : { &left, &right })
        std::fill (channel->begin(), channel->begin() + std::min (silence, length), 0.0f);
    return { left, right };
}

// Moves one to three of the given parameters after one, two or five blocks; a fifth of the
// values land on an end of the range.
struct Switcher
{
    std::vector<juce::RangedAudioParameter*> parameters;
    std::mt19937 rng;
    int wait = 0;

    float value()
    {
        const int kind = pick (10);
        return kind == 0 ? 0.0f : kind == 1 ? 1.0f
                                            : std::uniform_real_distribution<float> (0.0f, 1.0f) (rng);
    }

    // Every parameter it may move, at a value of its own, before the processor is prepared.
    void scatter()
    {
        for (auto* p : parameters)
            p->setValueNotifyingHost (value());
    }

    bool step()
    {
        if (wait-- > 0)
            return false;
        static constexpr int waits[] = { 0, 1, 4 };
        wait = waits[pick (3)];
        for (int n = 1 + pick (3); n > 0; --n)
            parameters[(size_t) pick ((int) parameters.size())]->setValueNotifyingHost (value());
        return true;
    }

    int pick (int count) { return std::uniform_int_distribution<int> (0, count - 1) (rng); }

    // Silence before the source: up to a tenth of a second, and at most 40 % of the run.
    int silence (const Run& run) { return pick (std::min ((int) (0.1 * run.fs), 2 * blocksFor (run) * run.block / 5) + 1); }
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

// The processor's timer ticks every 50 ms of audio or so, as between a host's blocks: it takes
// over a new oversampling factor or latency class.
int timerBlocksFor (const Run& run) { return std::max (1, (int) (0.05 * run.fs) / run.block); }

juce::String describe (const Run& run)
{
    static const char* const names[] = { "pink noise", "sine", "DC", "impulses" };
    return juce::String (run.fs) + " Hz, blocks of " + juce::String (run.block) + ", " + names[(int) run.source];
}
} // namespace

TEST (ParameterFuzz, RandomSwitchesOfEveryParameterNeverGiveAnUncleanSample)
{
    // Every parameter may move, the oversampling and latency class too.
    unsigned seed = 1;
    for (const auto& run : everyRun())
    {
        ProcessorHost host;
        Switcher switcher { parametersBut (host, {}), std::mt19937 (seed) };
        switcher.scatter();
        host.prepare (run.fs, run.block);
        const auto source = sourceFor (run, seed++, switcher.silence (run));

        const int timerBlocks = timerBlocksFor (run);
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
        EXPECT_TRUE (bad.isEmpty()) << describe (run) << ": " << bad;
        EXPECT_GE (switches, blocksFor (run) / 5) << "the run switched too little to mean anything";
    }
}

TEST (ParameterFuzz, RandomSwitchesNeverTakeTheLastLimiterOverItsCeiling)
{
    // At 1x the limiter, on and last, is the rack's final word: whatever moves in front of it,
    // and whatever of its own settings move, no sample leaves over its ceiling. The latency
    // class moves too (at 1x it moves only the latency). Left still are what legitimately acts
    // after the limiter: its own mix, output gain, automatic stage gain and detector emphasis,
    // the whole-rack emphasis, the global mix, delta, master bypass, the automatic gain and the
    // output volume. A lowered ceiling holds once the samples already limited and on their way
    // through the latency pad have left.
    juce::StringArray still { "lim_bypass", "lim_pos", "lim_mix", "lim_out_gain", "lim_auto_stage", "lim_emph_on", "bypass", "delta", "global_mix", "autogain_mode", "out_gain", "os_factor" };
    for (const auto& spec : ox::stationSpecs)
        still.add (juce::String (spec.idPrefix) + "_emph_scope");

    unsigned seed = 100;
    for (const auto& run : everyRun())
    {
        ProcessorHost host;
        // The other stations keep a place in front of the limiter's 1.0.
        const auto holdInFront = [&host]
        {
            for (int i = 0; i < ox::numStations; ++i)
            {
                auto& position = host.parameter (juce::String (ox::stationSpecs[i].idPrefix) + "_pos");
                if (i != ox::lim && position.getValue() > 0.99f)
                    position.setValueNotifyingHost (0.99f);
            }
        };

        Switcher switcher { parametersBut (host, still), std::mt19937 (seed) };
        switcher.scatter();
        holdInFront();
        host.set ("os_factor", 0.0f);
        host.set ("autogain_mode", 0.0f);
        host.set ("lim_pos", 1.0f);
        for (const auto& spec : ox::stationSpecs)
            host.set (juce::String (spec.idPrefix) + "_emph_scope", 0.0f);
        host.prepare (run.fs, run.block);
        ASSERT_EQ (host.processor.engine.oversamplingFactor, 1);

        const auto source = sourceFor (run, seed++, switcher.silence (run));
        auto& ceilingParameter = host.parameter ("lim_ceiling");

        struct Ceiling
        {
            int64_t from; // first sample played under it
            float gain;
        };
        std::vector<Ceiling> ceilings { { 0, juce::Decibels::decibelsToGain (host.get ("lim_ceiling")) } };

        const int timerBlocks = timerBlocksFor (run);
        juce::AudioBuffer<float> buffer (2, run.block);
        int64_t played = 0;
        float worstOver = 0.0f;
        juce::String where;
        for (int b = 0; b < blocksFor (run); ++b)
        {
            switcher.step();
            holdInFront();
            if (b % timerBlocks == timerBlocks - 1)
                host.processor.timerCallback();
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
        EXPECT_LE (worstOver, 1.0001f) << describe (run) << ", at " << where;
    }
}

TEST (ParameterFuzz, NoStationRunsAwayWithBoundedInputAndGains)
{
    // Only a gain the user dials may make levels grow. With every control that dials one held at
    // its default (the upward compressor's 12 dB the largest) and the input at full scale or
    // under, no station's output may pass 24 dB over full scale, whatever else moves and
    // whatever the order: a switch that kicks a station or a loop that feeds on itself goes
    // far beyond. The rings hold each station's output at the host rate.
    juce::StringArray still { "in_gain", "out_gain", "autogain_mode", "push" };
    for (const auto& spec : ox::stationSpecs)
    {
        const juce::String id (spec.idPrefix);
        for (const char* suffix : { "_out_gain", "_auto_stage", "_drive", "_upmax", "_mus_g", "_emph_mir" })
            still.add (id + suffix);
        for (int b = 0; b < 4; ++b)
            for (const char* suffix : { "_g", "_q" }) // a pass band's resonance is a gain too
                still.add (id + "_eq" + juce::String (b) + suffix);
    }
    const float bound = juce::Decibels::decibelsToGain (24.0f);

    unsigned seed = 200;
    for (const auto& run : everyRun())
    {
        ProcessorHost host;
        host.set ("autogain_mode", 0.0f);
        Switcher switcher { parametersBut (host, still), std::mt19937 (seed) };
        switcher.scatter();
        host.prepare (run.fs, run.block);
        const auto source = sourceFor (run, seed++, switcher.silence (run));

        const int timerBlocks = timerBlocksFor (run);
        juce::AudioBuffer<float> buffer (2, run.block);
        float worst = 0.0f;
        juce::String where;
        auto& scopes = host.processor.engine.scopes;
        for (int b = 0; b < blocksFor (run); ++b)
        {
            switcher.step();
            if (b % timerBlocks == timerBlocks - 1)
                host.processor.timerCallback();
            int from[ox::numStations];
            for (int i = 0; i < ox::numStations; ++i)
                from[i] = scopes[i].writeIndex;

            fillBlock (buffer, source, b * run.block);
            host.process (buffer);

            for (int i = 0; i < ox::numStations; ++i)
                for (int k = from[i]; k != scopes[i].writeIndex; k = (k + 1) & ox::ScopeRing::mask)
                    if (std::abs (scopes[i].data[k]) > worst)
                    {
                        worst = std::abs (scopes[i].data[k]);
                        where = juce::String (ox::stationSpecs[i].idPrefix) + " in block " + juce::String (b);
                    }
        }
        EXPECT_LE (worst, bound) << describe (run) << ": " << juce::Decibels::gainToDecibels (worst) << " dBFS, " << where;
    }
}
