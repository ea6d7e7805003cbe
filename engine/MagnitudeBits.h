#pragma once

#include <cstdint>

namespace ox
{

/** The largest of a block's magnitudes as bits: without the sign, the bits of a finite float
    order as its magnitude does, and those of an infinity or a NaN (at or above 0x7f800000) are
    above all of them. 0 for an empty block. */
std::uint32_t largestMagnitudeBits (const float* x, int numSamples) noexcept;

/** The same over the first numChannels (at most 2) of a block's channels at once: the larger
    of the two channels' results, for one search instead of two. */
std::uint32_t largestMagnitudeBits (const float* const* channels, int numChannels, int numSamples) noexcept;

} // namespace ox
