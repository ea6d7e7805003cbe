#include "support/AllocationCounter.h"
#include "support/Signals.h"
#include "support/StationRig.h"
#include "support/StationRunner.h"

#include <gtest/gtest.h>

using ox::StationProcessor;
using ox::StationSettings;
using ox::test::concat;
using ox::test::constant;
using ox::test::StationRig;

namespace
{
constexpr double fs = 48000.0;

/** A compressor that never compresses, so the frame's own gain is all there is to hear. */
StationSettings transparent()
{
    StationSettings s;
    s.ratio = 1.0f;
    return s;
}

/** A Clean VCA that takes exactly 6.02 dB off a 0.5 DC input (a quarter of its energy). */
StationSettings halving()
{
    StationSettings s;
    s.thresholdDb = (float) (-6.0206 - 6.0206 / 0.75);
    s.kneeDb = 0.0f;
    s.attackMs = 0.0f;
    s.autoStage = true;
    return s;
}

std::vector<float> programme (int numSamples, unsigned seed)
{
    // Noise under a swelling tone with a loud burst: every stage of every model gets to work.
    auto x = ox::test::sine (numSamples, 180.0, fs, 0.3);
    const auto noise = ox::test::whiteNoise (numSamples, seed, 0.2);
    for (int n = 0; n < numSamples; ++n)
    {
        const double swell = 0.2 + 0.8 * std::abs (std::sin (M_PI * n / numSamples * 3.0));
        x[(size_t) n] = (float) (swell * (x[(size_t) n] + noise[(size_t) n]) * (n > numSamples / 3 && n < numSamples / 2 ? 3.0 : 1.0));
    }
    return x;
}

StationSettings withStationEmphasis (StationSettings s)
{
    s.emphasisOn = true;
    s.emphasisScope = 0;
    s.emphasisRoute = 2;
    s.emphasis.bands[0] = { 1, 2500.0f, 8.0f, 1.2f, true };
    s.emphasis.bands[1] = { 2, 100.0f, -5.0f, 0.707f, true };
    s.emphasis.musicalOn = true;
    s.emphasis.mirror = 0.8f;
    return s;
}
} // namespace

TEST (StationProcessor, BypassWithoutLatencyLeavesTheBlockUntouched)
{
    for (int type : { 0, 1, 2, 3, 5 }) // every station but the limiter, which has a look-ahead
    {
        auto s = transparent();
        s.ratio = 8.0f;
        s.outputGainDb = 6.0f;
        s.mix = 0.5f;
        s.bypass = true;
        StationRig rig (type, s);
        const auto in = programme (3000, 1);
        EXPECT_EQ (rig.run (in, 512), in) << "type " << type;
        EXPECT_EQ (rig.station.gainReductionDb, 0.0f);
        EXPECT_EQ (rig.station.latencySamples, 0);
    }
}

TEST (StationProcessor, BypassedLimiterDelaysByExactlyItsLatency)
{
    struct Case
    {
        int model;
        float lookMs;
        double rate;
        int expected;
    };
    const Case cases[] = { { 0, 1.5f, 48000.0, 72 }, { 1, 1.0f, 192000.0, 192 }, { 3, 1.0f, 192000.0, 48 }, { 2, 2.0f, 44100.0, 88 } };

    for (const auto& c : cases)
    {
        StationSettings s;
        s.model = c.model;
        s.lookaheadMs = c.lookMs;
        s.bypass = true;
        StationRig rig (ox::StationType::lim, s, c.rate);
        EXPECT_EQ (rig.station.latencySamples, c.expected) << "model " << c.model << " at " << c.rate;

        const auto in = programme (4000, 8);
        const auto out = rig.run (in, 333);
        for (size_t n = 0; n < in.size(); ++n)
            ASSERT_EQ (out[n], n >= (size_t) c.expected ? in[n - (size_t) c.expected] : 0.0f) << n;
        EXPECT_EQ (rig.station.gainReductionDb, 0.0f);
    }
}

TEST (StationProcessor, LatencyFollowsANewRateWithoutNewSettings)
{
    StationSettings s;
    s.lookaheadMs = 2.0f;
    s.bypass = true;
    StationRig rig (ox::StationType::lim, s, 48000.0);
    EXPECT_EQ (rig.station.latencySamples, 96);

    for (auto [rate, expected] : { std::pair { 96000.0, 192 }, { 44100.0, 88 }, { 192000.0, 384 } })
    {
        rig.station.prepare (rate, 4096, 2);
        EXPECT_EQ (rig.station.latencySamples, expected) << rate;

        std::vector<float> impulse (1000, 0.0f);
        impulse[0] = 1.0f;
        const auto out = rig.run (impulse);
        EXPECT_EQ (std::find (out.begin(), out.end(), 1.0f) - out.begin(), expected) << rate;
    }
}

