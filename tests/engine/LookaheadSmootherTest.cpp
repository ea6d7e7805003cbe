#include "engine/LookaheadSmoother.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using ox::LookaheadSmoother;

constexpr int clean = 0, punch = 1, autoModel = 2, wall = 3;

int capacityFor (double fs) { return (int) std::ceil (0.01 * fs) + 8; }

/** A linked two-channel look-ahead limiter built the way the limiter station builds it. */
struct TwoChannelLimiter
{
    LookaheadSmoother smoother;
    ox::DelayLine lines[2];
    double fs;

    explicit TwoChannelLimiter (double rate) : fs (rate)
    {
        smoother.prepare (capacityFor (fs));
        for (auto& l : lines)
            l.resize (capacityFor (fs) + 9);
    }

    void configure (float lookMs, int model, float ceiling, bool fromHistory)
    {
        smoother.configureForLimiter (fs, lookMs, 2, model, ceiling, fromHistory ? lines : nullptr, 2);
        for (auto& l : lines)
            l.setDelay (smoother.length);
    }

    void process (float& left, float& right, float ceiling)
    {
        const float g = smoother.step (std::max (std::abs (left), std::abs (right)), ceiling);
        left = g * lines[0].pushPop (left);
        right = g * lines[1].pushPop (right);
    }
};

/** Bursts up to 20 dB over the ceiling, one-channel peaks, falling ramps and gaps. */
std::vector<float> hotSignal (int n, unsigned seed, float ceiling)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const int section = (i / 900) % 4;
        const float over = 10.0f * ceiling; // +20 dB
        if (section == 0)
            x[(size_t) i] = over * u (rng);
        else if (section == 1)
            x[(size_t) i] = (i % 37 == 0) ? over : 0.1f * ceiling * u (rng);
        else if (section == 2)
            x[(size_t) i] = over * (1.0f - (float) (i % 900) / 1000.0f) * (i % 2 == 0 ? 1.0f : -1.0f);
        // section 3: silence
    }
    return x;
}
} // namespace

TEST (LookaheadSmoother, LonePeakGivesTheTriangleOfTheBoxChain)
{
    // "Punch" with a 4-sample look-ahead: one box stage of 5 samples.
    LookaheadSmoother s;
    s.prepare (capacityFor (1000.0));
    s.configureForLimiter (1000.0, 4.0f, 2, punch, 1.0f, nullptr, 0);
    ASSERT_EQ (s.length, 4);
    ASSERT_EQ (s.numBoxes, 1);
    ASSERT_EQ (s.boxLength, 5);

    ox::DelayLine line;
    line.resize (16);
    line.setDelay (s.length);

    const std::vector<float> expected { 1.0f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const float x = i == 2 ? 2.0f : 0.0f;
        const float g = s.step (std::abs (x), 1.0f);
        const float out = g * line.pushPop (x);
        EXPECT_FLOAT_EQ (g, expected[i]) << "sample " << i;
        EXPECT_EQ (s.outputGain, g);
        EXPECT_EQ (out, i == 6 ? 1.0f : 0.0f) << "sample " << i;
    }
}

TEST (LookaheadSmoother, LookaheadInSamplesPerModelAndRate)
{
    struct Case
    {
        double fs;
        float lookMs;
        int model;
        int expected;
    };
    const Case cases[] = {
        { 192000.0, 1.5f, clean, 288 },
        { 192000.0, 1.5f, punch, 288 },
        { 192000.0, 1.5f, autoModel, 288 },
        { 192000.0, 1.5f, wall, 72 },
        { 192000.0, 5.0f, clean, 960 },
        { 192000.0, 5.0f, wall, 240 },
        { 192000.0, 1.0f, wall, 48 },
        { 192000.0, 1.0f, punch, 192 },
        { 44100.0, 1.5f, clean, 66 },
        { 1000.0, 2.5f, clean, 3 }, // halves round away from zero
        { 44100.0, 0.001f, punch, 1 }, // rounds to 0, held at 1 sample
        { 44100.0, 0.0f, wall, 1 },
        { 48000.0, 20.0f, clean, 488 }, // cut to the capacity
        { 48000.0, 1.5f, -3, 72 }, // model index held to 0..3
        { 48000.0, 1.5f, 9, 18 },
    };

    for (const auto& c : cases)
    {
        LookaheadSmoother s;
        s.prepare (capacityFor (c.fs));
        s.configureForLimiter (c.fs, c.lookMs, 2, c.model, 1.0f, nullptr, 0);
        EXPECT_EQ (s.length, c.expected) << c.fs << " Hz, " << c.lookMs << " ms, model " << c.model;
    }
}

