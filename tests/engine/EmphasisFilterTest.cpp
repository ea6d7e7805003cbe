#include "engine/EmphasisFilter.h"
#include "engine/SimdDispatch.h"
#include "support/DefaultSettings.h"
#include "support/Signals.h"
#include "support/StationRig.h"

#include <gtest/gtest.h>

using ox::EmphasisBandConfig;
using ox::EmphasisConfig;
using ox::EmphasisFilter;

namespace
{
EmphasisBandConfig band (int type, float freq, float gain, float q)
{
    EmphasisBandConfig b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    return b;
}

/** Every kind of restorable emphasis at once: a bell, both shelves, a Musical band and the stage. */
EmphasisConfig richConfig (float mirror)
{
    EmphasisConfig c;
    c.bands[0] = band (1, 900.0f, 9.0f, 1.5f);
    c.bands[1] = band (2, 120.0f, -6.0f, 0.707f);
    c.bands[2] = band (3, 6000.0f, 5.0f, 0.9f);
    c.bands[3] = band (6, 220.0f, 4.0f, 2.0f);
    c.musicalOn = true;
    c.musicalNote = 40;
    c.musicalGain = -8.0f;
    c.partials = 6;
    c.mirror = mirror;
    return c;
}

/** Steady gain in dB of pre then restore on a sine, measured after the filters have settled. */
double preRestoreGainDb (const EmphasisConfig& cfg, double freq, double fs)
{
    EmphasisFilter f;
    f.configure (cfg, fs);
    const int n = (int) fs;
    const auto x = ox::test::sine (n, freq, fs, 0.5);
    std::vector<double> y ((size_t) n);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = f.processRestore (f.processPre (x[(size_t) i]));
    return ox::test::rmsDb (y, (size_t) n / 2, (size_t) n) - ox::test::rmsDb (x, (size_t) n / 2, (size_t) n);
}

/** The drawn pre-emphasis curve: the sum of the band and partial sections' responses. */
double drawnCurveDb (const EmphasisFilter& f, double freq)
{
    double db = 0.0;
    for (const auto& s : f.bandSections)
        db += ox::biquadResponseDb (s, freq, f.sampleRate);
    for (int n = 0; n < f.numPartials; ++n)
        db += ox::biquadResponseDb (f.partialSections[n], freq, f.sampleRate);
    return db;
}
} // namespace

TEST (EmphasisFilter, UnconfiguredFilterPassesEverySampleUnchanged)
{
    EmphasisFilter f;
    for (double x : ox::test::whiteNoise (1000, 7))
    {
        EXPECT_EQ (f.processPre (x), x);
        EXPECT_EQ (f.processRestore (x), x);
    }
}

TEST (EmphasisFilter, UnityMirrorRestoresNoiseExactly)
{
    for (double fs : ox::test::sampleRates)
    {
        EmphasisFilter f;
        f.configure (richConfig (1.0f), fs);
        ASSERT_GT (f.numPartials, 6);

        double worst = 0.0, emphasisSize = 0.0;
        const auto x = ox::test::whiteNoise (20000, 11);
        for (double v : x)
        {
            const double pre = f.processPre (v);
            emphasisSize = std::max (emphasisSize, std::abs (pre - v));
            worst = std::max (worst, std::abs (f.processRestore (pre) - v));
        }
        EXPECT_GT (emphasisSize, 0.1) << fs; // the emphasis really changes the signal
        EXPECT_LT (worst, 1e-9) << fs;
    }
}