TEST (StationProcessor, DryPathStaysCurrentWhileTheMixIsFull)
{
    // The dry path runs through the limiter's look-ahead delay even at mix 1, so when the mix is
    // turned down the dry signal is the input of L samples ago, never audio from long before.
    StationSettings full;
    full.lookaheadMs = 1.0f; // 48 samples
    full.ceilingDb = 0.0f;
    auto half = full;
    half.mix = 0.5f;

    const auto in = programme (9600, 9);
    const auto wet = StationRig (ox::StationType::lim, full).run (in);

    StationRig rig (ox::StationType::lim, full);
    const auto first = rig.run (std::vector<float> (in.begin(), in.begin() + 4800));
    rig.station.setSettings (half);
    const auto second = rig.run (std::vector<float> (in.begin() + 4800, in.end()));

    const int latency = rig.station.latencySamples;
    ASSERT_EQ (latency, 48);
    for (size_t k = 0; k < second.size(); ++k)
    {
        const size_t n = k + 4800;
        const float dry = (second[k] - 0.5f * wet[n]) / 0.5f;
        ASSERT_NEAR (dry, in[n - (size_t) latency], 1e-5) << n;
    }
}

TEST (StationProcessor, MixBlendsWetWithTheAlignedDryPath)
{
    auto s = withStationEmphasis (StationSettings {});
    s.thresholdDb = -30.0f;
    const auto in = programme (20000, 2);
    const auto wet = StationRig (ox::StationType::fast, s).run (in);

    for (float mix : { 0.0f, 0.25f, 0.5f })
    {
        s.mix = mix;
        const auto out = StationRig (ox::StationType::fast, s).run (in);
        for (size_t n = 0; n < in.size(); ++n)
            ASSERT_NEAR (out[n], mix * wet[n] + (1.0f - mix) * in[n], 1e-6) << "mix " << mix << " sample " << n;
    }
}

TEST (StationProcessor, OutputGainStepGlidesWithoutClicks)
{
    const double step = ox::test::dbToGain (6.0);
    for (int blockSize : { 1, 17, 64, 512, 4096 })
    {
        StationRig rig (ox::StationType::fast, transparent());
        const float in = 0.25f;
        EXPECT_EQ (rig.run (constant (4096, in), blockSize).back(), in); // 0 dB: untouched

        auto s = transparent();
        s.outputGainDb = 6.0f;
        rig.station.setSettings (s);
        const auto out = rig.run (constant ((int) (3.0 * fs), in), blockSize);

        float largestStep = 0.0f;
        for (size_t n = 1; n < out.size(); ++n)
            largestStep = std::max (largestStep, std::abs (out[n] - out[n - 1]));
        EXPECT_LT (largestStep, 3e-5f) << "block " << blockSize;
        EXPECT_EQ (out[0], in) << "the glide starts where the gain stood";

        // A time constant of 0.25 s: 1 - 1/e of the step after 0.25 s, whatever the block size.
        const double reached = out[(size_t) (0.25 * fs)] / in;
        EXPECT_NEAR (reached, 1.0 + (1.0 - std::exp (-1.0)) * (step - 1.0), 0.01) << "block " << blockSize;
        EXPECT_NEAR (out.back() / in, step, 2e-3) << "block " << blockSize;
    }
}

TEST (StationProcessor, ResultsDoNotDependOnTheBlockSize)
{
    struct Case
    {
        int type, model;
        float blend;
    };
    const Case cases[] = { { 0, 0, 0.0f }, { 0, 1, 0.0f }, { 0, 2, 0.3f }, { 1, 3, 0.5f }, { 1, 4, 1.0f }, { 2, 0, 0.5f }, { 2, 1, 0.0f }, { 2, 2, 1.0f } };
    const auto in = programme (12000, 3);

    for (const auto& c : cases)
    {
        auto s = withStationEmphasis (StationSettings {});
        s.model = c.model;
        s.blend = c.blend;
        s.thresholdDb = -28.0f;
        s.mix = 0.7f;
        s.outputGainDb = -3.0f;
        StationRig rig (c.type, s);
        const auto reference = rig.run (in, 4096);

        for (int blockSize : { 1, 17, 512 })
        {
            rig.station.reset();
            EXPECT_EQ (rig.run (in, blockSize), reference) << "type " << c.type << " model " << c.model << " block " << blockSize;
        }
    }
}