TEST (LookaheadSmoother, BoxStagesPerModelFitTheWindow)
{
    struct Case
    {
        float lookMs;
        int model;
        int boxes;
        bool autoRelease;
    };
    // At 1 kHz a look-ahead of n ms is n samples.
    const Case cases[] = {
        { 10.0f, clean, 3, false },
        { 10.0f, punch, 1, false },
        { 10.0f, autoModel, 4, true },
        { 40.0f, wall, 1, false },
        { 2.0f, autoModel, 2, true },
        { 1.0f, clean, 1, false },
    };
    for (const auto& c : cases)
    {
        for (int shape : { 1, 4 }) // the attack shape does not pick the box count of any model
        {
            LookaheadSmoother s;
            s.prepare (capacityFor (1000.0));
            s.configureForLimiter (1000.0, c.lookMs, shape, c.model, 1.0f, nullptr, 0);
            EXPECT_EQ (s.numBoxes, c.boxes) << "model " << c.model << " look " << c.lookMs;
            EXPECT_EQ (s.autoRelease, c.autoRelease);
            EXPECT_LE (s.numBoxes * (s.boxLength - 1) + 1, s.length + 1);
        }
    }
}

TEST (LookaheadSmoother, GainMeetsEachSampleAtOrBelowItsTarget)
{
    const double fs = 48000.0;
    const float ceiling = 0.5f;
    const auto x = hotSignal (12000, 7, ceiling);

    for (int model : { clean, punch, autoModel, wall })
    {
        for (float lookMs : { 0.01f, 0.3f, 1.5f, 5.0f })
        {
            LookaheadSmoother s;
            s.prepare (capacityFor (fs));
            s.configureForLimiter (fs, lookMs, 2, model, ceiling, nullptr, 0);
            const int L = s.length;

            float worst = 0.0f;
            for (size_t i = 0; i < x.size(); ++i)
            {
                const float g = s.step (std::abs (x[i]), ceiling);
                ASSERT_GT (g, 0.0f);
                ASSERT_LE (g, 1.0f);
                if (i >= (size_t) L)
                    worst = std::max (worst, g * std::abs (x[i - (size_t) L]));
            }
            EXPECT_LE (worst, ceiling * (1.0f + 1.0e-6f)) << "model " << model << " look " << lookMs;
            EXPECT_GT (worst, ceiling * 0.99f) << "the signal should drive the limiter to its ceiling";
        }
    }
}

TEST (LookaheadSmoother, ReconfiguringMidSignalKeepsTheCeiling)
{
    // The samples already waiting in the delay line were seen only by the old smoother; the new
    // one is primed from them, so none leaves above the ceiling during the change.
    struct Change
    {
        float fromMs;
        int fromModel;
        float toMs;
        int toModel;
    };
    const Change changes[] = {
        { 5.0f, punch, 0.5f, punch },
        { 0.5f, clean, 5.0f, clean },
        { 2.0f, clean, 2.0f, wall },
        { 1.5f, wall, 1.5f, autoModel },
        { 3.0f, autoModel, 0.02f, punch },
    };
    const float ceiling = 0.25f;

    for (const auto& c : changes)
    {
        for (int changeAt : { 400, 1446, 2000 }) // inside a burst, just after a peak, on a falling ramp
        {
            TwoChannelLimiter lim (48000.0);
            lim.configure (c.fromMs, c.fromModel, ceiling, true);
            const auto x = hotSignal (5000, 11, ceiling);

            float worst = 0.0f;
            for (int i = 0; i < (int) x.size(); ++i)
            {
                if (i == changeAt)
                    lim.configure (c.toMs, c.toModel, ceiling, true);
                float l = x[(size_t) i], r = 0.3f * x[(size_t) i];
                lim.process (l, r, ceiling);
                worst = std::max ({ worst, std::abs (l), std::abs (r) });
            }
            EXPECT_LE (worst, ceiling * (1.0f + 1.0e-6f))
                << c.fromMs << " ms model " << c.fromModel << " -> " << c.toMs << " ms model " << c.toModel
                << " at sample " << changeAt;
        }
    }
}

