/*
 * Feeds a station's output into the display ring, low-passing and averaging oversampled input down
 * to one ring sample per host sample. prepare designs three biquad sections for the oversampled
 * rate and then resets. pushStrided is the single-ring write path, used by push and by pushFrames
 * when rings cannot be grouped; otherwise pushFrames runs up to six rings' filters in vector
 * lanes. follow copies a leader's newly written samples and state into a ring that inStepWith
 * found identical. Each write path calls followCopies before writing and stores writeIndex with
 * release once, after the samples.
 */
#include "ScopeRing.h"

#include "SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace ox
{

void ScopeRing::prepare (double sampleRate, int newFactor) noexcept
{
    factor = std::max (newFactor, 1);
    const double fo = factor * sampleRate;
    // The cutoff is held under both rates: at 48 kHz with factor 2, fo is 96000 and fc = min
    // (43200, 20160) = 20160 Hz.
    const double fc = std::min (0.45 * fo, 0.42 * sampleRate);
    const double w0 = 2.0 * 3.14159265358979323846 * fc / fo;
    const double cosW0 = std::cos (w0), sinW0 = std::sin (w0);

    // The three pole pairs of a sixth-order Butterworth (Q 0.51764, 0.70711, 1.93185).
    const double d[3] = { 1.03528, 1.41422, 3.8637 };

    for (int i = 0; i < 3; ++i)
    {
        // d[i] is 2Q, so alpha is sin w0 / 2Q as in the usual biquad low-pass; every coefficient
        // is divided by a0 = 1 + alpha, so the section runs with a0 = 1.
        const double alpha = sinW0 / d[i];
        const double norm = 1.0 + alpha;
        auto& s = sections[i];
        s.b0 = s.b2 = (float) ((1.0 - cosW0) / 2.0 / norm);
        // Doubling in float is exact, so b1 is exactly 2 b0, which the vector path relies on to
        // reuse one product.
        s.b1 = 2.0f * s.b0;
        s.a1 = (float) (-2.0 * cosW0 / norm);
        s.a2 = (float) ((1.0 - alpha) / norm);
    }

    // Clears state only; the design and factor just set stay.
    reset();
}

void ScopeRing::reset() noexcept
{
    // The zero fill overwrites samples a reader may still be copying, so the finished copies are
    // ordered first.
    followCopies();
    std::fill (std::begin (data), std::end (data), 0.0f);
    // Published after the zeros, so a reader that acquires index 0 sees a cleared ring.
    writeIndex.store (0, std::memory_order_release);
    for (auto& s : sections)
        s.z1 = s.z2 = 0.0f;
    sum = 0.0f;
    count = 0;
}

void ScopeRing::push (const float* samples, int numSamples) noexcept
{
    pushStrided (samples, 1, numSamples);
}

template <typename Sample>
void ScopeRing::pushStrided (const Sample* samples, int stride, int numSamples) noexcept
{
    followCopies();
    // Relaxed is enough: only this thread stores writeIndex.
    int w = writeIndex.load (std::memory_order_relaxed);

    if (factor <= 1 && stride == 1)
    {
        // As they are, in at most two copies around the end of the ring.
        for (int done = 0; done < numSamples;)
        {
            // Copies up to the ring's end, then wraps: at w = 16380 with 10 samples, 4 go to the
            // end and 6 to the start; a block longer than the ring keeps going round.
            const int m = std::min (numSamples - done, size - w);
            if constexpr (std::is_same_v<Sample, float>)
                std::memcpy (data + w, samples + done, (size_t) m * sizeof (float));
            else
                for (int i = 0; i < m; ++i)
                    data[w + i] = (float) samples[done + i];
            done += m;
            w = (w + m) & mask;
        }
    }
    else if (factor <= 1)
    {
        // Strided input without decimation: one sample per slot, converted to float.
        for (int i = 0; i < numSamples; ++i)
        {
            data[w] = (float) samples[i * stride];
            w = (w + 1) & mask;
        }
    }
    else
    {
        // Local copies keep the six filter states in registers across the loop.
        Section s0 = sections[0], s1 = sections[1], s2 = sections[2];
        float acc = sum;
        int n = count;

        const auto run = [] (Section& s, float y) noexcept
        {
            const float out = s.b0 * y + s.z1;
            s.z1 = (s.b1 * y + s.z2) - s.a1 * out;
            s.z2 = s.b2 * y - s.a2 * out;
            return out;
        };

        for (int i = 0; i < numSamples; ++i)
        {
            // The three sections in cascade, s0 first, then added to the current decimation group.
            acc += run (s2, run (s1, run (s0, (float) samples[i * stride])));

            // Groups span blocks through sum and count: with factor 4 and count 3 left from the
            // last block, the first sample here completes a group and writes its mean.
            if (++n >= factor)
            {
                data[w] = acc / (float) factor;
                acc = 0.0f;
                n = 0;
                w = (w + 1) & mask;
            }
        }

        // Filter state, partial sum and count go back so the next block continues the same group.
        sections[0] = s0;
        sections[1] = s1;
        sections[2] = s2;
        sum = acc;
        count = n;
    }

    // Stored after the samples, so a reader acquiring this index sees them.
    writeIndex.store (w, std::memory_order_release);
}

int ScopeRing::copyNewest (float* dest, int n) const noexcept
{
    n = std::clamp (n, 0, size / 2);
    const int w = writeIndex.load (std::memory_order_acquire);
    // Wraps backwards: w = 10, n = 20 gives start 16374 and first 10, so slots 16374..16383 are
    // copied and then 0..9.
    const int start = (w - n) & mask;
    const int first = std::min (n, size - start);
    std::copy (data + start, data + start + first, dest);
    std::copy (data, data + (n - first), dest + first);
    // Counted only after the copy, so the writer's acquire in followCopies orders this copy before
    // the next overwrite.
    copiesTaken.fetch_add (1, std::memory_order_release);
    return w;
}

bool ScopeRing::inStepWith (const ScopeRing& other) const noexcept
{
    // Exact comparisons: a NaN sum or state never matches, so such rings are never taken as in
    // step.
    if (writeIndex.load (std::memory_order_relaxed) != other.writeIndex.load (std::memory_order_relaxed)
        || count != other.count || factor != other.factor || ! (sum == other.sum))
        return false;

    for (int i = 0; i < 3; ++i)
    {
        const auto& a = sections[i];
        const auto& b = other.sections[i];
        if (! (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 && a.z1 == b.z1 && a.z2 == b.z2))
            return false;
    }
    return true;
}

void ScopeRing::follow (const ScopeRing& leader, int numSamples) noexcept
{
    // From the same count, the push wrote this many ring samples: the whole ring when they
    // went round it (then the write indices alone cannot tell).
    const long long written = ((long long) count + std::max (numSamples, 0)) / std::max (factor, 1);
    const int to = leader.writeIndex.load (std::memory_order_relaxed);
    followCopies();
    // With a full lap or more, equal write indices cannot show how much changed, so the whole ring
    // is copied.
    if (written >= size)
        std::copy (std::begin (leader.data), std::end (leader.data), std::begin (data));
    else
        for (int w = writeIndex.load (std::memory_order_relaxed); w != to; w = (w + 1) & mask)
            data[w] = leader.data[w];

    // Released after the copied samples, as push does.
    writeIndex.store (to, std::memory_order_release);
    for (int i = 0; i < 3; ++i)
        sections[i] = leader.sections[i];
    sum = leader.sum;
    count = leader.count;
    factor = leader.factor;
}

namespace
{
    using Vec4 = float __attribute__ ((vector_size (16)));
    using Vec8 = float __attribute__ ((vector_size (32)));

    constexpr int maxTogether = 6;

    // Every design from prepare is a low-pass with b2 == b0 and b1 == 2 b0 exactly (halving
    // is exact), so b0 y serves all three products and each step rounds as in push.
    bool isLowPassShape (const ScopeRing::Section& s) noexcept
    {
        // Compared in double, where doubling a float is also exact, so designs from prepare always
        // pass.
        return s.b2 == s.b0 && s.b1 == 2.0 * s.b0;
    }

    bool canRunTogether (ScopeRing* const* rings, int numRings) noexcept
    {
        // Rings without decimation take the plain copy path; more than six rings cannot share the
        // lanes.
        if (numRings < 1 || numRings > maxTogether || rings[0]->factor <= 1)
            return false;

        for (int r = 0; r < numRings; ++r)
        {
            const auto& ring = *rings[r];
            // All rings must share factor, count and write index, because one n and one w serve
            // the whole group below.
            if (ring.factor != rings[0]->factor || ring.count != rings[0]->count
                || ring.writeIndex.load (std::memory_order_relaxed) != rings[0]->writeIndex.load (std::memory_order_relaxed))
                return false;
            for (const auto& s : ring.sections)
                if (! isLowPassShape (s))
                    return false;
        }
        return true;
    }

    // Lanes of `Vec` side by side, `groups` vectors of them: the same arithmetic as push,
    // each lane one ring. Lanes beyond numRings run on zeros and are never written out.
    template <typename Vec, int groups>
    __attribute__ ((always_inline)) inline void runTogether (ScopeRing* const* rings, int numRings, const float* frames, int numSamples) noexcept
    {
        // width x groups is 8 in both versions: at least six lanes, and loads never run past a
        // frame's eight floats.
        constexpr int width = (int) (sizeof (Vec) / sizeof (float));
        static_assert (width * groups <= ScopeRing::frameStride && width * groups >= maxTogether);

        Vec b0[3][groups], a1[3][groups], a2[3][groups], z1[3][groups], z2[3][groups], sum[groups];
        for (int g = 0; g < groups; ++g)
        {
            sum[g] = Vec {};
            for (int i = 0; i < 3; ++i)
                b0[i][g] = a1[i][g] = a2[i][g] = z1[i][g] = z2[i][g] = Vec {};

            for (int j = 0; j < width; ++j)
            {
                // Ring r sits in group r / width, lane r % width; the same mapping writes the
                // state back at the end.
                const int r = g * width + j;
                if (r >= numRings)
                    break;
                for (int i = 0; i < 3; ++i)
                {
                    const auto& s = rings[r]->sections[i];
                    b0[i][g][j] = s.b0;
                    a1[i][g][j] = s.a1;
                    a2[i][g][j] = s.a2;
                    z1[i][g][j] = s.z1;
                    z2[i][g][j] = s.z2;
                }
                sum[g][j] = rings[r]->sum;
            }
        }

        const int factor = rings[0]->factor;
        int n = rings[0]->count;
        int w = rings[0]->writeIndex.load (std::memory_order_relaxed);
        // Every ring's finished copies are ordered before any of its slots is overwritten.
        for (int r = 0; r < numRings; ++r)
            rings[r]->followCopies();

        // The filters run over a piece into a buffer, then the decimation reads it: the
        // running means stay out of the filter loop, which leaves every filter state in a register.
        constexpr int piece = 64;
        Vec filtered[piece][groups];

        for (int start = 0; start < numSamples; start += piece)
        {
            const int m = std::min (piece, numSamples - start);
            for (int k = 0; k < m; ++k)
            {
                // A frame is the rings' samples side by side: one load a vector.
                const float* frame = frames + (start + k) * ScopeRing::frameStride;
                Vec y[groups];
                for (int g = 0; g < groups; ++g)
                    std::memcpy (&y[g], frame + g * width, sizeof (Vec));

                for (int i = 0; i < 3; ++i)
                    for (int g = 0; g < groups; ++g)
                    {
                        // t stands in for b2 y, and t + t equals b1 y bit for bit because b1 = 2
                        // b0, so each lane rounds as pushStrided does.
                        const Vec t = b0[i][g] * y[g];
                        const Vec out = t + z1[i][g];
                        z1[i][g] = ((t + t) + z2[i][g]) - a1[i][g] * out; // the state waits on one product and one sum
                        z2[i][g] = t - a2[i][g] * out;
                        y[g] = out;
                    }

                for (int g = 0; g < groups; ++g)
                    filtered[k][g] = y[g];
            }

            for (int k = 0; k < m; ++k)
            {
                for (int g = 0; g < groups; ++g)
                    sum[g] += filtered[k][g];

                if (++n >= factor)
                {
                    for (int g = 0; g < groups; ++g)
                    {
                        const Vec mean = sum[g] / (float) factor;
                        // Only lanes that hold a real ring are written out.
                        for (int j = 0; j < width && g * width + j < numRings; ++j)
                            rings[g * width + j]->data[w] = mean[j];
                        sum[g] = Vec {};
                    }
                    n = 0;
                    w = (w + 1) & ScopeRing::mask;
                }
            }
        }

        for (int r = 0; r < numRings; ++r)
        {
            const int g = r / width, j = r % width;
            for (int i = 0; i < 3; ++i)
            {
                rings[r]->sections[i].z1 = z1[i][g][j];
                rings[r]->sections[i].z2 = z2[i][g][j];
            }
            rings[r]->sum = sum[g][j];
            // All rings leave with the same count and write index, so they can be grouped again on
            // the next block.
            rings[r]->count = n;
            // Released per ring after its last sample write.
            rings[r]->writeIndex.store (w, std::memory_order_release);
        }
    }

    void runTogetherPlain (ScopeRing* const* rings, int numRings, const float* frames, int numSamples) noexcept
    {
        runTogether<Vec4, 2> (rings, numRings, frames, numSamples);
    }

    OX_TARGET_AVX2 void runTogetherAvx2 (ScopeRing* const* rings, int numRings, const float* frames, int numSamples) noexcept
    {
        runTogether<Vec8, 1> (rings, numRings, frames, numSamples);
    }
} // namespace

void ScopeRing::pushFrames (ScopeRing* const* rings, int numRings, const float* frames, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Never more rings than lanes in a frame; seven rings, for example, fail canRunTogether and
    // are pushed one by one.
    numRings = std::min (numRings, frameStride);
    if (! canRunTogether (rings, numRings))
    {
        for (int r = 0; r < numRings; ++r)
            rings[r]->pushStrided (frames + r, frameStride, numSamples);
        return;
    }

    // The AVX2 path uses one eight-lane vector; the plain path uses two of four lanes.
    if (simd::useAvx2())
        runTogetherAvx2 (rings, numRings, frames, numSamples);
    else
        runTogetherPlain (rings, numRings, frames, numSamples);
}

} // namespace ox