TEST (StationProcessor, SilenceAfterLoudInputLeavesNoNanOrDenormal)
{
    // A 5 ms release decays the states through the whole double range in the silence; at 75 ms
    // they would still stand near 1e-50 unless cut to 0 below 1e-30.
    for (float releaseMs : { 5.0f, 75.0f })
        for (int type : { 0, 1, 2 })
            for (int model = 0; model < (type == 2 ? 3 : 5); ++model)
            {
                auto s = withStationEmphasis (StationSettings {});
                s.model = model;
                s.blend = 0.5f;
                s.releaseMs = releaseMs;
                s.mix = 0.6f;
                StationRig rig (type, s);

                auto loud = programme (4800, 4);
                for (auto& v : loud)
                    v *= 30.0f; // far past full scale
                const auto out = rig.run (concat (loud, constant ((int) (4.0 * fs), 0.0f)));

                for (size_t n = 0; n < out.size(); ++n)
                    ASSERT_TRUE (ox::test::isCleanSample (out[n])) << "type " << type << " model " << model << " sample " << n;
                EXPECT_EQ (out.back(), 0.0f);

                const auto clean = [] (double v)
                { return v == 0.0 || std::isnormal (v); };
                // Detector and ballistics states are cut to 0 below 1e-30, not left to fade.
                const auto flushed = [] (double v)
                { return v == 0.0 || std::abs (v) >= 1e-30; };
                const auto& st = rig.station;
                EXPECT_TRUE (flushed (st.upGainDb)) << "type " << type << " model " << model << " release " << releaseMs;
                for (int c = 0; c < 2; ++c)
                {
                    for (double m : st.detectors[c].meanSquares)
                        EXPECT_TRUE (flushed (m));
                    EXPECT_TRUE (flushed (st.ballistics[c].attackState) && flushed (st.ballistics[c].slowState) && flushed (st.ballistics[c].releaseState))
                        << "type " << type << " model " << model << " release " << releaseMs;
                    for (const auto& section : st.emphasis[c].bandSections)
                        EXPECT_TRUE (clean (section.ic1eq) && clean (section.ic2eq));
                }
            }
}

TEST (StationProcessor, StatesThatCrossTheFlushInsideAChunkAreStillCut)
{
    // The compressors step most of their chunks without testing each state against 1e-30, where
    // no state can get down there. Each case starts the states under test at 3e-30 with a
    // coefficient of 0.96: in silence they pass 1e-30 some 27 samples into the 64-sample block,
    // and must be 0 at its end. The states not under test start at 1 with a coefficient of 0.99,
    // far from the flush, so they leave the choice to the states under test.
    struct Case
    {
        const char* name;
        int type, model;
        bool ballistics, meanSquares; // which states start low
        bool instantAttack = false; // attack coefficient 0: the attack state follows at once
    };
    const Case cases[] = {
        { "fast, Clean VCA: release and attack", ox::StationType::fast, 0, true, false },
        { "fast, Clean VCA, no attack time: release", ox::StationType::fast, 0, true, false, true },
        { "fast, Smooth Bus: release, slow release and attack", ox::StationType::fast, 1, true, false },
        { "slow, Opto: mean squares", ox::StationType::slow, 3, false, true },
        { "upward, Lift: mean squares", ox::StationType::up, 0, false, true },
        { "fast, Smooth Bus: every state", ox::StationType::fast, 1, true, true },
    };

    for (const auto& c : cases)
    {
        StationSettings s;
        s.model = c.model;
        s.blend = 0.5f;
        StationRig rig (c.type, s);
        auto& st = rig.station;
        ASSERT_GT (st.detectors[0].blend, 0.0) << c.name;
        if (c.model == 1)
            ASSERT_GT (st.ballistics[0].slowReleaseCoef, 0.0) << c.name;

        const double low = 3e-30, lowCoef = 0.96, high = 1.0, highCoef = 0.99;
        auto& b = st.ballistics[0];
        const double ballisticsStart = c.ballistics ? low : high, ballisticsCoef = c.ballistics ? lowCoef : highCoef;
        b.releaseState = b.attackState = ballisticsStart;
        b.slowState = b.slowReleaseCoef > 0.0 ? ballisticsStart : 0.0;
        b.releaseCoef = b.attackCoef = ballisticsCoef;
        if (c.instantAttack)
            b.attackCoef = 0.0;
        if (b.slowReleaseCoef > 0.0)
            b.slowReleaseCoef = ballisticsCoef;
        for (auto& d : st.detectors)
        {
            std::fill (std::begin (d.meanSquares), std::end (d.meanSquares), c.meanSquares ? low : high);
            d.rmsCoef = c.meanSquares ? lowCoef : highCoef;
        }

        rig.run (constant (64, 0.0f), 64);

        if (c.ballistics)
        {
            EXPECT_EQ (b.releaseState, 0.0) << c.name;
            EXPECT_EQ (b.slowState, 0.0) << c.name;
            EXPECT_EQ (b.attackState, 0.0) << c.name;
        }
        else if (c.type != ox::StationType::up)
        {
            EXPECT_GT (b.releaseState, 0.1) << c.name; // decayed, never cut
        }
        for (const auto& d : st.detectors)
        {
            for (double m : d.meanSquares)
            {
                if (c.meanSquares)
                    EXPECT_EQ (m, 0.0) << c.name;
                else
                    EXPECT_GT (m, 0.1) << c.name;
            }
        }
    }
}

