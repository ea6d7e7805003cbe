#include "engine/MagnitudeBits.h"
#include "engine/SimdDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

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
            for (int k = 0; k < n; ++k)
                x[(size_t) k] = (k % 3 == 0 ? -1.0f : 1.0f) * 1.0e-3f * (float) ((k * 7) % 11);
            float plainLargest = 0.0f;
            for (float v : x)
                plainLargest = std::max (plainLargest, std::abs (v));
            EXPECT_EQ (fromBits (ox::largestMagnitudeBits (x.data(), n)), plainLargest) << n;

            for (const auto& c : cases)
                for (int at = 0; at < n; ++at)
                {
                    auto y = x;
                    y[(size_t) at] = c.extreme;
                    const auto bits = ox::largestMagnitudeBits (y.data(), n);
                    float largest = 0.0f;
                    for (float v : y)
                        largest = std::max (largest, std::abs (v));
                    if (c.finite)
                        ASSERT_EQ (fromBits (bits), largest) << wide << " " << n << " " << at;
                    else
                        ASSERT_GE (bits, 0x7f800000u) << wide << " " << n << " " << at << " " << c.extreme;
                }
        }
    }
    ox::simd::avx2Allowed().store (true);
}
