// Bank fades, the whole-rack emphasis, meters and the audio thread's allocation rule.
#include "engine/DspEngine.h"
#include "engine/SimdDispatch.h"
#include "support/AllocationCounter.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ox::test::allBypassed;
using ox::test::layoutOf;
using ox::test::longestRun;
using ox::test::makeEngine;
using Rack = std::array<ox::StationSettings, ox::numStations>;

void applySettings (ox::DspEngine& engine, const Rack& rack)
{
    ox::test::handOver (engine, rack);
}

// A sine that continues across calls: `phase` counts samples.
std::vector<float> runSine (ox::DspEngine& engine, double freq, double amp, int numSamples, int block, long& phase, const Rack* settingsEachBlock = nullptr)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    for (int done = 0; done < numSamples; done += block)
    {
        const int len = std::min (block, numSamples - done);
        buffer.setSize (2, len, false, false, true);
        for (int k = 0; k < len; ++k)
        {
            const float v = (float) (amp * std::sin (2.0 * M_PI * freq * (double) (phase + k) / engine.sampleRate));
            buffer.setSample (0, k, v);
            buffer.setSample (1, k, v);
        }
        phase += len;
        if (settingsEachBlock != nullptr)
            applySettings (engine, *settingsEachBlock);
        engine.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + len);
    }
    return out;
}

double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (std::max (sum / (double) (to - from), 1.0e-30));
}

float largestStep (const std::vector<float>& x)
{
    float step = 0.0f;
    for (size_t i = 1; i < x.size(); ++i)
        step = std::max (step, std::abs (x[i] - x[i - 1]));
    return step;
}

// A rack whose only working station is a compressor that never reaches its threshold and
// turns the level down by 12 dB with its output gain.
Rack quietStation()
{
    auto rack = allBypassed();
    rack[ox::fast].bypass = false;
    rack[ox::fast].thresholdDb = 0.0f;
    rack[ox::fast].kneeDb = 0.0f;
    rack[ox::fast].outputGainDb = -12.0f;
    return rack;
}
} // namespace

TEST (DspEngine, FadeLengthIsTwentyMillisecondsOversampled)
{
    struct Case
    {
        double fs;
        int latencyClass;
        int factor;
        int expected;
    };
    for (auto c : { Case { 48000.0, 1, 4, 3840 }, Case { 44100.0, 0, 1, 882 }, Case { 96000.0, 2, 16, 30720 } })
        EXPECT_EQ (makeEngine (c.fs, c.latencyClass, c.factor, allBypassed())->fadeLength, c.expected) << c.fs;
}

TEST (DspEngine, NewLayoutCrossfadesWithoutAStep)
{
    for (int factor : { 1, 4 })
    {
        auto rack = quietStation();
        auto engine = makeEngine (48000.0, 1, factor, rack, 0, 256);
        long phase = 0;
        const auto before = runSine (*engine, 100.0, 0.5, 9600, 256, phase, &rack);

        // Bypassing the station brings the level up by 12 dB: faded, not switched.
        rack[ox::fast].bypass = true;
        ox::test::handOverLayout (*engine, layoutOf (rack));
        EXPECT_EQ (engine->getFadePosition(), 0);
        const int bankBefore = engine->getActiveBank();

        const auto during = runSine (*engine, 100.0, 0.5, 4800, 256, phase, &rack);
        EXPECT_NE (engine->getActiveBank(), bankBefore) << factor;
        EXPECT_EQ (engine->getFadePosition(), -1);

        std::vector<float> all (before);
        all.insert (all.end(), during.begin(), during.end());
        // A 100 Hz sine of 0.5 moves at most 0.0066 per sample; a hard switch would jump ~0.3.
        EXPECT_LT (largestStep (all), 0.009f) << factor;
        EXPECT_NEAR (rmsDb (during, 2400, 4800) - rmsDb (before, 4800, 9600), 12.0, 0.3) << factor;
    }
}