TEST (StationProcessor, SamplesThatAreNotNumbersDoNotSilenceTheStation)
{
    for (int type = 0; type < ox::numStations; ++type)
    {
        StationRig rig (type, withStationEmphasis (StationSettings {}));
        auto left = programme (4800, 5);
        auto right = left;
        left[100] = std::numeric_limits<float>::quiet_NaN();
        left[200] = std::numeric_limits<float>::infinity();
        right[1000] = -std::numeric_limits<float>::quiet_NaN();
        right[4799] = -std::numeric_limits<float>::infinity();
        const auto [outLeft, outRight] = rig.runStereo (left, right);
        for (const auto* out : { &outLeft, &outRight })
        {
            for (size_t n = 0; n < out->size(); ++n)
                ASSERT_TRUE (std::isfinite ((*out)[n])) << "type " << type << " sample " << n;
            EXPECT_GT (std::abs ((*out)[4000]), 0.0f) << "type " << type;
        }
    }
}

TEST (StationProcessor, OnlyTheFirstTwoChannelsAreProcessed)
{
    auto s = transparent();
    s.outputGainDb = -6.0f;
    StationRig rig (ox::StationType::fast, s);
    std::vector<float> a (256, 0.5f), b (256, 0.5f), c (256, 0.5f);
    float* chans[3] = { a.data(), b.data(), c.data() };
    rig.station.process (chans, 3, 256);
    EXPECT_NEAR (a[10], 0.5 * ox::test::dbToGain (-6.0), 1e-6);
    EXPECT_NEAR (b[10], 0.5 * ox::test::dbToGain (-6.0), 1e-6);
    EXPECT_EQ (c, std::vector<float> (256, 0.5f));
}

TEST (StationProcessor, ResetPutsTheStageGainAtItsTargetAtOnce)
{
    StationProcessor st;
    st.type = ox::StationType::slow;
    st.prepare (fs, 512, 2);
    auto s = transparent();
    s.outputGainDb = 6.0f;
    st.setSettings (s);
    EXPECT_EQ (st.stageGain, 1.0f); // prepare's reset ran with the old settings
    st.reset();
    EXPECT_FLOAT_EQ (st.stageGain, (float) ox::test::dbToGain (6.0));

    std::vector<float> x (64, 0.1f);
    float* chans[1] = { x.data() };
    st.process (chans, 1, 64);
    EXPECT_FLOAT_EQ (x[0], 0.1f * (float) ox::test::dbToGain (6.0));
}

TEST (StationProcessor, StationEmphasisIsDesignedOnlyForItsOwnScope)
{
    StationProcessor st;
    st.type = ox::StationType::up;
    st.prepare (96000.0, 512, 2);

    const auto own = withStationEmphasis (StationSettings {});
    st.setSettings (own);
    for (const auto& f : st.emphasis)
    {
        EXPECT_EQ (f.config, own.emphasis);
        EXPECT_EQ (f.sampleRate, 96000.0);
        EXPECT_EQ (f.bandSections[0].type, 1);
        EXPECT_EQ (f.numPartials, 8);
    }

    for (auto change : { +[] (StationSettings& s)
                         { s.emphasisScope = 1; },
                         +[] (StationSettings& s)
                         { s.emphasisOn = false; } })
    {
        auto s = own;
        change (s);
        st.setSettings (s);
        for (const auto& f : st.emphasis)
        {
            EXPECT_EQ (f.config, ox::EmphasisConfig {});
            EXPECT_EQ (f.bandSections[0].type, 0);
            EXPECT_EQ (f.numPartials, 0);
        }
    }
}

