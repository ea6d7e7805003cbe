#include "engine/HalfBandOversampler.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int maxBlock = 4096;

using JuceOversampling = juce::dsp::Oversampling<float>;

JuceOversampling makeReference (int channels, int stages)
{
    // The engine's former oversampler, argument for argument.
    return JuceOversampling ((size_t) channels, (size_t) stages, JuceOversampling::filterHalfBandPolyphaseIIR, true, true);
}

/** Two channels: pink noise, a sine, full-scale white noise, silence long enough for the filter
    states to fall through the snap-to-zero threshold, noise around 1e-8, silence again. */
std::vector<float> testSignal (int channel)
{
    std::vector<float> x;
    const auto append = [&x] (const std::vector<float>& part)
    { x.insert (x.end(), part.begin(), part.end()); };

    append (ox::test::pinkNoise (2048, 11u + (unsigned) channel, -12.0));
    append (ox::test::sine (2048, channel == 0 ? 997.0 : 3001.0, 48000.0, channel == 0 ? 0.8 : 0.5));
    for (double v : ox::test::whiteNoise (1024, 21u + (unsigned) channel))
        x.push_back ((float) v);
    x.insert (x.end(), 3072, 0.0f);
    for (double v : ox::test::whiteNoise (2048, 31u + (unsigned) channel, channel == 0 ? 1.0e-8 : 3.0e-8))
        x.push_back ((float) v);
    x.insert (x.end(), 1024, 0.0f);
    return x;
}

/** What a rack might do to the oversampled block in place: a gain into a soft clip. */
void rackWork (float* x, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float g = 1.7f * x[i];
        x[i] = g / (1.0f + std::abs (g));
    }
}

std::string firstDifference (const float* expected, const float* actual, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::memcmp (expected + i, actual + i, sizeof (float)) != 0)
        {
            char text[96];
            std::snprintf (text, sizeof (text), "sample %d: JUCE %.9g, ours %.9g", i, (double) expected[i], (double) actual[i]);
            return text;
        }
    return {};
}

/** Runs JUCE's oversampler and ours side by side over the test signal in blocks of the given
    sizes (cycled), both resetting at the first block that starts past resetAfter. Returns a
    description of the first sample whose bits differ, up or down, or an empty string. */
std::string compareWithJuce (int channels, int stages, const std::vector<int>& blockSizes, int resetAfter)
{
    auto reference = makeReference (channels, stages);
    reference.initProcessing (maxBlock);
    ox::HalfBandOversampler ours (channels, stages, maxBlock);

    const std::vector<float> signal[2] = { testSignal (0), testSignal (1) };
    const int total = (int) signal[0].size();
    std::vector<float> referenceIo[2], ourIo[2];
    float* referencePointers[2] {};
    float* ourPointers[2] {};
    for (int c = 0; c < 2; ++c)
    {
        referenceIo[c].resize (maxBlock);
        ourIo[c].resize (maxBlock);
        referencePointers[c] = referenceIo[c].data();
        ourPointers[c] = ourIo[c].data();
    }

    bool resetDone = false;
    for (int position = 0, block = 0; position < total; ++block)
    {
        const int n = std::min (blockSizes[(size_t) block % blockSizes.size()], total - position);
        const std::string where = "block " + std::to_string (block) + " at " + std::to_string (position) + " (" + std::to_string (n) + " samples)";

        if (! resetDone && position > resetAfter)
        {
            reference.reset();
            ours.reset();
            resetDone = true;
        }

        for (int c = 0; c < channels; ++c)
        {
            std::copy (signal[c].begin() + position, signal[c].begin() + position + n, referenceIo[c].begin());
            std::copy (signal[c].begin() + position, signal[c].begin() + position + n, ourIo[c].begin());
        }

        juce::dsp::AudioBlock<float> referenceBlock (referencePointers, (size_t) channels, (size_t) n);
        auto referenceUp = reference.processSamplesUp (referenceBlock);
        auto* ourUp = ours.processSamplesUp (ourPointers, n);

        const int m = n << stages;
        if ((int) referenceUp.getNumSamples() != m)
            return where + ": JUCE gave " + std::to_string (referenceUp.getNumSamples()) + " oversampled samples";

        for (int c = 0; c < channels; ++c)
        {
            const auto difference = firstDifference (referenceUp.getChannelPointer ((size_t) c), ourUp[c], m);
            if (! difference.empty())
                return where + ", up, channel " + std::to_string (c) + ", " + difference;

            rackWork (referenceUp.getChannelPointer ((size_t) c), m);
            rackWork (ourUp[c], m);
        }

        reference.processSamplesDown (referenceBlock);
        ours.processSamplesDown (ourPointers, n);

        for (int c = 0; c < channels; ++c)
        {
            const auto difference = firstDifference (referencePointers[c], ourPointers[c], n);
            if (! difference.empty())
                return where + ", down, channel " + std::to_string (c) + ", " + difference;
        }

        position += n;
    }

    return {};
}

std::vector<int> mixedBlockSizes()
{
    std::mt19937 rng (7u);
    std::uniform_int_distribution<int> size (1, 700);
    std::vector<int> sizes { 1, 2, 3, 4096 };
    for (int i = 0; i < 60; ++i)
        sizes.push_back (size (rng));
    return sizes;
}

} // namespace

// Every oversampled sample and every sample back down, bit for bit, for every factor and both
// channel counts, whatever the block sizes, through silence (where JUCE snaps its filter states
// to zero at the end of each block) and a reset halfway.
TEST (HalfBandOversampler, SameBitsAsJuceOversamplingUpAndDown)
{
    const std::vector<std::vector<int>> schedules { { 1 }, { 17 }, { 512 }, { 4096 }, mixedBlockSizes() };

    for (int stages = 0; stages <= 4; ++stages)
        for (int channels : { 1, 2 })
            for (size_t s = 0; s < schedules.size(); ++s)
            {
                const auto difference = compareWithJuce (channels, stages, schedules[s], 5000);
                EXPECT_TRUE (difference.empty()) << "factor " << (1 << stages) << ", " << channels << " channel(s), block schedule "
                                                 << s << ": " << difference;
            }
}

TEST (HalfBandOversampler, LatencyAndFactorMatchJuce)
{
    const int factors[] = { 1, 2, 4, 8, 16 };

    for (int stages = 0; stages <= 4; ++stages)
        for (int channels : { 1, 2 })
        {
            auto reference = makeReference (channels, stages);
            reference.initProcessing (512);
            const ox::HalfBandOversampler ours (channels, stages, 512);

            EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples()) << "stages " << stages;
            EXPECT_EQ (ours.getOversamplingFactor(), factors[stages]);
        }
}

TEST (HalfBandOversampler, AudioCallsAllocateNothing)
{
    ox::HalfBandOversampler ours (2, 2, 512);
    std::vector<float> left (512, 0.25f), right (512, -0.5f);
    float* io[2] = { left.data(), right.data() };

    ox::test::AllocationCounter allocations;
    for (int n : { 512, 1, 300 })
    {
        auto* up = ours.processSamplesUp (io, n);
        rackWork (up[0], 4 * n);
        ours.processSamplesDown (io, n);
    }
    ours.reset();
    EXPECT_EQ (allocations.count(), 0);
}