TEST (DspEngine, FadeStartsAtTheActiveBankAndSwapsAtTheBlockThatReachesItsEnd)
{
    auto rack = quietStation();
    auto engine = makeEngine (48000.0, 1, 1, rack, 0, 100);
    long phase = 0;
    runSine (*engine, 100.0, 0.5, 4800, 100, phase, &rack);

    const auto unchanged = layoutOf (rack);
    ox::test::handOverLayout (*engine, unchanged);
    EXPECT_EQ (engine->getFadePosition(), -1) << "the layout it runs starts no fade";

    rack[ox::fast].bypass = true;
    ox::test::handOverLayout (*engine, layoutOf (rack));
    ox::test::handOverLayout (*engine, layoutOf (rack));
    EXPECT_EQ (engine->getFadePosition(), 0) << "the layout it heads for does not restart the fade";

    const int bank = engine->getActiveBank();
    for (int b = 0; b < 9; ++b)
        runSine (*engine, 100.0, 0.5, 100, 100, phase, &rack);
    EXPECT_EQ (engine->getFadePosition(), 900);
    EXPECT_EQ (engine->getActiveBank(), bank);
    runSine (*engine, 100.0, 0.5, 100, 100, phase, &rack);
    EXPECT_EQ (engine->getFadePosition(), -1);
    EXPECT_EQ (engine->getActiveBank(), 1 - bank);
    EXPECT_EQ (engine->playingLayout(), layoutOf (rack));
}

TEST (DspEngine, LayoutOrPrepareDuringAFadeEndsOnTheNewestLayout)
{
    auto rack = quietStation();
    const auto original = layoutOf (rack);
    auto bypassed = rack;
    bypassed[ox::fast].bypass = true;
    auto reordered = bypassed;

    ox::RackLayout newest = layoutOf (reordered);
    std::swap (newest.order[0], newest.order[5]);

    // A second layout while the fade is heard: the fade runs on, and the newest layout follows
    // it as it ends. Taking the output back to the outgoing bank would jump: the two racks
    // differ by 12 dB. A 100 Hz sine of 0.5 moves at most 0.0066 per sample.
    {
        auto engine = makeEngine (48000.0, 1, 4, rack);
        long phase = 0;
        auto out = runSine (*engine, 100.0, 0.5, 2048, 512, phase, &rack);
        ox::test::handOverLayout (*engine, layoutOf (bypassed));
        const auto heard = runSine (*engine, 100.0, 0.5, 512, 512, phase, &bypassed);
        ox::test::handOverLayout (*engine, newest);
        EXPECT_EQ (engine->getFadePosition(), 2048) << "the fade that is heard runs on";
        const auto after = runSine (*engine, 100.0, 0.5, 9600, 512, phase, &bypassed);
        EXPECT_EQ (engine->getFadePosition(), -1);
        EXPECT_EQ (engine->playingLayout(), newest);
        out.insert (out.end(), heard.begin(), heard.end());
        out.insert (out.end(), after.begin(), after.end());
        EXPECT_LT (largestStep (out), 0.009f);
    }

    // Handing back the running layout while the fade is heard: it ends, and fades back.
    {
        auto engine = makeEngine (48000.0, 1, 4, rack);
        long phase = 0;
        auto out = runSine (*engine, 100.0, 0.5, 2048, 512, phase, &rack);
        const int bank = engine->getActiveBank();
        ox::test::handOverLayout (*engine, layoutOf (bypassed));
        const auto heard = runSine (*engine, 100.0, 0.5, 512, 512, phase, &bypassed);
        ox::test::handOverLayout (*engine, original);
        EXPECT_EQ (engine->getFadePosition(), 2048);
        const auto after = runSine (*engine, 100.0, 0.5, 9600, 512, phase, &rack);
        EXPECT_EQ (engine->getFadePosition(), -1);
        EXPECT_EQ (engine->getActiveBank(), bank) << "two fades: there and back";
        EXPECT_EQ (engine->playingLayout(), original);
        EXPECT_NEAR (rmsDb (after, 4800, 9600), 20.0 * std::log10 (0.5 / std::sqrt (2.0)) - 12.0, 0.5);
        out.insert (out.end(), heard.begin(), heard.end());
        out.insert (out.end(), after.begin(), after.end());
        EXPECT_LT (largestStep (out), 0.009f);
    }

    // A prepare mid-fade lands on the newest layout at once.
    {
        auto engine = makeEngine (48000.0, 1, 4, rack);
        long phase = 0;
        runSine (*engine, 100.0, 0.5, 2048, 512, phase, &rack);
        ox::test::handOverLayout (*engine, newest);
        runSine (*engine, 100.0, 0.5, 512, 512, phase, &bypassed);
        engine->prepare (44100.0, 512, 2);
        EXPECT_EQ (engine->getFadePosition(), -1);
        EXPECT_EQ (engine->playingLayout(), newest);
    }
}

