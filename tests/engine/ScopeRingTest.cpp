#include "engine/ScopeRing.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
std::vector<float> sine (double freq, double rate, int n, double amp = 1.0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * M_PI * freq * i / rate));
    return x;
}

// Peak of the newest `n` ring samples.
float recentPeak (const ox::ScopeRing& ring, int n)
{
    float p = 0.0f;
    for (int i = 1; i <= n; ++i)
        p = std::max (p, std::abs (ring.data[(ring.writeIndex - i) & ox::ScopeRing::mask]));
    return p;
}
} // namespace

TEST (ScopeRing, AtFactorOneHoldsTheSamplesAndWraps)
{
    auto ring = std::make_unique<ox::ScopeRing>();
    ring->prepare (48000.0, 1);
    std::vector<float> x (ox::ScopeRing::size + 10);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) i;

    ring->push (x.data(), 100);
    EXPECT_EQ (ring->writeIndex, 100);
    ring->push (x.data() + 100, (int) x.size() - 100);
    EXPECT_EQ (ring->writeIndex, 10);
    EXPECT_EQ (ring->data[9], (float) (ox::ScopeRing::size + 9));
    EXPECT_EQ (ring->data[10], 10.0f) << "the oldest sample still in the ring";

    ring->reset();
    EXPECT_EQ (ring->writeIndex, 0);
    EXPECT_EQ (ring->data[9], 0.0f);
}

TEST (ScopeRing, OversampledInputComesOutAtTheHostRateWithoutAliases)
{
    const double fs = 48000.0;
    for (int factor : { 2, 4, 8, 16 })
    {
        const double fo = fs * factor;
        auto ring = std::make_unique<ox::ScopeRing>();
        ring->prepare (fs, factor);
        EXPECT_EQ (ring->factor, factor);

        // Pushed in odd pieces so the decimation group spans block edges.
        const auto pass = sine (1000.0, fo, factor * 9600);
        for (size_t i = 0; i < pass.size(); i += 1001)
            ring->push (pass.data() + i, (int) std::min<size_t> (1001, pass.size() - i));
        EXPECT_EQ (ring->writeIndex, 9600) << factor;
        EXPECT_NEAR (20.0 * std::log10 (recentPeak (*ring, 4800)), 0.0, 0.05) << factor;

        // Above the host's Nyquist frequency a tone must not fold back into the view.
        ring->reset();
        const auto stop = sine (40000.0, fo, factor * 9600);
        ring->push (stop.data(), (int) stop.size());
        EXPECT_LT (20.0 * std::log10 (recentPeak (*ring, 4800)), -40.0) << factor;
    }
}

// The rings filter in single precision. Against a double-precision sixth-order Butterworth
// low-pass at 0.42 times the host rate (three cookbook sections, their Q from the Butterworth
// poles) followed by the mean of each group, white noise and a loud tone near the host's
// Nyquist frequency come out within a hundred-thousandth of full scale, at every factor.
TEST (ScopeRing, SinglePrecisionFilterMatchesTheExactComputation)
{
    const double fs = 48000.0;
    for (int factor : { 2, 4, 16 })
    {
        const double fo = fs * factor;
        const int n = factor * 4800;
        std::vector<float> in ((size_t) n);
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> white (-0.5, 0.5);
        const auto tone = sine (19000.0, fo, n, 0.5);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (white (rng) + tone[i]);

        auto ring = std::make_unique<ox::ScopeRing>();
        ring->prepare (fs, factor);
        ring->push (in.data(), n);

        struct Section
        {
            double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
        };
        std::vector<Section> sections;
        const double w0 = 2.0 * M_PI * 0.42 * fs / fo;
        for (int k : { 1, 3, 5 })
        {
            const double q = 1.0 / (2.0 * std::cos (k * M_PI / 12.0));
            const double alpha = std::sin (w0) / (2.0 * q), a0 = 1.0 + alpha;
            const double b = (1.0 - std::cos (w0)) / 2.0 / a0;
            sections.push_back ({ b, 2.0 * b, b, -2.0 * std::cos (w0) / a0, (1.0 - alpha) / a0 });
        }

        double worst = 0.0, sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double y = in[(size_t) i];
            for (auto& s : sections)
            {
                const double out = s.b0 * y + s.z1;
                s.z1 = s.b1 * y - s.a1 * out + s.z2;
                s.z2 = s.b2 * y - s.a2 * out;
                y = out;
            }
            sum += y;
            if ((i + 1) % factor == 0)
            {
                worst = std::max (worst, std::abs (ring->data[i / factor] - sum / factor));
                sum = 0.0;
            }
        }
        EXPECT_LT (worst, 1e-5) << factor;
        EXPECT_GT (recentPeak (*ring, 4800), 0.25f) << factor; // the ring holds the signal at its level
    }
}

TEST (ScopeRing, DecimationCarriesItsGroupAcrossBlocks)
{
    auto ring = std::make_unique<ox::ScopeRing>();
    ring->prepare (48000.0, 4);
    const std::vector<float> ones (8, 1.0f);
    ring->push (ones.data(), 3);
    EXPECT_EQ (ring->writeIndex, 0);
    ring->push (ones.data(), 5);
    EXPECT_EQ (ring->writeIndex, 2);
    EXPECT_EQ (ring->count, 0);
    EXPECT_NE (ring->data[1], 0.0f);
}

