#include "engine/DspEngine.h"
#include "support/AllocationCounter.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
using ox::test::allBypassed;
using ox::test::layoutOf;
using ox::test::makeEngine;
using Rack = std::array<ox::StationSettings, ox::numStations>;

enum LatencyClass
{
    live = 0,
    normal = 1,
    mastering = 2
};

std::vector<float> sine (double freq, double fs, int n, double amp)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * M_PI * freq * i / fs));
    return x;
}

std::vector<float> noise (int n, double amp, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = (float) amp * dist (rng);
    return x;
}

// Runs a signal through the engine in blocks of `block` samples, the same signal on every
// channel; returns the output of each channel.
std::vector<std::vector<float>> run (ox::DspEngine& engine, const std::vector<float>& in, int block, int channels = 2)
{
    const int n = (int) in.size();
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) n));
    juce::AudioBuffer<float> buffer (channels, block);
    for (int start = 0; start < n; start += block)
    {
        const int len = std::min (block, n - start);
        buffer.setSize (channels, len, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, in.data() + start, len);
        engine.process (buffer);
        for (int c = 0; c < channels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + len, out[(size_t) c].begin() + start);
    }
    return out;
}

double rmsDb (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return 10.0 * std::log10 (std::max (sum / (to - from), 1.0e-30));
}

// The lag (0..maxLag) at which y best matches x.
int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag, int from, int to)
{
    int best = 0;
    double bestScore = -1.0e30;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (int i = from; i < to; ++i)
            score += (double) x[(size_t) (i - lag)] * y[(size_t) i];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// True once the limiter station delays its audio by the look-ahead that it reports.
bool limiterDelaysItsAudio()
{
    ox::StationProcessor limiter;
    limiter.type = ox::lim;
    limiter.prepare (48000.0, 512, 1);
    auto settings = ox::test::defaultStationSettings (ox::lim);
    settings.bypass = false;
    limiter.setSettings (settings);
    std::vector<float> x (512, 0.0f);
    x[0] = 0.1f;
    float* channels[1] = { x.data() };
    limiter.process (channels, 1, 512);
    return limiter.latencySamples > 0 && x[0] == 0.0f && std::abs (x[(size_t) limiter.latencySamples] - 0.1f) < 1.0e-3f;
}

// The delay of the engine's wet path: where a pulse of 0.5 (under every ceiling) comes out.
int measuredWetDelay (ox::DspEngine& engine)
{
    const int halfWidth = (int) std::round (0.0005 * engine.sampleRate);
    std::vector<float> in ((size_t) (engine.latencySamples + 2 * halfWidth + 256), 0.0f);
    const auto pulse = ox::test::hannPulse (halfWidth, 0.5);
    std::copy (pulse.begin(), pulse.end(), in.begin());
    const auto out = run (engine, in, 512);
    const int peak = ox::test::peakIndex (out[0]);
    EXPECT_NEAR (out[0][(size_t) peak], 0.5f, 0.01f) << "the wet path passes the pulse whole";
    return peak - halfWidth;
}
} // namespace

TEST (DspEngine, PassesNothingBeforePrepare)
{
    auto engine = std::make_unique<ox::DspEngine>();
    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, (float) i);
    engine->process (buffer);
    EXPECT_EQ (engine->latencySamples, 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (buffer.getSample (0, i), (float) i);
}