TEST (StationProcessor, EmphasisThatStartsToRunNeverKicksTheOutput)
{
    // Four deep cuts on the audio path, restored as four steep boosts. The emphasis plays a loud
    // tone, is switched out of the path while a -60 dB tone follows, and back in: whatever ran
    // before the switch belongs to the loud tone, and the switch may not bring any of it back.
    // The quiet tone may leave with the gain the station was dialled to give (the upward
    // compressor's 24 dB, none for the others), within 12 dB.
    StationSettings deepCuts;
    deepCuts.thresholdDb = 0.0f;
    deepCuts.ratio = 20.0f;
    deepCuts.upMaxDb = 24.0f;
    deepCuts.releaseMs = 5.0f;
    deepCuts.emphasisOn = true;
    deepCuts.emphasisScope = 0;
    deepCuts.emphasisRoute = 2;
    for (int b = 0; b < 4; ++b)
        deepCuts.emphasis.bands[b] = { 1, 700.0f + 150.0f * (float) b, -30.0f, 2.0f, true };

    struct Switch
    {
        const char* name;
        void (*takeOut) (StationSettings&);
        bool compressorsOnly; // the other types run the restore on either route
    };
    const Switch switches[] = {
        { "emphasis switched on", [] (StationSettings& s)
          { s.emphasisOn = false; },
          false },
        { "route Off to Audio path", [] (StationSettings& s)
          { s.emphasisRoute = 0; },
          false },
        { "route Detector only to Audio path", [] (StationSettings& s)
          { s.emphasisRoute = 1; },
          true },
        { "bands switched on", [] (StationSettings& s)
          { for (auto& b : s.emphasis.bands) b.type = 0; },
          false },
        { "scope back to This station", [] (StationSettings& s)
          { s.emphasisScope = 1; },
          false },
        { "station switched on", [] (StationSettings& s)
          { s.bypass = true; },
          false },
    };

    const float quietPeak = 0.001f;
    const auto loud = ox::test::sine ((int) (0.2 * fs), 997.0, fs, 1.0);
    const auto quiet = ox::test::sine ((int) (0.3 * fs), 997.0, fs, quietPeak);

    for (int type : { ox::StationType::fast, ox::StationType::up, ox::StationType::sat, ox::StationType::clip })
    {
        const float dialled = type == ox::StationType::up ? (float) ox::test::dbToGain (24.0) : 1.0f;
        for (const auto& sw : switches)
        {
            if (sw.compressorsOnly && type != ox::StationType::fast && type != ox::StationType::up)
                continue;

            auto out = deepCuts;
            sw.takeOut (out);
            StationRig rig (type, deepCuts);
            rig.run (loud);
            rig.station.setSettings (out);
            rig.run (quiet);
            rig.station.setSettings (deepCuts);

            float after = 0.0f;
            for (float x : rig.run (quiet))
                after = std::max (after, std::abs (x));
            EXPECT_LE (after, 4.0f * dialled * quietPeak)
                << "type " << type << ", " << sw.name << ": " << 20.0 * std::log10 (after / (dialled * quietPeak)) << " dB over the dialled gain";
        }
    }
}

TEST (StationProcessor, PrepareAtANewRateReworksTheKeptSettings)
{
    // Settings handed over at 48 kHz, then a new rate: the station must behave exactly as one
    // that was given the same settings at the new rate.
    auto s = withStationEmphasis (StationSettings {});
    s.releaseMs = 40.0f;
    s.blend = 0.5f;
    const double newRate = 192000.0;

    StationProcessor moved;
    moved.type = ox::StationType::fast;
    moved.prepare (48000.0, 1024, 2);
    moved.setSettings (s);
    moved.prepare (newRate, 1024, 2);

    StationProcessor fresh;
    fresh.type = ox::StationType::fast;
    fresh.prepare (newRate, 1024, 2);
    fresh.setSettings (s);
    fresh.reset();

    EXPECT_EQ (moved.emphasis[1].sampleRate, newRate);
    auto a = programme (8192, 6), b = a;
    for (size_t start = 0; start < a.size(); start += 1024)
    {
        float* ca[1] = { a.data() + start };
        float* cb[1] = { b.data() + start };
        moved.process (ca, 1, 1024);
        fresh.process (cb, 1, 1024);
    }
    EXPECT_EQ (a, b);
}

TEST (StationProcessor, OversizedBlockIsWorkedInPieces)
{
    auto s = withStationEmphasis (StationSettings {});
    const auto in = programme (5000, 7);

    StationProcessor small;
    small.type = ox::StationType::fast;
    small.prepare (fs, 256, 2);
    small.setSettings (s);
    small.reset();
    auto x = in;
    float* chans[1] = { x.data() };
    small.process (chans, 1, (int) x.size()); // more than prepared for: no overrun

    EXPECT_EQ (x, StationRig (ox::StationType::fast, s).run (in, 256));
}