TEST (EmphasisFilter, PassFiltersAreNotRestored)
{
    const double fs = 48000.0;
    EmphasisConfig c;
    c.bands[0] = band (4, 300.0f, 0.0f, 0.707f);
    c.bands[1] = band (1, 2000.0f, 6.0f, 1.0f);
    c.bands[2] = band (5, 8000.0f, 0.0f, 0.707f);

    EmphasisFilter f;
    f.configure (c, fs);
    EXPECT_FALSE (f.bandRestoreActive[0]);
    EXPECT_TRUE (f.bandRestoreActive[1]);
    EXPECT_FALSE (f.bandRestoreActive[2]);
    EXPECT_EQ (f.bandRestoreSections[0].type, 0);

    // Pre then restore leaves exactly the high pass and the low pass.
    ox::Biquad hp, lp;
    ox::designBiquad (hp, 4, 300.0, 0.0, (double) 0.707f, fs);
    ox::designBiquad (lp, 5, 8000.0, 0.0, (double) 0.707f, fs);
    double worst = 0.0;
    for (double v : ox::test::whiteNoise (20000, 3))
        worst = std::max (worst, std::abs (f.processRestore (f.processPre (v)) - lp.processForward (hp.processForward (v))));
    EXPECT_LT (worst, 1e-9);

    // What is left is the pass filters' response alone: the bell is undone.
    for (double freq : { 60.0, 2000.0, 12000.0 })
        EXPECT_NEAR (preRestoreGainDb (c, freq, fs), ox::biquadResponseDb (hp, freq, fs) + ox::biquadResponseDb (lp, freq, fs), 0.01) << freq;
    EXPECT_LT (preRestoreGainDb (c, 60.0, fs), -25.0);
}

TEST (EmphasisFilter, MirrorScalesTheRestore)
{
    struct Case
    {
        float mirror;
        double expectedDb;
    };
    const Case cases[] = { { 1.0f, 0.0 }, { 0.5f, 6.0 }, { 0.0f, 12.0 }, { 1.2f, -2.4 } };

    for (double fs : { 48000.0, 192000.0 })
        for (auto c : cases)
        {
            EmphasisConfig cfg;
            cfg.bands[0] = band (1, 1000.0f, 12.0f, 1.0f);
            cfg.mirror = c.mirror;
            EXPECT_NEAR (preRestoreGainDb (cfg, 1000.0, fs), c.expectedDb, 0.01) << "mirror " << c.mirror << " at " << fs;

            EmphasisFilter f;
            f.configure (cfg, fs);
            EXPECT_NEAR (ox::biquadResponseDb (f.bandRestoreSections[0], 1000.0, fs), c.mirror == 1.0f ? 12.0 : -12.0 * c.mirror, 1e-6);
        }
}

TEST (EmphasisFilter, MusicalBandPartialCountFollowsQ)
{
    const std::pair<double, int> cases[] = { { 0.1, 2 }, { 0.5, 5 }, { 0.707, 6 }, { 1.0, 7 }, { 2.0, 10 }, { 6.0, 17 }, { 10.0, 22 }, { 20.0, 32 }, { 0.01, 2 }, { 50.0, 32 } };

    for (auto [q, partials] : cases)
    {
        EmphasisConfig c;
        c.bands[2] = band (6, 100.0f, 3.0f, (float) q);
        EmphasisFilter f;
        f.configure (c, 48000.0);
        EXPECT_EQ (f.bandPartials[2], partials) << "Q " << q;
        EXPECT_EQ (f.numPartials, partials) << "Q " << q;
        EXPECT_EQ (f.bandSections[2].type, 0) << "the band's own section stays inactive";
        // Partial n sits at n f0 with Q min(60, 6n), so all carry the full gain at their centre.
        for (int n = 0; n < partials; ++n)
            EXPECT_NEAR (ox::biquadResponseDb (f.partialSections[n], 100.0 * (n + 1), 48000.0), 3.0, 0.05) << n;
    }
}

TEST (EmphasisFilter, MusicalBandsShareThePartialBudget)
{
    struct Case
    {
        std::vector<float> qs; // one Musical band per entry, from band 0 on
        bool stage;
        std::vector<int> expectedBands;
        int expectedStage;
    };
    const Case cases[] = {
        { { 20.0f, 20.0f, 20.0f }, false, { 12, 10, 10 }, 0 },
        { { 0.707f, 20.0f }, false, { 6, 26 }, 0 },
        { { 20.0f, 20.0f, 20.0f, 20.0f }, false, { 8, 8, 8, 8 }, 0 },
        { { 20.0f, 20.0f }, true, { 16, 16 }, 0 },
        { { 2.0f }, true, { 10 }, 8 },
    };

    for (const auto& c : cases)
    {
        EmphasisConfig cfg;
        for (size_t b = 0; b < c.qs.size(); ++b)
            cfg.bands[b] = band (6, 40.0f + 5.0f * (float) b, -3.0f, c.qs[b]);
        cfg.musicalOn = c.stage;

        EmphasisFilter f;
        f.configure (cfg, 96000.0);
        int total = 0;
        for (size_t b = 0; b < c.expectedBands.size(); ++b)
        {
            EXPECT_EQ (f.bandPartials[b], c.expectedBands[b]) << "band " << b << " of " << c.qs.size();
            total += c.expectedBands[b];
        }
        EXPECT_EQ (f.musicalPartials, c.expectedStage);
        EXPECT_EQ (f.numPartials, total + c.expectedStage);
    }
}