TEST (DspEngine, LatencyFollowsClassOversamplingAndLookahead)
{
    // Worked out by hand: the oversampling filters delay 0, 4, 6, 6 and 6 host samples at 1x,
    // 2x, 4x, 8x and 16x; the look-ahead L = round (look x K x fs x factor) oversampled samples
    // (K = 1/4 for "Wall") adds L / factor rounded up; the class's minimum is 0, 3 or 10 ms. 4.97 ms
    // is no whole number of oversampled samples at any factor (877 at 4x and 44.1 kHz, 477 at 2x
    // and 48 kHz: 239 host samples, not 238.5).
    struct Case
    {
        double fs;
        int latencyClass, requested;
        float lookMs;
        int model, factor, latency;
    };
    const Case cases[] = {
        { 44100.0, live, 1, 4.97f, 0, 1, 219 },
        { 44100.0, live, 16, 5.0f, 3, 1, 55 },
        { 44100.0, live, 1, 0.1f, 0, 1, 4 },
        { 44100.0, normal, 1, 4.97f, 0, 1, 219 },
        { 44100.0, normal, 2, 4.97f, 0, 2, 223 },
        { 44100.0, normal, 4, 4.97f, 0, 4, 226 },
        { 44100.0, normal, 2, 1.5f, 0, 2, 132 },
        { 44100.0, mastering, 1, 4.97f, 0, 1, 441 },
        { 44100.0, mastering, 2, 4.97f, 0, 2, 441 },
        { 44100.0, mastering, 4, 4.97f, 0, 4, 441 },
        { 44100.0, mastering, 8, 4.97f, 0, 8, 441 },
        { 44100.0, mastering, 16, 4.97f, 0, 16, 441 },

        { 48000.0, live, 1, 4.97f, 0, 1, 239 },
        { 48000.0, live, 1, 5.0f, 3, 1, 60 },
        { 48000.0, live, 1, 0.1f, 0, 1, 5 },
        { 48000.0, normal, 1, 4.97f, 0, 1, 239 },
        { 48000.0, normal, 2, 4.97f, 0, 2, 243 },
        { 48000.0, normal, 4, 4.97f, 0, 4, 245 },
        { 48000.0, normal, 16, 1.5f, 0, 4, 144 },
        { 48000.0, mastering, 1, 4.97f, 0, 1, 480 },
        { 48000.0, mastering, 2, 4.97f, 0, 2, 480 },
        { 48000.0, mastering, 4, 4.97f, 0, 4, 480 },
        { 48000.0, mastering, 8, 4.97f, 0, 8, 480 },
        { 48000.0, mastering, 16, 4.97f, 0, 16, 480 },

        { 96000.0, live, 1, 4.97f, 0, 1, 477 },
        { 96000.0, live, 1, 5.0f, 3, 1, 120 },
        { 96000.0, live, 1, 0.1f, 0, 1, 10 },
        { 96000.0, normal, 1, 4.97f, 0, 1, 477 },
        { 96000.0, normal, 2, 4.97f, 0, 2, 481 },
        { 96000.0, normal, 4, 4.97f, 0, 4, 483 },
        { 96000.0, mastering, 1, 4.97f, 0, 1, 960 },
        { 96000.0, mastering, 2, 4.97f, 0, 2, 960 },
        { 96000.0, mastering, 4, 4.97f, 0, 4, 960 },
        { 96000.0, mastering, 8, 4.97f, 0, 8, 960 },
        { 96000.0, mastering, 16, 4.97f, 0, 16, 960 },

        { 192000.0, live, 1, 4.97f, 0, 1, 954 },
        { 192000.0, live, 1, 5.0f, 3, 1, 240 },
        { 192000.0, live, 1, 0.1f, 0, 1, 19 },
        { 192000.0, normal, 1, 4.97f, 0, 1, 954 },
        { 192000.0, normal, 2, 4.97f, 0, 2, 958 },
        { 192000.0, normal, 4, 4.97f, 0, 4, 961 },
        { 192000.0, normal, 4, 1.5f, 0, 4, 576 },
        { 192000.0, mastering, 1, 4.97f, 0, 1, 1920 },
        { 192000.0, mastering, 2, 4.97f, 0, 2, 1920 },
        { 192000.0, mastering, 4, 4.97f, 0, 4, 1920 },
        { 192000.0, mastering, 16, 4.97f, 0, 4, 1920 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, class " << c.latencyClass << ", " << c.requested << "x asked, "
                                         << c.lookMs << " ms, model " << c.model);
        // Only the limiter works, and the pulse stays under its ceiling.
        auto rack = allBypassed();
        rack[ox::lim].bypass = false;
        rack[ox::lim].lookaheadMs = c.lookMs;
        rack[ox::lim].model = c.model;
        auto engine = makeEngine (c.fs, c.latencyClass, c.requested, rack);
        ASSERT_EQ (engine->oversamplingFactor, c.factor);
        EXPECT_EQ (engine->latencySamples, c.latency);
        EXPECT_EQ (measuredWetDelay (*engine), c.latency);
    }

    // "Live" at 1x without a working limiter: the shortest look-ahead, one sample, and nothing else.
    auto rack = allBypassed();
    rack[ox::lim].lookaheadMs = 0.0f;
    EXPECT_EQ (makeEngine (48000.0, live, 1, rack)->latencySamples, 1);
}

