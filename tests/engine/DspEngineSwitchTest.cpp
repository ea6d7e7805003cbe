// Switching delta, a station's model or the limiter's look-ahead while a tone plays.
#include "engine/DspEngine.h"
#include "support/AllocationCounter.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using ox::test::makeEngine;
using Rack = std::array<ox::StationSettings, ox::numStations>;

constexpr double fs = 48000.0;
constexpr double toneHz = 997.0;
constexpr double toneAmp = 0.25;
constexpr int block = 256;

// The largest second difference of the plain tone: A (2 sin (pi f / fs))^2.
double toneSecondDifference()
{
    const double s = 2.0 * std::sin (M_PI * toneHz / fs);
    return toneAmp * s * s;
}

double largestSecondDifference (const std::vector<float>& x, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i + 1 < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs ((double) x[i + 1] - 2.0 * x[i] + x[i - 1]));
    return largest;
}

// Plays the tone on, handing the rack over before every block as the processor does.
struct TonePlayer
{
    ox::DspEngine& engine;
    long phase = 0;
    std::vector<float> out;

    void play (const Rack& rack, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < numSamples; done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const auto v = (float) (toneAmp * std::sin (2.0 * M_PI * toneHz * (double) (phase + k) / fs));
                buffer.setSample (0, k, v);
                buffer.setSample (1, k, v);
            }
            phase += block;
            ox::test::handOver (engine, rack);
            engine.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
    }
};

// The default rack with one more station working.
Rack defaultRackWith (int station)
{
    auto rack = ox::test::defaultRack();
    rack[(size_t) station].bypass = false;
    return rack;
}

constexpr int modelCounts[ox::numStations] = { 5, 5, 3, 9, 4, 5 };

// Every latency class with every oversampling factor that it allows.
struct Setup
{
    int latencyClass;
    int factor;
    const char* name;
};
constexpr Setup everySetup[] = { { 0, 1, "live 1x" }, { 1, 1, "normal 1x" }, { 1, 2, "normal 2x" }, { 1, 4, "normal 4x" }, { 2, 1, "mastering 1x" }, { 2, 2, "mastering 2x" }, { 2, 4, "mastering 4x" }, { 2, 8, "mastering 8x" }, { 2, 16, "mastering 16x" } };
} // namespace