TEST (EmphasisFilter, PartialsStopBelowTwentyKilohertzAtEveryRate)
{
    // The same band keeps the same partials whatever the oversampling, and slots it cannot use
    // stay free for the musical stage.
    for (double fs : ox::test::sampleRates)
    {
        EmphasisConfig cfg;
        cfg.bands[0] = band (6, 5000.0f, 6.0f, 20.0f);
        cfg.musicalOn = true;
        cfg.partials = 16;
        EmphasisFilter f;
        f.configure (cfg, fs);
        EXPECT_EQ (f.bandPartials[0], 3) << fs; // 5, 10, 15 kHz; 20 kHz is out
        EXPECT_EQ (f.musicalPartials, 16) << fs;
        EXPECT_EQ (f.numPartials, 19) << fs;

        cfg.bands[0].freq = 4900.0f;
        f.configure (cfg, fs);
        EXPECT_EQ (f.bandPartials[0], 4) << fs;
    }

    // Where 0.45 fs is the lower limit it still holds: at 32 kHz a 4 kHz band stops below 14.4 kHz.
    EmphasisConfig cfg;
    cfg.bands[0] = band (6, 4000.0f, 6.0f, 20.0f);
    EmphasisFilter f;
    f.configure (cfg, 32000.0);
    EXPECT_EQ (f.bandPartials[0], 3);
}

TEST (EmphasisFilter, MusicalStageDesignsItsPartialSeries)
{
    EmphasisConfig cfg; // stage defaults: note 45 (110 Hz), -6 dB, Q 6, 8 partials
    cfg.musicalOn = true;
    EmphasisFilter f;
    f.configure (cfg, 48000.0);
    ASSERT_EQ (f.musicalPartials, 8);
    ASSERT_EQ (f.numPartials, 8);

    for (int n = 1; n <= 8; ++n)
    {
        const auto& s = f.partialSections[n - 1];
        const double g = s.a2 / s.a1;
        const double k = (1.0 / s.a1 - 1.0) / g - g;
        const double a = std::pow (10.0, -6.0 / 40.0);
        EXPECT_EQ (s.type, 1);
        EXPECT_NEAR (g, std::tan (M_PI * 110.0 * n / 48000.0), 1e-12) << n;
        EXPECT_NEAR (1.0 / (k * a), 6.0 * n, 1e-9) << n; // Q of partial n
        EXPECT_NEAR (ox::biquadResponseDb (s, 110.0 * n, 48000.0), -6.0, 1e-9) << n;
    }

    // The drawn curve dips at every partial and is flat between the far partials.
    EXPECT_LT (drawnCurveDb (f, 330.0), -5.9);
    EXPECT_GT (drawnCurveDb (f, 2000.0), -0.05);

    for (auto [asked, designed] : { std::pair { 0, 1 }, { 20, 16 }, { -3, 1 } })
    {
        cfg.partials = asked;
        f.configure (cfg, 48000.0);
        EXPECT_EQ (f.musicalPartials, designed) << asked;
    }
}

