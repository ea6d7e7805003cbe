#pragma once

#include "engine/SimdDispatch.h"

#include <cstring>
#include <vector>

namespace ox::test
{

/** Lets the wide builds run or not for as long as it lives, then puts the switch back. */
struct ScopedSimdChoice
{
    explicit ScopedSimdChoice (bool allowAvx2) : previous (simd::avx2Allowed().load()) { simd::avx2Allowed().store (allowAvx2); }
    ~ScopedSimdChoice() { simd::avx2Allowed().store (previous); }

    ScopedSimdChoice (const ScopedSimdChoice&) = delete;
    ScopedSimdChoice& operator= (const ScopedSimdChoice&) = delete;

    const bool previous;
};

/** Index of the first sample whose bits differ (a -0 against a +0 counts), or -1 when both
    are the same length and bit for bit equal. */
inline long firstBitDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return -1;
}

} // namespace ox::test