// --- automatic stage gain -------------------------------------------------------------------

namespace
{
struct AutoStageRig
{
    StationProcessor st;

    explicit AutoStageRig (const StationSettings& s)
    {
        st.type = ox::StationType::fast;
        st.prepare (fs, 480, 2);
        st.setSettings (s);
        st.reset();
    }

    /** Feeds `seconds` of DC in 10 ms blocks; the right channel carries `right`. */
    float feed (double seconds, float left, float right)
    {
        std::vector<float> l (480), r (480);
        for (int b = 0; b < (int) std::lround (seconds * 100.0); ++b)
        {
            std::fill (l.begin(), l.end(), left);
            std::fill (r.begin(), r.end(), right);
            float* chans[2] = { l.data(), r.data() };
            st.process (chans, 2, 480);
        }
        return l.back();
    }
};
} // namespace

TEST (StationAutoStage, MeasuresTheEnergyItTookAndFreezesAfterThreeSeconds)
{
    AutoStageRig rig (halving());
    rig.feed (0.14, 0.5f, 0.5f);
    EXPECT_FALSE (rig.st.autoStageHasGain);
    EXPECT_EQ (rig.st.autoStageGainDb, 0.0f);

    rig.feed (0.02, 0.5f, 0.5f); // 0.16 s counted
    EXPECT_TRUE (rig.st.autoStageHasGain);
    EXPECT_NEAR (rig.st.autoStageGainDb, 6.0206, 0.001);
    EXPECT_FALSE (rig.st.autoStageReady);

    rig.feed (2.9, 0.5f, 0.5f);
    EXPECT_TRUE (rig.st.autoStageReady);

    // Once ready the gain is frozen, even when the material changes.
    rig.feed (1.0, 0.25f, 0.25f);
    EXPECT_NEAR (rig.st.autoStageGainDb, 6.0206, 0.001);

    // And the station's output is back at its input level.
    EXPECT_NEAR (rig.feed (0.1, 0.5f, 0.5f), 0.5f, 1e-3f);
}

TEST (StationAutoStage, SilenceIsNeverCounted)
{
    AutoStageRig rig (halving());
    rig.feed (1.0, 0.0f, 0.0f);
    rig.feed (1.0, 1e-4f, 1e-4f); // -80 dBFS: a mean square of exactly 1e-8
    EXPECT_EQ (rig.st.autoStageSamples, 0);
    EXPECT_FALSE (rig.st.autoStageHasGain);
}

TEST (StationAutoStage, AnyChangedSettingRestartsTheMeasurementAndKeepsTheGain)
{
    AutoStageRig rig (halving());
    rig.feed (1.0, 0.5f, 0.5f);
    const auto counted = rig.st.autoStageSamples;
    rig.st.setSettings (halving()); // the same settings: the measurement goes on
    rig.feed (0.1, 0.5f, 0.5f);
    EXPECT_EQ (rig.st.autoStageSamples, counted + 4800);

    const std::function<void (StationSettings&)> changes[] = {
        [] (StationSettings& s)
        { s.mix = 0.99f; },
        [] (StationSettings& s)
        { s.bypass = true; },
        [] (StationSettings& s)
        { s.emphasis.bands[2].gain = 1.0f; },
        [] (StationSettings& s)
        { s.driveDb = 3.0f; }, // not even used by this station
    };
    for (const auto& change : changes)
    {
        auto s = halving();
        change (s);
        rig.st.setSettings (s);
        EXPECT_EQ (rig.st.autoStageSamples, 0);
        EXPECT_FALSE (rig.st.autoStageReady);
        EXPECT_NEAR (rig.st.autoStageGainDb, 6.0206, 0.001); // applied until a new one is measured
        rig.st.setSettings (halving());
        rig.feed (0.2, 0.5f, 0.5f);
    }
}

TEST (StationAutoStage, OnlyTheFirstChannelIsMeasured)
{
    // An unrestored +12 dB bell at 1 kHz changes the energy of a 1 kHz right channel and not
    // that of the DC on the left: measuring the right channel too would change the gain.
    auto s = halving();
    s.emphasisOn = true;
    s.emphasisScope = 0;
    s.emphasisRoute = 2;
    s.emphasis.mirror = 0.0f;
    s.emphasis.bands[0] = { 1, 1000.0f, 12.0f, 1.0f, true };

    const auto measure = [&] (int channels, bool toneFirst)
    {
        AutoStageRig rig (s);
        const auto tone = ox::test::sine (480 * 50, 1000.0, fs, 0.05);
        for (size_t start = 0; start < tone.size(); start += 480)
        {
            std::vector<float> dc (480, 0.5f), sine (tone.begin() + (long) start, tone.begin() + (long) start + 480);
            float* chans[2] = { toneFirst ? sine.data() : dc.data(), toneFirst ? dc.data() : sine.data() };
            rig.st.process (chans, channels, 480);
        }
        EXPECT_TRUE (rig.st.autoStageHasGain);
        return rig.st.autoStageGainDb;
    };

    EXPECT_EQ (measure (2, false), measure (1, false));
    EXPECT_GT (std::abs (measure (2, true) - measure (1, false)), 1.0f); // the tone does change a measurement
}