TEST (LookaheadSmoother, AutoReleaseSlowsAfterLongReduction)
{
    const double fs = 48000.0;

    // Samples from the end of a 6 dB reduction until the gain is back above 0.95.
    auto recoverySamples = [fs] (int holdSamples)
    {
        LookaheadSmoother s;
        s.prepare (capacityFor (fs));
        s.configureForLimiter (fs, 1.5f, 2, autoModel, 1.0f, nullptr, 0);
        for (int i = 0; i < holdSamples; ++i)
            s.step (2.0f, 1.0f);
        bool reduced = holdSamples > 1;
        for (int i = 0; i < (int) fs * 3; ++i)
        {
            const float g = s.step (0.0f, 1.0f);
            reduced = reduced || g < 0.6f;
            if (reduced && g >= 0.95f)
                return i;
        }
        return -1;
    };

    // After a lone peak the release runs at its 40 ms end: 90 % of the way from 0.5 back to 1
    // takes 40 ms, after the 1.5 ms look-ahead has passed.
    const double shortMs = 1000.0 * recoverySamples (1) / fs;
    EXPECT_GT (shortMs, 40.0);
    EXPECT_LT (shortMs, 45.0);

    // After two seconds at 6 dB the smoothed reduction has reached 6 dB and the release starts
    // at its 900 ms end; it speeds up as the reduction drains with its 250 ms time constant,
    // which puts 90 % of the way at about 150 ms.
    const double longMs = 1000.0 * recoverySamples ((int) fs * 2) / fs;
    EXPECT_GT (longMs, 140.0);
    EXPECT_LT (longMs, 165.0);
}

TEST (LookaheadSmoother, ResetThenRerunIsBitIdentical)
{
    const auto x = hotSignal (4000, 3, 1.0f);
    LookaheadSmoother s;
    s.prepare (capacityFor (96000.0));
    s.configureForLimiter (96000.0, 1.0f, 2, autoModel, 1.0f, nullptr, 0);

    std::vector<float> first, second;
    for (float v : x)
        first.push_back (s.step (std::abs (v), 1.0f));
    s.reset();
    for (float v : x)
        second.push_back (s.step (std::abs (v), 1.0f));
    EXPECT_EQ (first, second);
}

TEST (LookaheadSmoother, NothingAllocatesAfterPrepare)
{
    TwoChannelLimiter lim (192000.0);
    const auto x = hotSignal (3000, 5, 1.0f);

    ox::test::ScopedAllocationCount count;
    for (int model : { clean, punch, autoModel, wall })
    {
        lim.configure (5.0f, model, 1.0f, true);
        for (float v : x)
        {
            float l = v, r = -v;
            lim.process (l, r, 1.0f);
        }
        lim.smoother.resize (3, 4);
        lim.smoother.reset();
    }
    EXPECT_EQ (count.allocations(), 0);
}