TEST (EmphasisFilter, ReconfigureKeepsStatesAndResetClearsThem)
{
    EmphasisFilter f;
    f.configure (richConfig (1.0f), 48000.0);
    for (double v : ox::test::whiteNoise (500, 5))
        f.processRestore (f.processPre (v));

    const auto before = f;
    auto changed = richConfig (0.7f);
    changed.bands[0].gain = -4.0f;
    f.configure (changed, 48000.0);

    const auto sameStates = [] (const ox::Biquad& a, const ox::Biquad& b)
    { return a.ic1eq == b.ic1eq && a.ic2eq == b.ic2eq; };
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_TRUE (sameStates (f.bandSections[n], before.bandSections[n]));
        EXPECT_TRUE (sameStates (f.bandRestoreSections[n], before.bandRestoreSections[n]));
    }
    for (int n = 0; n < EmphasisFilter::maxPartials; ++n)
    {
        EXPECT_TRUE (sameStates (f.partialSections[n], before.partialSections[n]));
        EXPECT_TRUE (sameStates (f.partialRestoreSections[n], before.partialRestoreSections[n]));
    }
    EXPECT_NE (f.bandSections[0].m1, before.bandSections[0].m1);
    EXPECT_NE (f.bandSections[0].ic1eq, 0.0);

    const auto designBeforeReset = f.bandSections[0];
    f.reset();
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE (sameStates (f.bandSections[n], ox::Biquad {}) && sameStates (f.bandRestoreSections[n], ox::Biquad {}));
    for (int n = 0; n < EmphasisFilter::maxPartials; ++n)
        EXPECT_TRUE (sameStates (f.partialSections[n], ox::Biquad {}) && sameStates (f.partialRestoreSections[n], ox::Biquad {}));
    EXPECT_EQ (f.bandSections[0].m1, designBeforeReset.m1); // the design stays
    EXPECT_EQ (f.bandSections[0].a1, designBeforeReset.a1);
}

TEST (EmphasisFilter, SectionsThatStartToRunStartFromRest)
{
    // Deep cuts played with a gain between pre and restore, as a compressor plays them, then
    // switched off and on again: the sections that wake must not bring back the states of their
    // last run, which no longer mirror each other. From rest the pair gives back its input from
    // the first sample; with the old states the steep restore would throw them out, loud.
    EmphasisConfig cuts;
    cuts.bands[0] = band (1, 900.0f, -30.0f, 2.0f);
    cuts.bands[1] = band (2, 150.0f, -20.0f, 0.707f);
    cuts.bands[2] = band (6, 330.0f, -30.0f, 4.0f);
    cuts.musicalOn = true;
    cuts.musicalGain = -30.0f;

    for (bool copied : { false, true })
    {
        EmphasisFilter f, designer;
        f.configure (cuts, 48000.0);
        for (double v : ox::test::whiteNoise (4000, 21))
            f.processRestore (0.25 * f.processPre (v));

        f.configure (EmphasisConfig {}, 48000.0);
        for (double v : ox::test::whiteNoise (100, 22))
            f.processRestore (f.processPre (v));

        if (copied)
        {
            designer.configure (cuts, 48000.0);
            f.copyDesignFrom (designer);
        }
        else
        {
            f.configure (cuts, 48000.0);
        }

        for (double v : ox::test::whiteNoise (2000, 23, 0.01))
            ASSERT_NEAR (f.processRestore (f.processPre (v)), v, 1e-9) << (copied ? "copied design" : "own design");
    }
}

TEST (EmphasisFilter, CopiedDesignSoundsLikeItsOwnDesignAndKeepsItsState)
{
    // Two channels with the same history under an old design; one takes the new design over
    // from a third filter, the other designs it itself. From then on they must agree exactly.
    const auto oldDesign = richConfig (1.0f);
    const auto newDesign = richConfig (0.6f);
    EmphasisFilter designed, copy, reference;
    copy.configure (oldDesign, 96000.0);
    reference.configure (oldDesign, 96000.0);
    for (double v : ox::test::whiteNoise (300, 9))
    {
        copy.processRestore (copy.processPre (v));
        reference.processRestore (reference.processPre (v));
    }

    designed.configure (newDesign, 96000.0);
    copy.copyDesignFrom (designed);
    reference.configure (newDesign, 96000.0);
    EXPECT_TRUE (copy.isDesignedFor (newDesign, 96000.0));
    EXPECT_NE (copy.bandSections[0].ic1eq, 0.0); // its own history stayed

    for (double v : ox::test::whiteNoise (2000, 10))
    {
        const double pre = copy.processPre (v);
        ASSERT_EQ (pre, reference.processPre (v));
        ASSERT_EQ (copy.processRestore (pre * 0.5), reference.processRestore (pre * 0.5));
    }
}