TEST (DspEngine, OversamplingFactorIsCappedByClassAndRate)
{
    struct Case
    {
        int latencyClass;
        double fs;
        int requested;
        int expected;
    };
    const Case cases[] = {
        { live, 48000.0, 16, 1 },
        { normal, 48000.0, 16, 4 },
        { mastering, 48000.0, 16, 16 },
        { mastering, 96000.0, 16, 16 },
        { mastering, 192000.0, 16, 4 },
        { mastering, 44100.0, 8, 8 },
        { normal, 48000.0, 0, 1 },
        { normal, 48000.0, -3, 1 },
        { normal, 192000.0, 2, 2 },
    };
    for (const auto& c : cases)
    {
        auto engine = makeEngine (c.fs, c.latencyClass, c.requested, ox::test::defaultRack());
        EXPECT_EQ (engine->oversamplingFactor, c.expected) << c.latencyClass << " " << c.fs << " " << c.requested;
    }
}

TEST (DspEngine, BypassedRackAtOneTimesIsAnExactDelay)
{
    const auto in = noise (20000, 0.8);
    for (int latencyClass : { live, normal, mastering })
        for (int block : { 1, 17, 512, 4096 })
        {
            auto engine = makeEngine (48000.0, latencyClass, 1, allBypassed());
            const int latency = engine->latencySamples;
            ASSERT_GE (latency, 72) << "a bypassed limiter keeps its look-ahead";

            const auto out = run (*engine, in, block);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < (int) in.size(); ++i)
                    ASSERT_EQ (out[(size_t) c][(size_t) i], i >= latency ? in[(size_t) (i - latency)] : 0.0f)
                        << "class " << latencyClass << " block " << block << " sample " << i;

            engine->delta = true;
            engine->reset(); // a switch of delta while playing glides; from a reset it holds at once
            const auto deltaOut = run (*engine, in, block);
            for (float v : deltaOut[0])
                ASSERT_EQ (v, 0.0f);
        }
}

TEST (DspEngine, ProcessedAndDryPathsLineUpToTheSampleWhenOversampling)
{
    const double fs = 48000.0;
    const auto in = sine (1000.0, fs, 24000, 0.1);

    // A bypassed limiter keeps its look-ahead delay: with oversampled lengths that are and are
    // not multiples of the factor (288, 265 and 175 samples at 4x), delta still nulls.
    struct Case
    {
        float look;
        int factor, stationLatency;
    };
    for (auto c : { Case { 1.5f, 4, 288 }, Case { 1.38f, 4, 265 }, Case { 0.91f, 4, 175 }, Case { 1.5f, 16, 1152 }, Case { 1.38f, 16, 1060 }, Case { 0.91f, 16, 699 } })
    {
        const auto look = c.look;
        const auto factor = c.factor;
        auto rack = allBypassed();
        rack[ox::lim].lookaheadMs = look;
        auto engine = makeEngine (fs, mastering, factor, rack);
        ASSERT_EQ (engine->stationLatencySum, c.stationLatency);

        engine->delta = true;
        const auto deltaOut = run (*engine, in, 512);
        // A quarter-sample misalignment would leave about -30 dB of a 1 kHz tone.
        EXPECT_LT (rmsDb (deltaOut[0], 12000, 24000) - rmsDb (in, 12000, 24000), -45.0) << look << " " << factor;
    }

    // The default rack: mix 0 is the dry input at exactly the reported latency, and the
    // processed signal best matches the input at that same latency.
    const auto probe = noise (24000, 0.1, 21);
    auto engine = makeEngine (fs, normal, 4, ox::test::defaultRack());
    engine->mix = 0.0f;
    engine->reset(); // the mix ramp starts at its target
    const auto dry = run (*engine, probe, 512);
    for (int i = engine->latencySamples; i < (int) probe.size(); ++i)
        ASSERT_EQ (dry[0][(size_t) i], probe[(size_t) (i - engine->latencySamples)]);

    EXPECT_TRUE (limiterDelaysItsAudio()) << "the limiter station must delay its audio by the look-ahead it reports";

    engine->mix = 1.0f;
    engine->reset();
    const auto wet = run (*engine, probe, 512);
    EXPECT_EQ (bestLag (probe, wet[0], 400, 12000, 24000), engine->latencySamples);
}