TEST (DspEngine, FadeKeepsTheMeasuredAutomaticStageGain)
{
    // A hard-working compressor whose automatic stage gain makes up about 20 dB.
    auto rack = allBypassed();
    rack[ox::fast].bypass = false;
    rack[ox::fast].thresholdDb = -40.0f;
    rack[ox::fast].ratio = 20.0f;
    rack[ox::fast].autoStage = true;
    auto engine = makeEngine (48000.0, 1, 1, rack);
    long phase = 0;
    const auto settled = runSine (*engine, 200.0, 0.5, 4 * 48000, 512, phase, &rack);
    const auto& active = engine->playingStation (ox::fast);
    ASSERT_TRUE (active.autoStageReady);
    ASSERT_GT (active.autoStageGainDb, 10.0f);

    // Reordering two bypassed stations changes nothing audible and must not dip the level.
    ox::RackLayout reordered = layoutOf (rack);
    std::swap (reordered.order[1], reordered.order[2]);
    ox::test::handOverLayout (*engine, reordered);
    const auto& standby = engine->standbyStation (ox::fast);
    EXPECT_EQ (standby.autoStageGainDb, active.autoStageGainDb);
    EXPECT_TRUE (standby.autoStageReady);

    const auto faded = runSine (*engine, 200.0, 0.5, 4800, 512, phase, &rack);
    const double level = rmsDb (settled, settled.size() - 4800, settled.size());
    for (size_t from = 0; from + 480 <= faded.size(); from += 480)
        EXPECT_NEAR (rmsDb (faded, from, from + 480), level, 1.0) << from;
}

TEST (DspEngine, AFadeLeavesTheOutgoingBankAsItPlaysAndCarriesOnTheStationsThatStay)
{
    // The slow compressor at work behind the saturation. Then, as one hand-over (as a preset
    // arrives), the saturation's model and drive, the compressor's threshold and the order.
    auto rack = ox::test::defaultRack();
    rack[ox::slow].bypass = false;
    rack[ox::slow].thresholdDb = -30.0f;
    auto engine = makeEngine (48000.0, 1, 4, rack);
    long phase = 0;
    runSine (*engine, 200.0, 0.5, 9600, 512, phase, &rack);

    auto next = rack;
    next[ox::sat].model = 4;
    next[ox::sat].driveDb = 12.0f;
    next[ox::slow].thresholdDb = -20.0f;
    auto layout = layoutOf (next);
    std::swap (layout.order[ox::slow], layout.order[ox::sat]);
    ox::test::handOver (*engine, next, layout);
    ASSERT_EQ (engine->getFadePosition(), 0);

    // The outgoing bank plays on exactly as it was; the incoming one has everything new.
    const auto outgoing = [&] (int type) -> const ox::StationProcessor&
    { return engine->playingStation (type); };
    const auto incoming = [&] (int type) -> const ox::StationProcessor&
    { return engine->standbyStation (type); };
    for (int s : { (int) ox::sat, (int) ox::slow })
    {
        EXPECT_EQ (outgoing (s).settings, rack[(size_t) s]) << s;
        EXPECT_EQ (incoming (s).settings, next[(size_t) s]) << s;
    }
    EXPECT_EQ (engine->playingLayout(), layoutOf (rack));
    EXPECT_EQ (engine->standbyLayout(), layout);

    // The compressor plays in both: it goes on with the gain reduction it had.
    const auto& was = outgoing (ox::slow).ballistics[0];
    const auto& goesOn = incoming (ox::slow).ballistics[0];
    EXPECT_GT (was.attackState, 3.0);
    EXPECT_EQ (goesOn.attackState, was.attackState);
    EXPECT_EQ (goesOn.releaseState, was.releaseState);
    EXPECT_EQ (goesOn.slowState, was.slowState);

    runSine (*engine, 200.0, 0.5, 9600, 512, phase, &next);
    EXPECT_EQ (engine->getFadePosition(), -1);
    EXPECT_EQ (engine->playingStation (ox::sat).settings, next[ox::sat]);
    EXPECT_EQ (engine->standbyStation (ox::sat).settings, next[ox::sat]);
}

