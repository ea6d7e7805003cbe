#include "engine/MagnitudeBits.h"

#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cstring>

namespace ox
{

namespace
{
    // Four maxima side by side, so that the search is not held up by one chain of them.
    [[gnu::always_inline]] inline std::uint32_t search (const float* x, int numSamples) noexcept
    {
        constexpr int lanes = 4;
        std::uint32_t top[lanes] {};
        int k = 0;
        for (; k + 8 * lanes <= numSamples; k += 8 * lanes)
            for (int lane = 0; lane < lanes; ++lane)
                for (int j = 0; j < 8; ++j)
                {
                    std::uint32_t bits;
                    std::memcpy (&bits, x + k + 8 * lane + j, sizeof bits);
                    top[lane] = std::max (top[lane], bits & 0x7fffffffu);
                }
        for (; k < numSamples; ++k)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + k, sizeof bits);
            top[0] = std::max (top[0], bits & 0x7fffffffu);
        }
        return std::max (std::max (top[0], top[1]), std::max (top[2], top[3]));
    }

    [[gnu::flatten]] std::uint32_t searchPlain (const float* x, int numSamples) noexcept { return search (x, numSamples); }
    [[gnu::flatten]] OX_TARGET_AVX2 std::uint32_t searchAvx2 (const float* x, int numSamples) noexcept { return search (x, numSamples); }
} // namespace

std::uint32_t largestMagnitudeBits (const float* x, int numSamples) noexcept
{
    return simd::useAvx2() ? searchAvx2 (x, numSamples) : searchPlain (x, numSamples);
}

} // namespace ox