TEST (DspEngine, MixZeroPassesTheUntrimmedDryInputAndDeltaIgnoresMix)
{
    auto engine = makeEngine (48000.0, normal, 4, ox::test::defaultRack());
    engine->inputGainDb = 12.0f;
    engine->outputGainDb = -6.0f;
    engine->mix = 0.0f;
    engine->reset(); // the ramps start at their targets
    const auto in = noise (4096, 0.3);
    const int latency = engine->latencySamples;
    const auto out = run (*engine, in, 256);
    const float g = (float) std::pow (10.0, -6.0 / 20.0);
    for (int i = latency; i < (int) in.size(); ++i)
        ASSERT_FLOAT_EQ (out[0][(size_t) i], in[(size_t) (i - latency)] * g);

    // Delta is wet minus dry whatever the mix: compare with the wet output. Oversampled, its dry
    // signal is the input through the oversampler's filters, as the bypassed rack plays it.
    for (int factor : { 1, 4 })
    {
        auto wetEngine = makeEngine (48000.0, normal, factor, ox::test::defaultRack());
        auto dryEngine = makeEngine (48000.0, normal, factor, allBypassed());
        ASSERT_EQ (dryEngine->latencySamples, wetEngine->latencySamples);
        const auto wet = run (*wetEngine, in, 256);
        const auto dry = run (*dryEngine, in, 256);
        if (factor == 1)
            for (int i = 0; i < (int) in.size(); ++i)
                ASSERT_EQ (dry[0][(size_t) i], i >= latency ? in[(size_t) (i - latency)] : 0.0f);

        for (float mixWithDelta : { 0.3f, 1.0f })
        {
            auto deltaEngine = makeEngine (48000.0, normal, factor, ox::test::defaultRack());
            deltaEngine->delta = true;
            deltaEngine->mix = mixWithDelta;
            const auto deltaOut = run (*deltaEngine, in, 256);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR (deltaOut[0][i], wet[0][i] - dry[0][i], 1.0e-6f) << factor << "x, mix " << mixWithDelta << ", sample " << i;
        }
    }
}

TEST (DspEngine, GlobalMixIsLinearBetweenDryAndWet)
{
    // A rack that changes the signal a good deal: a driven saturation and a hard compressor.
    auto rack = ox::test::defaultRack();
    rack[ox::sat].driveDb = 12.0f;
    rack[ox::fast].bypass = false;
    rack[ox::fast].thresholdDb = -30.0f;
    rack[ox::fast].ratio = 8.0f;
    const auto in = noise (8192, 0.5, 17);

    const auto render = [&] (float mix)
    {
        auto engine = makeEngine (48000.0, normal, 4, rack);
        engine->mix = mix;
        engine->reset(); // the mix ramp starts at its target
        return run (*engine, in, 512)[0];
    };
    const auto wet = render (1.0f);

    // Between 0 and 1 the dry part is the input through the oversampler's filters, as the
    // bypassed rack (of the same latency) plays it.
    auto dryEngine = makeEngine (48000.0, normal, 4, allBypassed());
    ASSERT_EQ (dryEngine->latencySamples, makeEngine (48000.0, normal, 4, rack)->latencySamples);
    const auto dry = run (*dryEngine, in, 512)[0];

    std::vector<float> difference (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        difference[i] = wet[i] - dry[i];
    ASSERT_GT (rmsDb (difference, 2048, 8192) - rmsDb (dry, 2048, 8192), -12.0) << "the rack must change the signal";

    for (float mix : { 0.25f, 0.5f, 0.8f })
    {
        const auto out = render (mix);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR (out[i], (1.0f - mix) * dry[i] + mix * wet[i], 1.0e-6f) << "mix " << mix << ", sample " << i;
    }
}

TEST (DspEngine, TrimAndVolumeRampLinearlyOverOneBlock)
{
    auto engine = makeEngine (48000.0, live, 1, allBypassed());
    const int latency = engine->latencySamples;
    const std::vector<float> ones ((size_t) latency + 256, 1.0f);
    run (*engine, ones, 128); // the delay lines fill with ones

    const int n = 100;
    engine->outputGainDb = 6.0f;
    juce::AudioBuffer<float> buffer (2, n);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);
    engine->process (buffer);
    const float g1 = (float) std::pow (10.0, 6.0 / 20.0);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (buffer.getSample (c, k), 1.0f + (float) k * (g1 - 1.0f) / (float) n, 1.0e-5f) << k;

    // The input trim ramps before the rack, so it reaches the output one latency later.
    engine->inputGainDb = -6.0f;
    const float gi = (float) std::pow (10.0, -6.0 / 20.0);
    std::vector<float> out;
    for (int b = 0; b < 4; ++b)
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, n);
        engine->process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR (out[(size_t) (latency + k)], g1 * (1.0f + (float) k * (gi - 1.0f) / (float) n), 1.0e-5f) << k;
}

