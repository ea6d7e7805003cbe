/*
 * Checks ox::largestMagnitudeBits, which returns the bit pattern of a block's largest absolute
 * sample as an unsigned 32-bit value. Finite results are compared by float equality with a scalar
 * maximum of std::abs, while blocks holding an infinity or NaN need only reach infinity's pattern.
 * Both tests run every case first with the global avx2Allowed flag off and then on, so the plain
 * and wide builds face the same inputs. The flag is process-wide state, and each test leaves it
 * set to true.
 */
#include "engine/MagnitudeBits.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Reinterprets the bits through memcpy, which avoids the aliasing trouble of casting a pointer
// between integer and float types.
float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

} // namespace

// The largest magnitude, read back as a float, is the block's largest |x|; an infinity or a NaN
// anywhere puts the bits at 0x7f800000 or above. Every length from 0 to 70 (the wide loop and
// its tail) and every position of the extreme sample, on the plain and the wide build.
TEST (MagnitudeBits, FindsTheLargestMagnitudeAndAnyNonFiniteSample)
{
    struct Case
    {
        float extreme;
        bool finite;
    };
    const Case cases[] = {
        { -0.75f, true },
        { 0.75f, true },
        { -3.0e6f, true },
        { 1.0e-40f, true },
        { std::numeric_limits<float>::infinity(), false },
        { -std::numeric_limits<float>::infinity(), false },
        { std::numeric_limits<float>::quiet_NaN(), false },
        { -std::numeric_limits<float>::quiet_NaN(), false },
    };

    for (bool wide : { false, true })
    {
        ox::simd::avx2Allowed().store (wide);
        for (int n = 0; n <= 70; ++n)
        {
            std::vector<float> x ((size_t) n);
            // Background samples lie between -0.01 and 0.01: for example k = 3 gives -1.0e-3 *
            // ((21) % 11) = -0.01, and k = 0 gives -0.0, so every extreme but 1.0e-40 outweighs
            // them.
            for (int k = 0; k < n; ++k)
                x[(size_t) k] = (k % 3 == 0 ? -1.0f : 1.0f) * 1.0e-3f * (float) ((k * 7) % 11);
            // Starting at 0 means an empty block (n = 0) must also read back as 0.0f.
            float plainLargest = 0.0f;
            for (float v : x)
                plainLargest = std::max (plainLargest, std::abs (v));
            EXPECT_EQ (fromBits (ox::largestMagnitudeBits (x.data(), n)), plainLargest) << n;

            for (const auto& c : cases)
                for (int at = 0; at < n; ++at)
                {
                    // A fresh copy for every placement, so exactly one sample differs from the
                    // background each time.
                    auto y = x;
                    y[(size_t) at] = c.extreme;
                    const auto bits = ox::largestMagnitudeBits (y.data(), n);
                    float largest = 0.0f;
                    for (float v : y)
                        largest = std::max (largest, std::abs (v));
                    // Non-finite cases are checked only by their bits because std::max (largest,
                    // NaN) returns largest, which drops a NaN from the scalar reference.
                    if (c.finite)
                        ASSERT_EQ (fromBits (bits), largest) << wide << " " << n << " " << at;
                    else
                        ASSERT_GE (bits, 0x7f800000u) << wide << " " << n << " " << at << " " << c.extreme;
                }
        }
    }
    // Leaves the wide build allowed for whatever test runs next.
    ox::simd::avx2Allowed().store (true);
}

// Two channels searched at once read as the larger of their own searches, whichever channel
// holds the extreme; with one channel the second pointer is never read.
TEST (MagnitudeBits, TwoChannelsAtOnceFindTheLargerOfBoth)
{
    const float extremes[] = { 0.75f, -3.0e6f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

    for (bool wide : { false, true })
    {
        ox::simd::avx2Allowed().store (wide);
        for (int n : { 0, 1, 7, 31, 32, 33, 64, 70 })
            for (float extreme : extremes)
                for (int channel : { 0, 1 })
                    for (int at = 0; at < n; at += 5)
                    {
                        std::vector<float> x[2];
                        for (int c = 0; c < 2; ++c)
                        {
                            x[c].resize ((size_t) n);
                            // Channel 1 is negative and twice channel 0's scale, offset by 3 in
                            // the pattern, so neither channel is a copy of the other.
                            for (int k = 0; k < n; ++k)
                                x[c][(size_t) k] = (float) ((k * 7 + 3 * c) % 11) * (c == 0 ? 1.0e-3f : -2.0e-3f);
                        }
                        x[channel][(size_t) at] = extreme;

                        float largest = 0.0f;
                        bool finite = true;
                        for (const auto& v : x)
                            for (float s : v)
                            {
                                // Tracked apart from largest, since std::max alone would let a NaN
                                // go unnoticed.
                                finite = finite && std::isfinite (s);
                                largest = std::max (largest, std::abs (s));
                            }

                        const float* both[2] = { x[0].data(), x[1].data() };
                        // The array-of-pointers form takes the channel count and then the
                        // per-channel length.
                        const auto bits = ox::largestMagnitudeBits (both, 2, n);
                        if (finite)
                            ASSERT_EQ (fromBits (bits), largest) << wide << " " << n << " " << channel << " " << at;
                        else
                            ASSERT_GE (bits, 0x7f800000u) << wide << " " << n << " " << channel << " " << at;

                        // A null second pointer shows that with a count of 1 only the first
                        // channel is read; the result must match the single-pointer form.
                        const float* firstOnly[2] = { x[0].data(), nullptr };
                        EXPECT_EQ (ox::largestMagnitudeBits (firstOnly, 1, n), ox::largestMagnitudeBits (x[0].data(), n));
                    }
    }
    // With zero channels the array is not read at all and the result is 0, even though the length
    // is 16.
    EXPECT_EQ (ox::largestMagnitudeBits (static_cast<const float* const*> (nullptr), 0, 16), 0u);
    ox::simd::avx2Allowed().store (true);
}