TEST (EmphasisFilter, ConfigureSkipsOnlyAnUnchangedDesign)
{
    EmphasisFilter f;
    auto cfg = richConfig (1.0f);
    f.configure (cfg, 48000.0);
    EXPECT_TRUE (f.isDesignedFor (cfg, 48000.0));
    EXPECT_FALSE (f.isDesignedFor (cfg, 96000.0));

    auto other = cfg;
    other.bands[3].q = 2.5f;
    EXPECT_FALSE (f.isDesignedFor (other, 48000.0));
    other = cfg;
    other.musicalNote = 41;
    EXPECT_FALSE (f.isDesignedFor (other, 48000.0));

    // A new rate really redesigns: the drawn bell sits at the same frequency.
    f.configure (cfg, 96000.0);
    EXPECT_EQ (f.sampleRate, 96000.0);
    EXPECT_NEAR (ox::biquadResponseDb (f.bandSections[0], 900.0, 96000.0), 9.0, 1e-9);
}

// The block forms, mono and with two channels side by side, must give exactly the per-sample
// result whatever the block size, for both kinds of restore.
TEST (EmphasisFilter, BlockProcessingEqualsPerSampleProcessing)
{
    for (float mirror : { 1.0f, 0.5f })
        for (int block : { 1, 17, 64, 512 })
        {
            const auto cfg = richConfig (mirror);
            EmphasisFilter ref[2], mono, pair[2];
            for (auto* f : { &ref[0], &ref[1], &mono, &pair[0], &pair[1] })
                f->configure (cfg, 96000.0);

            const auto left = ox::test::whiteNoise (3000, 3), right = ox::test::whiteNoise (3000, 4);
            std::vector<double> expected[2], pre[2];
            for (int c = 0; c < 2; ++c)
                for (double v : c == 0 ? left : right)
                {
                    const double p = ref[c].processPre (v);
                    pre[c].push_back (p);
                    expected[c].push_back (ref[c].processRestore (0.7 * p));
                }

            std::vector<double> monoOut (left.begin(), left.end());
            std::vector<double> out[2] = { { left.begin(), left.end() }, { right.begin(), right.end() } };
            for (size_t start = 0; start < monoOut.size(); start += (size_t) block)
            {
                const int n = (int) std::min ((size_t) block, monoOut.size() - start);
                mono.processPreBlock (monoOut.data() + start, n);
                EmphasisFilter::processPreBlock (pair[0], pair[1], out[0].data() + start, out[1].data() + start, n);
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_EQ (monoOut[start + (size_t) k], pre[0][start + (size_t) k]);
                    ASSERT_EQ (out[1][start + (size_t) k], pre[1][start + (size_t) k]);
                    monoOut[start + (size_t) k] *= 0.7;
                    out[0][start + (size_t) k] *= 0.7;
                    out[1][start + (size_t) k] *= 0.7;
                }
                mono.processRestoreBlock (monoOut.data() + start, n);
                EmphasisFilter::processRestoreBlock (pair[0], pair[1], out[0].data() + start, out[1].data() + start, n);
            }

            EXPECT_EQ (monoOut, expected[0]) << "mirror " << mirror << " block " << block;
            EXPECT_EQ (out[0], expected[0]) << "mirror " << mirror << " block " << block;
            EXPECT_EQ (out[1], expected[1]) << "mirror " << mirror << " block " << block;
        }
}