TEST (DspEngine, AnyBlockLengthGivesTheSameOutputAndResetRerunsIdentically)
{
    const auto in = noise (30000, 0.9, 11);
    for (int factor : { 1, 4 })
    {
        auto reference = makeEngine (44100.0, normal, factor, ox::test::defaultRack());
        const auto expected = run (*reference, in, 512);

        for (int block : { 1, 17, 4096 })
        {
            auto engine = makeEngine (44100.0, normal, factor, ox::test::defaultRack());
            const auto out = run (*engine, in, block);
            for (size_t i = 0; i < in.size(); ++i)
                ASSERT_NEAR (out[0][i], expected[0][i], 1.0e-6f) << factor << " " << block << " " << i;
        }

        reference->reset();
        const auto again = run (*reference, in, 512);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (again[0][i], expected[0][i]) << factor << " " << i;
    }
}

TEST (DspEngine, MonoBufferAndSurplusChannels)
{
    const auto in = noise (8192, 0.7, 3);

    // A mono buffer in a stereo engine gives what channel 0 of a stereo run gives.
    auto stereo = makeEngine (48000.0, normal, 4, ox::test::defaultRack());
    auto mono = makeEngine (48000.0, normal, 4, ox::test::defaultRack());
    const auto expected = run (*stereo, in, 512, 2);
    const auto out = run (*mono, in, 512, 1);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[0][i], expected[0][i], 1.0e-6f) << i;

    // A third channel is left alone.
    juce::AudioBuffer<float> buffer (3, 512);
    for (int c = 0; c < 3; ++c)
        buffer.copyFrom (c, 0, in.data(), 512);
    stereo->process (buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (2, i), in[(size_t) i]);
}

TEST (DspEngine, ExtremeInputNeverGivesNanOrInf)
{
    for (int factor : { 1, 4 })
    {
        auto engine = makeEngine (96000.0, normal, factor, ox::test::defaultRack(), 2);
        auto in = noise (20000, 1.0e6, 5);
        for (size_t i = 100; i < in.size(); i += 997)
            in[i] = std::numeric_limits<float>::quiet_NaN();
        in[5000] = std::numeric_limits<float>::infinity();
        const auto out = run (*engine, in, 333);

        // After the bad samples, ordinary audio comes out as ordinary audio.
        const auto quiet = sine (440.0, 96000.0, 20000, 0.5);
        const auto after = run (*engine, quiet, 333);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[0][i])) << factor << " " << i;
            ASSERT_TRUE (std::isfinite (after[1][i])) << factor << " " << i;
        }
        EXPECT_GT (rmsDb (after[0], 15000, 20000), -20.0);
    }
}

TEST (DspEngine, AutoGainInputDetectorSeesTheSanitisedInputAtTheLatency)
{
    // An impulse reaches the input detector exactly when the latency has passed; a NaN and a
    // level beyond the input limit of 1e6 count as silence, whatever the block size.
    for (int block : { 1, 17, 512 })
    {
        auto engine = makeEngine (48000.0, normal, 1, ox::test::defaultRack(), 0, 512, 2);
        const int latency = engine->latencySamples;
        ASSERT_GT (latency, 0);

        std::vector<float> x ((size_t) (2 * latency + 3), 0.0f);
        x[0] = 0.5f;
        x[1] = std::numeric_limits<float>::quiet_NaN();
        x[(size_t) latency + 2] = -3.0e6f;

        const auto part = [&] (int from, int to)
        { return std::vector<float> (x.begin() + from, x.begin() + to); };

        run (*engine, part (0, latency), block);
        EXPECT_EQ (engine->autoGain.inputPeak[0], 0.0) << block;
        run (*engine, part (latency, latency + 1), block);
        EXPECT_EQ (engine->autoGain.inputPeak[0], 0.5) << block;
        EXPECT_EQ (engine->autoGain.inputPeak[1], 0.5) << block;
        run (*engine, part (latency + 1, 2 * latency + 2), block);
        EXPECT_EQ (engine->autoGain.inputPeak[0], 0.5) << block << " the NaN is silence";
        run (*engine, part (2 * latency + 2, 2 * latency + 3), block);
        EXPECT_EQ (engine->autoGain.inputPeak[0], 0.5) << block << " so is -3e6";
    }
}

