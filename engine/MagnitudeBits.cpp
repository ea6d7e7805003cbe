/*
 * Finds the largest magnitude in one or two float channels by comparing their bit patterns, with
 * the sign bit cleared, as unsigned integers. One search routine is compiled twice, once plainly
 * and once for AVX2, and each call picks a version from the run-time dispatch. With two channels,
 * a single search keeps its four running maxima across both, and channels past the second are
 * never read.
 */
#include "engine/MagnitudeBits.h"

#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cstring>

namespace ox
{

namespace
{
    constexpr int lanes = 4;

    // Four maxima side by side, so that the search is not held up by one chain of them; the
    // maxima go on from where a search of another channel left them.
    [[gnu::always_inline]] inline void searchInto (std::uint32_t (&top)[lanes], const float* x, int numSamples) noexcept
    {
        int k = 0;
        // Takes blocks of 32 samples, lane l taking the 8 in a row that start at k + 8l; with 70
        // samples, k stops at 64 and the last 6 go through the tail loop into top[0].
        for (; k + 8 * lanes <= numSamples; k += 8 * lanes)
            for (int lane = 0; lane < lanes; ++lane)
                for (int j = 0; j < 8; ++j)
                {
                    std::uint32_t bits;
                    // memcpy reads the float's bits as an integer without breaking the aliasing
                    // rules.
                    std::memcpy (&bits, x + k + 8 * lane + j, sizeof bits);
                    top[lane] = std::max (top[lane], bits & 0x7fffffffu);
                }
        for (; k < numSamples; ++k)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + k, sizeof bits);
            top[0] = std::max (top[0], bits & 0x7fffffffu);
        }
    }

    [[gnu::always_inline]] inline std::uint32_t search (const float* first, const float* second, int numSamples) noexcept
    {
        // Starts at zero, the lowest pattern, so an empty block gives 0.
        std::uint32_t top[lanes] {};
        searchInto (top, first, numSamples);
        if (second != nullptr)
            searchInto (top, second, numSamples);
        return std::max (std::max (top[0], top[1]), std::max (top[2], top[3]));
    }

    // flatten inlines search and searchInto into each variant, so the AVX2 target attribute
    // reaches the inner loops too.
    [[gnu::flatten]] std::uint32_t searchPlain (const float* first, const float* second, int numSamples) noexcept
    {
        return search (first, second, numSamples);
    }

    [[gnu::flatten]] OX_TARGET_AVX2 std::uint32_t searchAvx2 (const float* first, const float* second, int numSamples) noexcept
    {
        return search (first, second, numSamples);
    }

    std::uint32_t searchEither (const float* first, const float* second, int numSamples) noexcept
    {
        return simd::useAvx2() ? searchAvx2 (first, second, numSamples) : searchPlain (first, second, numSamples);
    }
} // namespace

std::uint32_t largestMagnitudeBits (const float* x, int numSamples) noexcept
{
    return searchEither (x, nullptr, numSamples);
}

std::uint32_t largestMagnitudeBits (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0)
        return 0;
    return searchEither (channels[0], numChannels > 1 ? channels[1] : nullptr, numSamples);
}

} // namespace ox