TEST (DspEngine, AFadeThatChangesNothingAudibleLeavesTheOutputAsItWas)
{
    // Changes that start a bank fade but leave the effective chain as it is. The limiter keeps
    // its look-ahead delay when bypassed, so the standby bank must start with its delay line
    // full of what the active one holds: one that started from silence would dip the output
    // for the look-ahead at the start of the fade. Against a twin engine that is handed no
    // change, both channels stay as they were, within rounding.
    struct Change
    {
        const char* name;
        bool limiterWorks; // under its ceiling, so that it too only delays
        std::function<void (Rack&, ox::DspEngine&)> apply;
    };
    const auto swapPlaces = [] (int a, int b)
    {
        return [a, b] (Rack& rack, ox::DspEngine& engine)
        {
            auto layout = layoutOf (rack);
            std::swap (layout.order[a], layout.order[b]);
            ox::test::handOverLayout (engine, layout);
        };
    };
    const Change changes[] = {
        { "two bypassed stations swap places", false, swapPlaces (1, 2) },
        { "the bypassed limiter moves to the front", false, swapPlaces (0, ox::lim) },
        { "the bypassed limiter's model", false, [] (Rack& rack, ox::DspEngine&)
          { rack[ox::lim].model = 1; } },
        { "the bypassed limiter's attack shape", false, [] (Rack& rack, ox::DspEngine&)
          { rack[ox::lim].attackShape = 3; } },
        { "two bypassed stations swap places, the limiter working", true, swapPlaces (1, 2) },
    };
    struct Setup
    {
        int latencyClass, factor, block;
    };

    // Both channels' output, the change (if any) handed over at changeAt with the settings of
    // that block; fadeStarted tells whether it started a fade.
    const auto play = [] (Setup setup, Rack rack, int changeAt, int total, const Change* change, bool* fadeStarted)
    {
        auto engine = makeEngine (48000.0, setup.latencyClass, setup.factor, rack, 0, setup.block);
        EXPECT_GT (engine->stationLatencySum, 0);
        std::vector<float> out[2];
        juce::AudioBuffer<float> buffer (2, setup.block);
        for (int start = 0; start < total; start += setup.block)
        {
            if (change != nullptr && start == changeAt)
                change->apply (rack, *engine);
            applySettings (*engine, rack);
            if (change != nullptr && start == changeAt)
                *fadeStarted = engine->getFadePosition() == 0;

            const int n = std::min (setup.block, total - start);
            buffer.setSize (2, n, false, false, true);
            for (int k = 0; k < n; ++k)
            {
                const double t = (double) (start + k) / 48000.0;
                buffer.setSample (0, k, (float) (0.25 * std::sin (2.0 * M_PI * 997.0 * t)));
                buffer.setSample (1, k, (float) (0.25 * std::sin (2.0 * M_PI * 441.0 * t)));
            }
            engine->process (buffer);
            for (int c = 0; c < 2; ++c)
                out[c].insert (out[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        }
        EXPECT_EQ (engine->getFadePosition(), -1) << "the fade is over";
        return std::array<std::vector<float>, 2> { out[0], out[1] };
    };

    for (auto setup : { Setup { 0, 1, 17 }, Setup { 1, 1, 512 }, Setup { 1, 4, 17 }, Setup { 2, 2, 512 } })
        for (bool limiterWorks : { false, true })
        {
            auto rack = allBypassed();
            rack[ox::lim].bypass = ! limiterWorks;
            rack[ox::lim].ceilingDb = 0.0f;

            // After the delay lines have filled; then the fade, the latency and more.
            const int changeAt = setup.block * (1200 / setup.block + 1), total = changeAt + 2400;
            const auto asItWas = play (setup, rack, changeAt, total, nullptr, nullptr);

            for (const auto& change : changes)
            {
                if (change.limiterWorks != limiterWorks)
                    continue;
                const std::string where = std::string (change.name) + ", class " + std::to_string (setup.latencyClass) + " at "
                                          + std::to_string (setup.factor) + "x in blocks of " + std::to_string (setup.block);
                bool faded = false;
                const auto out = play (setup, rack, changeAt, total, &change, &faded);
                EXPECT_TRUE (faded) << where << ": the change starts a fade";

                float worst = 0.0f;
                int worstAt = -1;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < total; ++i)
                        if (std::abs (out[c][(size_t) i] - asItWas[c][(size_t) i]) > worst)
                        {
                            worst = std::abs (out[c][(size_t) i] - asItWas[c][(size_t) i]);
                            worstAt = i;
                        }
                EXPECT_LE (worst, 1.0e-6f) << where << ": sample " << worstAt << ", " << worstAt - changeAt << " after the change";
            }
        }
}

TEST (DspEngine, WholeRackEmphasisAppliesAtTheOversampledRate)
{
    // A +12 dB bell at 1 kHz with no restore (mirror 0) shows where the pair is designed.
    auto rack = allBypassed();
    auto& emph = rack[ox::slow];
    emph.emphasisOn = true;
    emph.emphasisScope = 1;
    emph.emphasisRoute = 1; // detector only still goes around the whole rack
    emph.emphasis.bands[0] = { 1, 1000.0f, 12.0f, 0.707f, true };
    emph.emphasis.mirror = 0.0f;

    auto engine = makeEngine (48000.0, 2, 1, rack);
    long phase = 0;
    auto out = runSine (*engine, 1000.0, 0.05, 24000, 512, phase, &rack);
    const double reference = 20.0 * std::log10 (0.05 / std::sqrt (2.0));
    EXPECT_NEAR (rmsDb (out, 12000, 24000) - reference, 12.0, 0.1);

    for (int factor : { 4, 16, 1 })
    {
        engine->setOversamplingFactor (factor);
        ASSERT_EQ (engine->oversamplingFactor, factor);
        out = runSine (*engine, 1000.0, 0.05, 24000, 512, phase, &rack);
        EXPECT_NEAR (rmsDb (out, 12000, 24000) - reference, 12.0, 0.1) << factor;
        EXPECT_DOUBLE_EQ (engine->playingRackEmphasis (ox::slow).sampleRate, 48000.0 * factor);
    }

    // With the route off, or the scope on the station itself, nothing happens around the rack.
    for (int route : { 0, 2 })
    {
        auto off = rack;
        off[ox::slow].emphasisRoute = route;
        off[ox::slow].emphasisScope = route == 0 ? 1 : 0;
        applySettings (*engine, off);
        EXPECT_FALSE (engine->hasRackEmphasis()) << route;
        out = runSine (*engine, 1000.0, 0.05, 24000, 512, phase, &off);
        EXPECT_NEAR (rmsDb (out, 12000, 24000) - reference, 0.0, 0.1) << route;
    }
}

namespace
{
// Only the fast compressor works, fast and hard, so it flattens loud bursts.
Rack hardFastCompressorOnly()
{
    auto rack = allBypassed();
    auto& comp = rack[ox::fast];
    comp.bypass = false;
    comp.thresholdDb = -30.0f;
    comp.ratio = 20.0f;
    comp.attackMs = 0.02f;
    comp.releaseMs = 50.0f;
    comp.kneeDb = 0.0f;
    comp.blend = 0.0f;
    return rack;
}

// Loud bursts over a quiet tone on channel 0 (the one measured), silence on channel 1, in
// blocks of `block` samples; `afterEachBlock` looks on after each.
void feedBursts (ox::DspEngine& engine, const Rack& rack, int numBlocks, int block = 480, const std::function<void()>& afterEachBlock = {})
{
    juce::AudioBuffer<float> buffer (2, block);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int k = 0; k < block; ++k)
        {
            const int i = b * block + k;
            const float burst = (i % 4800) < 240 ? 0.9f : 0.03f;
            buffer.setSample (0, k, burst * std::sin (0.05f * (float) i));
            buffer.setSample (1, k, 0.0f);
        }
        applySettings (engine, rack);
        engine.process (buffer);
        if (afterEachBlock)
            afterEachBlock();
    }
}
} // namespace