TEST (LookaheadSmoother, BlocksGiveTheBitsOfSingleSteps)
{
    // The block form passes over the hold and the box stages while they rest at unity, and
    // runs each stage over the whole block otherwise. Against a twin stepped one sample at a
    // time, over bursts, peaks, ramps and silence (so that the stages leave unity and come back
    // to it) in blocks of every size up to the largest, the gains and the states stay equal.
    std::mt19937 rng (77);
    std::uniform_int_distribution<int> blockSize (1, LookaheadSmoother::maxBlock);

    for (double fs : { 48000.0, 192000.0 })
        for (int model : { clean, punch, autoModel, wall })
            for (float lookMs : { 0.01f, 0.3f, 1.5f, 5.0f })
            {
                const float ceiling = 0.5f;
                auto x = hotSignal (12000, 13, ceiling);
                for (size_t i = 9000; i < x.size(); ++i)
                    x[i] *= 0.05f; // under the ceiling for the rest

                LookaheadSmoother stepped, blocked;
                for (auto* s : { &stepped, &blocked })
                {
                    s->prepare (capacityFor (fs));
                    s->configureForLimiter (fs, lookMs, 2, model, ceiling, nullptr, 0);
                }

                std::vector<float> levels (x.size()), single (x.size()), block (x.size());
                for (size_t i = 0; i < x.size(); ++i)
                {
                    levels[i] = std::abs (x[i]);
                    single[i] = stepped.step (levels[i], ceiling);
                }
                for (size_t start = 0; start < x.size();)
                {
                    const int n = (int) std::min ((size_t) blockSize (rng), x.size() - start);
                    blocked.process (levels.data() + start, ceiling, block.data() + start, n);
                    start += (size_t) n;
                }

                const auto where = [&]
                { return "model " + std::to_string (model) + " look " + std::to_string (lookMs) + " at " + std::to_string (fs); };
                ASSERT_EQ (std::memcmp (single.data(), block.data(), single.size() * sizeof (float)), 0) << where();
                EXPECT_EQ (blocked.outputGain, stepped.outputGain) << where();
                EXPECT_EQ (blocked.counter, stepped.counter) << where();
                EXPECT_EQ (blocked.tail - blocked.head, stepped.tail - stepped.head) << where();
                EXPECT_EQ (blocked.releasedGain, stepped.releasedGain) << where();
                EXPECT_EQ (blocked.smoothedReductionDb, stepped.smoothedReductionDb) << where();
                for (int b = 0; b < stepped.numBoxes; ++b)
                {
                    EXPECT_EQ (blocked.boxes[(size_t) b].sum, stepped.boxes[(size_t) b].sum) << where() << " box " << b;
                    EXPECT_EQ (blocked.boxes[(size_t) b].index, stepped.boxes[(size_t) b].index) << where() << " box " << b;
                    EXPECT_EQ (blocked.boxes[(size_t) b].onesRun, stepped.boxes[(size_t) b].onesRun) << where() << " box " << b;
                    // After the quiet end every stage is back at exact unity, where blocks pass it over.
                    EXPECT_EQ (blocked.boxes[(size_t) b].sum, (double) blocked.boxLength) << where() << " box " << b;
                }
            }
}

TEST (LookaheadSmoother, HoldsTheCeilingAtAnyLevel)
{
    // Levels from under the ceiling to 1e36, in bursts that keep coming back to
    // unity: whatever the box stages held before, the gain each sample gets brings it to the
    // ceiling or under, however small that gain has to be. Stepped and in blocks alike.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> decade (-3.0, 36.0); // gains stay normal floats
    std::uniform_int_distribution<int> burst (1, 400);
    std::uniform_int_distribution<int> blockSize (1, LookaheadSmoother::maxBlock);

    const float ceiling = 0.1f;
    std::vector<float> levels;
    while (levels.size() < 60000)
    {
        const bool under = levels.size() % 3 == 0;
        const double level = under ? 0.05 : std::pow (10.0, decade (rng));
        for (int n = burst (rng); n > 0; --n)
            levels.push_back ((float) (level * (0.9 + 0.1 * std::abs (std::sin (0.01 * (double) levels.size())))));
    }

    for (bool blocked : { false, true })
        for (int model : { clean, punch, autoModel, wall })
        {
            LookaheadSmoother s;
            s.prepare (capacityFor (48000.0));
            s.configureForLimiter (48000.0, 1.5f, 2, model, ceiling, nullptr, 0);
            const auto L = (size_t) s.length;

            std::vector<float> gains (levels.size());
            if (blocked)
                for (size_t start = 0; start < levels.size();)
                {
                    const int n = (int) std::min ((size_t) blockSize (rng), levels.size() - start);
                    s.process (levels.data() + start, ceiling, gains.data() + start, n);
                    start += (size_t) n;
                }
            else
                for (size_t i = 0; i < levels.size(); ++i)
                    gains[i] = s.step (levels[i], ceiling);

            double worst = 0.0;
            size_t at = 0;
            for (size_t i = L; i < levels.size(); ++i)
            {
                const double out = std::abs ((double) gains[i] * (double) levels[i - L]);
                if (out > worst)
                {
                    worst = out;
                    at = i - L;
                }
            }
            EXPECT_LE (worst, ceiling * (1.0 + 1.0e-6))
                << (blocked ? "blocks" : "steps") << ", model " << model << ": " << 20.0 * std::log10 (worst / ceiling)
                << " dB over at a level of " << levels[at];
        }
}