TEST (StationAutoStage, SwitchedOffTheMeasuredGainIsKeptButNotApplied)
{
    AutoStageRig rig (halving());
    rig.feed (1.0, 0.5f, 0.5f);
    auto off = halving();
    off.autoStage = false;
    rig.st.setSettings (off);
    EXPECT_NEAR (rig.feed (3.0, 0.5f, 0.5f), 0.25f, 1e-3f); // back to the plain 6 dB reduction
    EXPECT_NEAR (rig.st.autoStageGainDb, 6.0206, 0.001);
}

TEST (StationProcessor, AudioPathAllocatesNothing)
{
    for (int type = 0; type < ox::numStations; ++type)
    {
        auto s = withStationEmphasis (StationSettings {});
        s.mix = 0.5f;
        s.autoStage = true;
        StationRig rig (type, s);
        auto in = programme (2048, 10);
        auto changed = s;
        changed.emphasis.bands[0].gain = 3.0f;
        changed.lookaheadMs = 3.0f;
        changed.model = 1;

        ox::test::ScopedAllocationCount count;
        float* chans[2] = { in.data(), in.data() + 1024 };
        rig.station.process (chans, 2, 1024);
        rig.station.setSettings (changed);
        rig.station.process (chans, 2, 1024);
        rig.station.reset();
        EXPECT_EQ (count.allocations(), 0) << "type " << type;
    }
}