TEST (DspEngine, CrestGiveBackAndScopesFollowChannelZero)
{
    // A fast, hard compressor flattens loud bursts over a quiet tone: less crest after it.
    const auto rack = hardFastCompressorOnly();

    for (int factor : { 1, 4 })
    {
        auto engine = makeEngine (48000.0, 2, factor, rack);
        feedBursts (*engine, rack, 100);
        EXPECT_GT (engine->crestBackDb[ox::fast], 1.0f) << factor;
        for (float c : engine->crestBackDb)
            EXPECT_GE (c, 0.0f);

        // Every station's ring runs at the host rate, even a bypassed one.
        for (const auto& ring : engine->scopes)
            EXPECT_EQ (ring.writeIndex, 48000 & ox::ScopeRing::mask) << factor;
    }
}

TEST (DspEngine, CrestGiveBackKeepsUpWithSmallBlocks)
{
    // The read-out is worked out again whenever 5 ms of audio (240 samples at 48 kHz) have
    // passed since the last time: on every block that long, and on every few shorter ones.
    const auto rack = hardFastCompressorOnly();
    struct Case
    {
        int block, refreshedWithin;
    };
    for (const auto& c : { Case { 17, 15 }, Case { 64, 4 }, Case { 480, 1 } })
    {
        auto engine = makeEngine (48000.0, 2, 1, rack);
        std::vector<float> readings;
        feedBursts (*engine, rack, 48000 / c.block, c.block, [&]
                    { readings.push_back (engine->crestBackDb[ox::fast]); });

        EXPECT_GT (readings.back(), 1.0f) << c.block;
        // From the first burst's end on, the windows move on every block.
        EXPECT_LE (longestRun (readings, (size_t) (480 / c.block + 1)), c.refreshedWithin) << c.block;
    }
}