TEST (DspEngine, SwitchingWhilePlayingDoesNotClick)
{
    // A case is a sequence of changes, each followed by `settle` samples of the tone (by default
    // 60 ms: the 20 ms fade, the latency and a few blocks more). The output around all of them
    // may bend no more sharply than three times the tone itself does.
    struct Case
    {
        std::string name;
        int latencyClass;
        int factor;
        Rack rack;
        std::function<void (Rack&, ox::DspEngine&, int step)> change; // step 0, 1, ...
        int steps;
        int settle = 60 * 48;
    };

    std::vector<Case> cases;
    for (int s = 0; s < ox::numStations; ++s)
        cases.push_back ({ ox::stationSpecs[s].idPrefix, 1, 4, defaultRackWith (s), [s] (Rack& r, ox::DspEngine&, int step)
                           { r[(size_t) s].model = (r[(size_t) s].model + 1 + step % 2) % modelCounts[s]; },
                           2 * modelCounts[s] });

    const auto lookSteps = [] (Rack& r, ox::DspEngine&, int step)
    {
        static constexpr float looks[] = { 1.7f, 1.5f, 0.3f, 4.8f, 1.5f };
        r[ox::lim].lookaheadMs = looks[step];
    };

    // The limiter at work (about 4 dB over its ceiling) when its look-ahead, shape or model moves.
    auto limiting = ox::test::defaultRack();
    limiting[ox::lim].ceilingDb = -16.0f;

    // A new look-ahead or limiter model moves the latency, except where the class's minimum
    // covers it, and the fade pads each bank on its own: every class at every factor it allows.
    for (const auto& setup : everySetup)
    {
        cases.push_back ({ std::string ("look-ahead ") + setup.name, setup.latencyClass, setup.factor, ox::test::defaultRack(), lookSteps, 5 });
        cases.push_back ({ std::string ("limiter model limiting ") + setup.name, setup.latencyClass, setup.factor, limiting, [] (Rack& r, ox::DspEngine&, int step)
                           { r[ox::lim].model = (step + 1) % 4; },
                           4 });
    }

    // A look-ahead knob dragged: a new value every block, so most arrive during a fade.
    cases.push_back ({ "look-ahead dragged", 1, 4, ox::test::defaultRack(), [] (Rack& r, ox::DspEngine&, int step)
                       { r[ox::lim].lookaheadMs = 1.5f + 0.05f * (float) (step + 1); },
                       30,
                       block });

    cases.push_back ({ "look-ahead limiting", 1, 4, limiting, lookSteps, 5 });
    cases.push_back ({ "attack shape limiting", 1, 4, limiting, [] (Rack& r, ox::DspEngine&, int step)
                       { r[ox::lim].attackShape = 1 + step % 4; },
                       4 });

    // A new layout (a bypass flipped) while a long look-ahead waits in the limiter's delay line.
    auto longLook = ox::test::defaultRack();
    longLook[ox::lim].lookaheadMs = 5.0f;
    cases.push_back ({ "layout with long look-ahead", 1, 4, longLook, [] (Rack& r, ox::DspEngine& e, int)
                       {
                           r[ox::sat].bypass = ! r[ox::sat].bypass;
                           ox::test::handOverLayout (e, ox::test::layoutOf (r));
                       },
                       2 });

    // Each station switched on and off while it works on the tone, with the layout handed over
    // after the settings as the processor does: a plain switch is a step of up to half the tone.
    for (int s = 0; s < ox::numStations; ++s)
    {
        auto working = ox::test::defaultRack();
        working[ox::fast].thresholdDb = -30.0f;
        working[ox::slow].thresholdDb = -30.0f;
        working[ox::up].thresholdDb = 0.0f;
        working[ox::sat].driveDb = 12.0f;
        working[ox::lim].ceilingDb = -16.0f;
        working[ox::clip].outputGainDb = -6.0f; // a clipped tone bends too sharply to measure
        working[(size_t) s].bypass = true;
        cases.push_back ({ std::string ("bypass ") + ox::stationSpecs[s].idPrefix, 1, 4, working, [s] (Rack& r, ox::DspEngine& e, int)
                           {
                               r[(size_t) s].bypass = ! r[(size_t) s].bypass;
                               ox::test::handOver (e, r);
                               ox::test::handOverLayout (e, ox::test::layoutOf (r));
                           },
                           2 });
    }

    // The master bypass (the mix to 0 and back) and the global mix dragged a quarter a block,
    // with every station at work: a plain step is one between the processed and the dry tone.
    auto allWorking = ox::test::defaultRack();
    for (auto& station : allWorking)
        station.bypass = false;
    allWorking[ox::fast].thresholdDb = -30.0f;
    allWorking[ox::slow].thresholdDb = -30.0f;
    allWorking[ox::up].thresholdDb = 0.0f;
    allWorking[ox::sat].driveDb = 12.0f;
    allWorking[ox::lim].ceilingDb = -16.0f;
    allWorking[ox::clip].outputGainDb = -6.0f;
    cases.push_back ({ "master bypass", 1, 4, allWorking, [] (Rack&, ox::DspEngine& e, int step)
                       { e.mix = step % 2 == 0 ? 0.0f : 1.0f; },
                       2 });
    cases.push_back ({ "global mix dragged", 1, 4, allWorking, [] (Rack&, ox::DspEngine& e, int step)
                       { e.mix = std::abs (1.0f - 0.25f * (float) (step + 1)); },
                       8,
                       block });

    // At a mix between, the dry signal passes the oversampler's filters; the master bypass
    // crosses to the plain delayed input as it takes the mix to 0, and back.
    cases.push_back ({ "master bypass at half mix 16x", 2, 16, allWorking, [] (Rack&, ox::DspEngine& e, int step)
                       { e.mix = step % 2 == 0 ? 0.0f : 0.5f; },
                       2 });
    cases.push_back ({ "delta at half mix 16x", 2, 16, allWorking, [] (Rack&, ox::DspEngine& e, int step)
                       {
                           e.mix = 0.5f;
                           e.delta = step % 2 == 0;
                       },
                       4 });

    // Delta on and off, and delta with the live class while the look-ahead moves.
    cases.push_back ({ "delta", 1, 4, ox::test::defaultRack(), [] (Rack&, ox::DspEngine& e, int step)
                       { e.delta = step % 2 == 0; },
                       4 });
    cases.push_back ({ "look-ahead live delta", 0, 1, limiting, [] (Rack& r, ox::DspEngine& e, int step)
                       {
                           // Half a period of the tone apart: the dry path must fade across too.
                           e.delta = true;
                           r[ox::lim].lookaheadMs = step == 1 ? 2.0f : 1.5f;
                       },
                       3 });

    const double bar = 3.0 * toneSecondDifference();

    for (auto& c : cases)
    {
        auto rack = c.rack;
        auto engine = makeEngine (fs, c.latencyClass, c.factor, rack);
        ASSERT_EQ (engine->oversamplingFactor, c.factor) << c.name;
        TonePlayer player { *engine };
        player.play (rack, 4800);
        ASSERT_LE (largestSecondDifference (player.out, 2400, 4800), bar) << c.name << ": the steady output already bends";

        double worst = 0.0;
        for (int step = 0; step < c.steps; ++step)
        {
            c.change (rack, *engine, step);
            const auto from = player.out.size() - 2;
            player.play (rack, c.settle);
            worst = std::max (worst, largestSecondDifference (player.out, from, player.out.size()));
        }
        const auto from = player.out.size() - 2;
        player.play (rack, 60 * 48);
        worst = std::max (worst, largestSecondDifference (player.out, from, player.out.size()));
        EXPECT_EQ (engine->getFadePosition(), -1) << c.name << ": the last fade has ended";
        EXPECT_EQ (engine->playingStation (ox::lim).settings, rack[ox::lim]) << c.name;
        EXPECT_LE (worst, bar) << c.name << " (the tone alone: " << toneSecondDifference() << ")";
    }
}