TEST (StationProcessor, EveryTypeAtTheSixteenTimesRates)
{
    // 24 and 48 kHz hosts at 16x: every time constant, filter and look-ahead is in samples of
    // these rates. Each type gives its measured gain, holds its ceiling, never gives a value that
    // is not a number or is subnormal, and gives the same bits in blocks of 1, 17, 512 and 4096
    // as in blocks of 4096.
    using Signal = std::vector<float>;
    struct Row
    {
        const char* name;
        int type;
        StationSettings settings;
        Signal (*signal) (double rate);
        void (*check) (const Signal& in, const Signal& out, const StationProcessor& st, double rate);
    };

    StationSettings vca; // "Clean VCA": -20 dB threshold, 4:1, 6 dB knee, peak, 1 ms attack, 100 ms release
    StationSettings opto = vca;
    opto.model = 3;
    StationSettings lift;
    lift.thresholdDb = -18.0f;
    lift.ratio = 2.0f;
    lift.upMaxDb = 12.0f;
    StationSettings silk; // "Silk", no drive
    StationSettings limiter;
    limiter.lookaheadMs = 1.5f;
    limiter.ceilingDb = -1.0f;
    StationSettings clipper; // "Soft"
    clipper.driveDb = 12.0f;
    clipper.ceilingDb = -1.0f;

    static constexpr float ceiling = 0.89125094f; // -1 dB

    const Row rows[] = {
        { "fast Clean VCA", ox::StationType::fast, vca, [] (double r)
          { return concat (concat (constant ((int) (0.2 * r), 1.0f), constant ((int) (0.15 * r), 0.01f)), constant ((int) (0.02 * r), 0.0f)); },
          [] (const Signal& in, const Signal& out, const StationProcessor&, double r)
          {
              // 15 dB on 0 dBFS; 100 ms after the drop the 10-90 % release has let go of 8/9 of it.
              EXPECT_NEAR (-20.0 * std::log10 (out[(size_t) (0.2 * r) - 1] / in[(size_t) (0.2 * r) - 1]), 15.0, 0.01);
              EXPECT_NEAR (-20.0 * std::log10 (out[(size_t) (0.3 * r)] / in[(size_t) (0.3 * r)]), 15.0 / 9.0, 0.05);
          } },
        { "slow Opto", ox::StationType::slow, opto, [] (double r)
          { return concat (constant ((int) (0.2 * r), 1.0f), constant ((int) (0.05 * r), 0.0f)); },
          [] (const Signal& in, const Signal& out, const StationProcessor&, double r) // 35 % more than 15 dB
          { EXPECT_NEAR (-20.0 * std::log10 (out[(size_t) (0.2 * r) - 1] / in[(size_t) (0.2 * r) - 1]), 20.25, 0.01); } },
        { "up Lift", ox::StationType::up, lift, [] (double r)
          { return concat (constant ((int) (0.4 * r), 0.01f), constant ((int) (0.02 * r), 0.0f)); },
          [] (const Signal& in, const Signal& out, const StationProcessor&, double r) // 2:1 under -18 dB: -40 dB gets 11 dB, once the 100 ms release has brought it up
          { EXPECT_NEAR (20.0 * std::log10 (out[(size_t) (0.4 * r) - 1] / in[(size_t) (0.4 * r) - 1]), 11.0, 0.01); } },
        { "sat Silk", ox::StationType::sat, silk, [] (double r)
          {
              // A -40 dB tone on a DC offset of the same size, which the 10 Hz blocker takes out.
              auto x = ox::test::sine ((int) (0.3 * r), 1000.0, r, 0.01);
              for (auto& v : x)
                  v += 0.01f;
              return concat (x, constant ((int) (0.02 * r), 0.0f)); },
          [] (const Signal& in, const Signal& out, const StationProcessor&, double r)
          {
              const size_t from = (size_t) (0.2 * r), to = (size_t) (0.3 * r);
              EXPECT_NEAR (ox::test::toneLevelDb (out, from, to, 1000.0, r), ox::test::toneLevelDb (in, from, to, 1000.0, r), 0.01);
              double mean = 0.0;
              for (size_t n = from; n < to; ++n)
                  mean += out[n];
              EXPECT_LT (std::abs (mean / (double) (to - from)), 1.0e-5); // 60 dB under the offset
          } },
        { "lim Clean", ox::StationType::lim, limiter, [] (double r)
          {
              const auto noise = ox::test::whiteNoise ((int) (0.1 * r), 3, 10.0 * ceiling);
              return concat (concat (Signal (noise.begin(), noise.end()), constant ((int) (0.05 * r), 2.0f)), constant ((int) (0.05 * r), 0.0f)); },
          [] (const Signal&, const Signal& out, const StationProcessor& st, double r)
          {
              EXPECT_EQ (st.latencySamples, r < 500000.0 ? 576 : 1152); // 1.5 ms
              EXPECT_LE (ox::test::peakOf (out), ceiling * (1.0f + 1.0e-6f));
              // A constant level over the ceiling leaves at exactly the ceiling.
              EXPECT_NEAR (out[(size_t) (0.15 * r) - 1 + (size_t) st.latencySamples], ceiling, 1.0e-6);
          } },
        { "clip Soft", ox::StationType::clip, clipper, [] (double r)
          {
              const auto noise = ox::test::whiteNoise ((int) (0.1 * r), 4, 10.0 * ceiling);
              return concat (concat (ox::test::sine ((int) (0.1 * r), 1000.0, r, 0.001), Signal (noise.begin(), noise.end())), constant ((int) (0.02 * r), 0.0f)); },
          [] (const Signal& in, const Signal& out, const StationProcessor&, double r)
          {
              // Small signals pass with the 12 dB drive; loud ones stay within the ceiling.
              const size_t to = (size_t) (0.1 * r);
              EXPECT_NEAR (ox::test::toneLevelDb (out, 0, to, 1000.0, r) - ox::test::toneLevelDb (in, 0, to, 1000.0, r), 12.0, 0.01);
              EXPECT_LE (ox::test::peakOf (out), ceiling * (1.0f + 1.0e-6f));
          } },
    };

    for (double rate : { 384000.0, 768000.0 })
        for (const auto& row : rows)
        {
            const auto in = row.signal (rate);
            StationRig rig (row.type, row.settings, rate);
            auto left = in, right = in;
            ox::test::runStation (rig.station, left, right, { 4096 }, [&] (int)
                                  { return row.settings; });

            const auto where = ::testing::Message() << row.name << " at " << rate;
            SCOPED_TRACE (where);
            row.check (in, left, rig.station, rate);
            for (size_t n = 0; n < left.size(); ++n)
                ASSERT_TRUE (ox::test::isCleanSample (left[n])) << "sample " << n;
            EXPECT_EQ (left, right);

            StationRig mixed (row.type, row.settings, rate);
            auto mixedLeft = in, mixedRight = in;
            ox::test::runStation (mixed.station, mixedLeft, mixedRight, { 1, 17, 512, 4096 }, [&] (int)
                                  { return row.settings; });
            EXPECT_EQ (mixedLeft, left);
        }
}