TEST (ScopeRing, PushingAllRingsTogetherMatchesPushingEachAlone)
{
    // Plain and AVX2 builds of the side-by-side filters, against each ring pushed alone; at
    // factor 1 and with rings out of step the rings go one by one from the frames.
    const bool avx2WasAllowed = ox::simd::avx2Allowed().load();
    for (bool avx2 : { false, true })
        for (int factor : { 1, 4, 16 })
            for (bool outOfStep : { false, true })
            {
                ox::simd::avx2Allowed().store (avx2);
                std::vector<std::unique_ptr<ox::ScopeRing>> alone, together;
                std::vector<std::vector<float>> signals;
                for (int r = 0; r < 6; ++r)
                {
                    alone.push_back (std::make_unique<ox::ScopeRing>());
                    together.push_back (std::make_unique<ox::ScopeRing>());
                    alone.back()->prepare (44100.0, factor);
                    together.back()->prepare (44100.0, factor);
                    signals.push_back (sine (300.0 * (r + 1), 44100.0 * factor, 5000, 0.1 * (r + 1)));
                }

                if (outOfStep)
                {
                    const float lead[3] = { 0.5f, -0.25f, 0.125f };
                    alone[2]->push (lead, 3);
                    together[2]->push (lead, 3);
                }

                ox::ScopeRing* rings[6];
                for (int r = 0; r < 6; ++r)
                    rings[r] = together[(size_t) r].get();

                // Blocks that leave a decimation group open at their end.
                std::vector<float> frames (1250 * ox::ScopeRing::frameStride, 1.0e9f);
                for (int start = 0; start < 5000; start += 1250)
                {
                    for (int r = 0; r < 6; ++r)
                    {
                        const float* piece = signals[(size_t) r].data() + start;
                        alone[(size_t) r]->push (piece, 1250);
                        for (int k = 0; k < 1250; ++k)
                            frames[(size_t) (k * ox::ScopeRing::frameStride + r)] = piece[k];
                    }
                    ox::ScopeRing::pushFrames (rings, 6, frames.data(), 1250);
                }

                for (int r = 0; r < 6; ++r)
                {
                    const auto& a = *alone[(size_t) r];
                    const auto& t = *together[(size_t) r];
                    EXPECT_EQ (t.writeIndex, a.writeIndex);
                    EXPECT_EQ (t.count, a.count);
                    EXPECT_EQ (t.sum, a.sum);
                    for (int i = 0; i < 3; ++i)
                    {
                        EXPECT_EQ (t.sections[i].z1, a.sections[i].z1);
                        EXPECT_EQ (t.sections[i].z2, a.sections[i].z2);
                    }
                    for (int i = 0; i < a.writeIndex; ++i)
                        ASSERT_EQ (t.data[i], a.data[i]) << avx2 << " " << factor << " " << outOfStep << " " << r << " " << i;
                }
            }
    ox::simd::avx2Allowed().store (avx2WasAllowed);
}

TEST (ScopeRing, AFollowerInStepWritesWhatItsOwnPushWould)
{
    // Three rings fed the same tone; the third heard one extra burst first, so its filters are
    // out of step and copying would show the leader's history instead of its own.
    const auto tone = sine (1000.0, 4.0 * 48000.0, 80000, 0.5);
    const float burst[5] = { 0.9f, -0.9f, 0.9f, -0.9f, 0.9f };

    std::unique_ptr<ox::ScopeRing> leader = std::make_unique<ox::ScopeRing>(), follower = std::make_unique<ox::ScopeRing>(),
                                   reference = std::make_unique<ox::ScopeRing>(), strayed = std::make_unique<ox::ScopeRing>();
    for (auto* r : { leader.get(), follower.get(), reference.get(), strayed.get() })
        r->prepare (48000.0, 4);
    strayed->push (burst, 4); // same write index, its filters not
    leader->push (burst, 4);
    follower->push (burst, 4);
    reference->push (burst, 4);
    leader->push (burst, 1);
    follower->push (burst, 1);
    reference->push (burst, 1);
    strayed->push (burst + 1, 1);

    EXPECT_TRUE (follower->inStepWith (*leader));
    EXPECT_FALSE (strayed->inStepWith (*leader));
    EXPECT_EQ (strayed->writeIndex, leader->writeIndex);

    // Blocks that leave a decimation group open, one longer than the whole ring.
    int at = 0;
    for (int n : { 1, 1250, 3, 70001, 4745 })
    {
        ASSERT_TRUE (follower->inStepWith (*leader)) << at;
        leader->push (tone.data() + at, n);
        follower->follow (*leader, n);
        reference->push (tone.data() + at, n);
        at += n;
    }
    ASSERT_EQ (at, 76000);

    EXPECT_EQ (follower->writeIndex, reference->writeIndex);
    EXPECT_EQ (follower->count, reference->count);
    EXPECT_TRUE (follower->inStepWith (*reference));
    EXPECT_TRUE (std::equal (std::begin (follower->data), std::end (follower->data), std::begin (reference->data)));
    EXPECT_GT (recentPeak (*reference, 1000), 0.3f);
}