TEST (DspEngine, BypassedStationsPassTheirInputToTheirScopesAndGiveBackNoCrest)
{
    // The compressor works first in the rack; everything after it is bypassed, so each later
    // ring sees what the station before it put out. Only the limiter keeps its look-ahead
    // when bypassed, so it shows the same signal later.
    const auto rack = hardFastCompressorOnly();

    for (int factor : { 1, 4 })
    {
        auto engine = makeEngine (48000.0, 2, factor, rack);
        ASSERT_GT (engine->playingStation (ox::lim).latencySamples, 0);
        feedBursts (*engine, rack, 20);

        EXPECT_GT (engine->crestBackDb[ox::fast], 1.0f) << factor;
        const auto& order = engine->playingLayout().order;
        ASSERT_EQ (order[0], (int) ox::fast);
        for (int p = 1; p < ox::numStations; ++p)
        {
            const int s = order[p];
            EXPECT_EQ (engine->crestBackDb[s], 0.0f) << factor << " " << s;
            EXPECT_EQ (engine->playingStation (s).gainReductionDb, 0.0f) << factor << " " << s;

            const auto& ring = engine->scopes[s];
            const auto& before = engine->scopes[order[p - 1]];
            ASSERT_EQ (ring.writeIndex, before.writeIndex);
            int differing = 0;
            for (int i = 0; i < ring.writeIndex; ++i)
                differing += ring.data[i] != before.data[i] ? 1 : 0;
            if (s == ox::lim)
                EXPECT_GT (differing, ring.writeIndex / 2) << factor;
            else
                EXPECT_EQ (differing, 0) << factor << " " << s;
        }
    }
}