TEST (DspEngine, ADeltaSwitchKeepsIdenticalChannelsIdentical)
{
    // The same tone on both channels, the saturation and a limiter at work: through delta
    // switched on, off, back on in the middle of its 5 ms glide and off again, the two channels
    // come out sample for sample the same.
    auto rack = ox::test::defaultRack();
    rack[ox::lim].ceilingDb = -16.0f;
    const int switches[] = { 4800, 9600, 9700, 14400 }; // delta flips at the first block from each
    const int total = 19200;

    for (int factor : { 1, 4 })
        for (float mix : { 1.0f, 0.5f })
            for (int blockSize : { 1, 17, 512, 4096 })
            {
                auto engine = makeEngine (fs, 1, factor, rack, 0, blockSize);
                engine->mix = mix;
                juce::AudioBuffer<float> buffer (2, blockSize);
                float worst = 0.0f;
                int worstAt = -1;
                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = std::min (blockSize, total - start);
                    buffer.setSize (2, n, false, false, true);
                    for (int k = 0; k < n; ++k)
                    {
                        const auto v = (float) (toneAmp * std::sin (2.0 * M_PI * toneHz * (double) (start + k) / fs));
                        buffer.setSample (0, k, v);
                        buffer.setSample (1, k, v);
                    }
                    engine->delta = std::count_if (std::begin (switches), std::end (switches), [start] (int at)
                                                   { return start >= at; })
                                        % 2
                                    == 1;
                    engine->process (buffer);
                    for (int k = 0; k < n; ++k)
                    {
                        const float difference = std::abs (buffer.getSample (0, k) - buffer.getSample (1, k));
                        if (difference > worst)
                        {
                            worst = difference;
                            worstAt = start + k;
                        }
                    }
                }
                EXPECT_EQ (worst, 0.0f) << factor << "x, mix " << mix << ", blocks of " << blockSize << ": sample " << worstAt;
            }
}

TEST (DspEngine, AFadingChangeDuringAFadeFollowsItEvenIfHandedOverOnce)
{
    // "Live" at 1x: the latency is the look-ahead itself, 1.5 ms = 72 samples at 48 kHz.
    auto rack = ox::test::defaultRack();
    auto engine = makeEngine (fs, 0, 1, rack);
    ASSERT_EQ (engine->latencySamples, 72);
    TonePlayer player { *engine };
    player.play (rack, 1024);

    rack[ox::lim].lookaheadMs = 1.0f;
    ox::test::handOver (*engine, rack);
    ASSERT_EQ (engine->getFadePosition(), 0);
    EXPECT_EQ (engine->latencySamples, 48) << "the latency the engine heads for";
    EXPECT_EQ (engine->playingStation (ox::lim).latencySamples, 72) << "the active bank plays on";

    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    engine->process (buffer);
    rack[ox::lim].lookaheadMs = 2.5f;
    ox::test::handOver (*engine, rack);

    for (int b = 0; b < 40; ++b) // 213 ms, no settings handed over
        engine->process (buffer);

    EXPECT_EQ (engine->getFadePosition(), -1);
    EXPECT_EQ (engine->latencySamples, 120);
    for (const auto* limiter : { &engine->playingStation (ox::lim), &engine->standbyStation (ox::lim) })
    {
        EXPECT_EQ (limiter->settings.lookaheadMs, 2.5f);
        EXPECT_EQ (limiter->latencySamples, 120);
    }
}