TEST (DspEngine, SilenceGivesSilence)
{
    auto engine = makeEngine (48000.0, mastering, 16, ox::test::defaultRack(), 2);
    const std::vector<float> zeros (20000, 0.0f);
    const auto out = run (*engine, zeros, 512);
    for (float v : out[0])
        ASSERT_EQ (v, 0.0f);
    for (float c : engine->crestBackDb)
        EXPECT_EQ (c, 0.0f);
}

TEST (DspEngine, ASampleBeyondTheInputLimitPlaysAsSilence)
{
    // A sample far beyond any real level is damage, like a NaN: the engine plays exactly what it
    // plays for a silent sample there, and no detector or window keeps it.
    for (int factor : { 1, 4 })
    {
        auto rack = ox::test::defaultRack();
        for (auto& station : rack)
            station.bypass = false;
        const auto pink = ox::test::pinkNoise (48000, 3, -20.0);

        std::vector<float> damaged = pink, clean = pink;
        for (size_t k : { 12000u, 30001u })
        {
            damaged[k] = k == 12000u ? 1.0e30f : -2.0e6f;
            clean[k] = 0.0f;
        }

        auto withDamage = makeEngine (48000.0, normal, factor, rack, 2);
        auto withSilence = makeEngine (48000.0, normal, factor, rack, 2);
        const auto heard = run (*withDamage, damaged, 512);
        const auto expected = run (*withSilence, clean, 512);
        for (size_t k = 0; k < pink.size(); ++k)
            ASSERT_EQ (heard[0][k], expected[0][k]) << factor << "x, sample " << k;
        EXPECT_EQ (withDamage->autoGain.gainDb, withSilence->autoGain.gainDb) << factor;
        EXPECT_EQ (withDamage->autoGain.inputPeak[0], withSilence->autoGain.inputPeak[0]) << factor;
    }
}

TEST (DspEngine, CrestGiveBackKeepsItsTimeAtEveryFactor)
{
    // The limiter alone on pink noise 12 dB into it. At 1x its crest give-back is what a host
    // measures on the two signals: each through a peak that falls by 0.99999 per sample and a
    // 300 ms mean square. Oversampled, the station's windows run at the higher rate, yet must
    // keep those times: the limiter takes away as much crest at its own rate at every factor
    // (the filter after the rack adds some back, which the station does not answer for).
    const double fs = 48000.0;
    const int length = (int) (2.5 * fs);
    const auto pink = ox::test::pinkNoise (length, 5, -18.0);

    struct HostWindow
    {
        double peak = 0.0, meanSquare = 0.0;
        const double coefficient = std::exp (-1.0 / (0.3 * 48000.0));
        void push (double x)
        {
            peak = std::max (std::abs (x), 0.99999 * peak);
            meanSquare = (1.0 - coefficient) * x * x + coefficient * meanSquare;
        }
        double crestDb() const { return 20.0 * std::log10 (peak) - 10.0 * std::log10 (meanSquare); }
    };

    float atHostRate = 0.0f;
    for (int factor : { 1, 2, 4, 8, 16 })
    {
        auto rack = allBypassed();
        rack[ox::lim].bypass = false;
        auto engine = makeEngine (fs, mastering, factor, rack);
        engine->inputGainDb = 12.0f;
        engine->reset(); // the trim stands from the first sample
        const auto out = run (*engine, pink, 512, 1);
        const float giveBack = engine->crestBackDb[ox::lim];

        if (factor == 1)
        {
            HostWindow in, leaving;
            const int latency = engine->latencySamples;
            for (int k = latency; k < length; ++k)
            {
                in.push (ox::test::dbToGain (12.0) * pink[(size_t) (k - latency)]);
                leaving.push (out[0][(size_t) k]);
            }
            const double taken = in.crestDb() - leaving.crestDb();
            EXPECT_GT (taken, 2.0);
            EXPECT_NEAR (giveBack, taken, 0.1);
            atHostRate = giveBack;
        }
        else
        {
            EXPECT_NEAR (giveBack, atHostRate, 0.5) << factor << "x";
        }
    }
}