TEST (DspEngine, PlainAndAvx2BuildsGiveIdenticalOutputMetersAndScopes)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";
    auto rack = ox::test::defaultRack();
    for (auto& s : rack)
        s.bypass = false;

    const bool avx2WasAllowed = ox::simd::avx2Allowed().load();
    for (int factor : { 1, 4 })
    {
        std::unique_ptr<ox::DspEngine> engines[2] = { makeEngine (48000.0, 2, factor, rack), makeEngine (48000.0, 2, factor, rack) };
        long phases[2] {};
        for (int run = 0; run < 6; ++run)
        {
            std::vector<float> outs[2];
            for (int e = 0; e < 2; ++e)
            {
                ox::simd::avx2Allowed().store (e == 1);
                outs[e] = runSine (*engines[e], 440.0 * (run + 1), 0.7, 1500, 333, phases[e], &rack);
            }
            ASSERT_EQ (outs[0], outs[1]) << factor << " " << run;
        }
        for (int s = 0; s < ox::numStations; ++s)
        {
            EXPECT_EQ (engines[0]->crestBackDb[s], engines[1]->crestBackDb[s]) << factor << " " << s;
            const auto& a = engines[0]->scopes[s];
            const auto& b = engines[1]->scopes[s];
            ASSERT_EQ (a.writeIndex, b.writeIndex);
            EXPECT_TRUE (std::equal (a.data, a.data + a.writeIndex, b.data)) << factor << " " << s;
        }
    }
    ox::simd::avx2Allowed().store (avx2WasAllowed);
}

TEST (DspEngine, AutomaticGainMatchesTheOutputPeakToTheInput)
{
    auto rack = quietStation();
    rack[ox::fast].outputGainDb = -9.0f;
    auto engine = makeEngine (48000.0, 1, 4, rack);
    engine->autoGain.setMode (2);
    long phase = 0;
    const auto out = runSine (*engine, 300.0, 0.5, 3 * 48000, 512, phase, &rack);
    EXPECT_NEAR (rmsDb (out, out.size() - 4800, out.size()), 20.0 * std::log10 (0.5 / std::sqrt (2.0)), 0.2);
    EXPECT_NEAR (engine->autoGain.gainDb, 9.0, 0.5);

    engine->autoGain.setMode (0);
    const auto off = runSine (*engine, 300.0, 0.5, 4800, 512, phase, &rack);
    EXPECT_EQ (engine->autoGain.gainDb, 0.0);
    EXPECT_NEAR (rmsDb (off, 2400, 4800), 20.0 * std::log10 (0.5 / std::sqrt (2.0)) - 9.0, 0.2);
}

TEST (DspEngine, ProcessAllocatesNothingAtAnyFactorEvenDuringAFade)
{
    struct Case
    {
        int latencyClass;
        int factor;
    };
    for (auto c : { Case { 0, 1 }, Case { 2, 2 }, Case { 1, 4 }, Case { 2, 8 }, Case { 2, 16 } })
    {
        auto rack = ox::test::defaultRack();
        for (auto& s : rack)
        {
            s.bypass = false;
            s.emphasisOn = true;
            s.autoStage = true;
        }
        auto engine = makeEngine (48000.0, c.latencyClass, c.factor, rack);
        engine->autoGain.setMode (2);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::AudioBuffer<float> mono (1, 300);
        juce::AudioBuffer<float> longBlock (2, 1500);
        for (int k = 0; k < 512; ++k)
            buffer.setSample (0, k, std::sin (0.05f * (float) k));

        ox::test::AllocationCounter counter;
        for (int b = 0; b < 8; ++b)
        {
            if (b == 2)
            {
                auto changed = layoutOf (rack);
                std::swap (changed.order[0], changed.order[3]);
                ox::test::handOverLayout (*engine, changed);
            }
            if (b == 3 || b == 5) // new models and look-aheads fade in through the standby bank
            {
                rack[ox::sat].model = b;
                rack[ox::lim].model = b == 3 ? 3 : 1;
                rack[ox::lim].lookaheadMs = 0.2f * (float) b;
            }
            applySettings (*engine, rack);
            engine->delta = b >= 4 && b < 7;
            engine->mix = b % 2 ? 0.5f : 1.0f;
            engine->outputGainDb = (float) b;
            engine->process (buffer);
            engine->process (mono);
            engine->process (longBlock);
        }
        EXPECT_EQ (counter.count(), 0) << c.factor;
    }
}