// The block forms run the cascade as a pipeline across vector lanes, in a plain and an AVX2
// build. Whatever the build, the number of sections, the block size (shorter than the pipeline
// or not) and whether the two channels share a design, every output sample must be exactly
// the per-sample result.
TEST (EmphasisFilter, BothBuildsOfTheBlockFormsEqualPerSampleProcessing)
{
    struct Case
    {
        const char* name;
        EmphasisConfig left, right;
    };

    EmphasisConfig oneBell;
    oneBell.bands[2] = band (1, 700.0f, 5.0f, 2.0f);
    auto otherBell = oneBell;
    otherBell.bands[2].freq = 1300.0f;
    EmphasisConfig fullBudget = richConfig (1.0f); // 32 partials and two more bands
    fullBudget.bands[3] = band (6, 55.0f, 3.0f, 20.0f);
    fullBudget.partials = 16;
    auto fewer = richConfig (1.0f);
    fewer.musicalOn = false;

    const Case cases[] = {
        { "rich, unity mirror", richConfig (1.0f), richConfig (1.0f) },
        { "rich, mirror 0.5", richConfig (0.5f), richConfig (0.5f) },
        { "one bell", oneBell, oneBell },
        { "full budget", fullBudget, fullBudget },
        { "channels with other coefficients", oneBell, otherBell },
        { "channels with other section counts", richConfig (1.0f), fewer },
    };

    const bool avx2WasAllowed = ox::simd::avx2Allowed().load();
    for (bool avx2 : { false, true })
    {
        ox::simd::avx2Allowed() = avx2;
        for (const auto& c : cases)
            for (int block : { 1, 3, 7, 64, 256 })
            {
                EmphasisFilter ref[2], mono, pair[2];
                for (auto* f : { &ref[0], &mono, &pair[0] })
                    f->configure (c.left, 48000.0);
                for (auto* f : { &ref[1], &pair[1] })
                    f->configure (c.right, 48000.0);

                const std::vector<double> in[2] = { ox::test::whiteNoise (1500, 31), ox::test::whiteNoise (1500, 32) };
                std::vector<double> expected[2];
                for (int ch = 0; ch < 2; ++ch)
                    for (double v : in[ch])
                        expected[ch].push_back (ref[ch].processRestore (0.8 * ref[ch].processPre (v)));

                auto monoOut = in[0];
                std::vector<double> out[2] = { in[0], in[1] };
                for (size_t start = 0; start < monoOut.size(); start += (size_t) block)
                {
                    const int n = (int) std::min ((size_t) block, monoOut.size() - start);
                    mono.processPreBlock (monoOut.data() + start, n);
                    EmphasisFilter::processPreBlock (pair[0], pair[1], out[0].data() + start, out[1].data() + start, n);
                    for (size_t k = start; k < start + (size_t) n; ++k)
                    {
                        monoOut[k] *= 0.8;
                        out[0][k] *= 0.8;
                        out[1][k] *= 0.8;
                    }
                    mono.processRestoreBlock (monoOut.data() + start, n);
                    EmphasisFilter::processRestoreBlock (pair[0], pair[1], out[0].data() + start, out[1].data() + start, n);
                }

                const auto where = std::string (c.name) + ", block " + std::to_string (block) + (avx2 ? ", AVX2 allowed" : ", plain");
                EXPECT_EQ (monoOut, expected[0]) << where;
                EXPECT_EQ (out[0], expected[0]) << where;
                EXPECT_EQ (out[1], expected[1]) << where;
            }
    }
    ox::simd::avx2Allowed() = avx2WasAllowed;
}

// Each station with its own emphasis on the audio must sound the same bit for bit whether the
// emphasis runs its plain or its AVX2 build.
TEST (EmphasisFilter, StationsSoundAlikeWithThePlainAndTheAvx2Build)
{
    if (! ox::simd::cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2: there is only the plain build";
    std::vector<float> left, right;
    for (double v : ox::test::whiteNoise (6000, 41, 0.4))
        left.push_back ((float) v);
    for (double v : ox::test::whiteNoise (6000, 42, 0.4))
        right.push_back ((float) v);

    const bool avx2WasAllowed = ox::simd::avx2Allowed().load();
    for (int type = 0; type < ox::numStations; ++type)
    {
        auto s = ox::test::defaultStationSettings (type);
        s.bypass = false;
        s.emphasisOn = true;
        s.emphasisScope = 0;
        s.emphasisRoute = 2;
        s.emphasis = richConfig (0.8f);

        std::pair<std::vector<float>, std::vector<float>> out[2];
        for (bool avx2 : { false, true })
        {
            ox::simd::avx2Allowed() = avx2;
            ox::test::StationRig rig (type, s, 96000.0);
            out[avx2 ? 1 : 0] = rig.runStereo (left, right, 480);
        }
        EXPECT_EQ (out[0].first, out[1].first) << "station " << type;
        EXPECT_EQ (out[0].second, out[1].second) << "station " << type;

        // The emphasis really was in the path: without it the station sounds otherwise.
        s.emphasisOn = false;
        ox::test::StationRig without (type, s, 96000.0);
        EXPECT_NE (without.runStereo (left, right, 480).first, out[0].first) << "station " << type;
    }
    ox::simd::avx2Allowed() = avx2WasAllowed;
}
