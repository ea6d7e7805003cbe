/*
 * Checks ox::sortStagesByPosition, which turns six station positions into an order of station
 * indices by rising position, with ties kept in index order. The bypass flags are passed through
 * unchanged by index, and RackLayout equality covers both arrays.
 */
#include "engine/RackLayout.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (RackLayout, SortsStationsByPositionKeepingTypeOrderOnTies)
{
    struct Case
    {
        float positions[6];
        int expected[6];
    };
    const float nan = std::nanf ("");
    // For example, positions { 2, 0, 1, 5, 3, 4 } give order { 1, 2, 0, 4, 5, 3 }. With ties { 1,
    // 1, 0, 0, 1, 0 }, the zeros come first as 2, 3, 5, then 0, 1, 4.
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2, 3, 4, 5 } },
        { { 5, 4, 3, 2, 1, 0 }, { 5, 4, 3, 2, 1, 0 } },
        { { 2, 0, 1, 5, 3, 4 }, { 1, 2, 0, 4, 5, 3 } },
        { { 1, 1, 0, 0, 1, 0 }, { 2, 3, 5, 0, 1, 4 } },
        { { 3, 3, 3, 3, 3, 3 }, { 0, 1, 2, 3, 4, 5 } },
        { { 0.5f, -2, 7.25f, 0.5f, 100, -2 }, { 1, 5, 0, 3, 2, 4 } },
    };
    const bool bypass[6] = { true, false, false, true, false, true };

    for (const auto& c : cases)
    {
        const auto layout = ox::sortStagesByPosition (c.positions, bypass);
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ (layout.order[i], c.expected[i]) << "position " << i;
            EXPECT_EQ (layout.bypass[i], bypass[i]);
        }
    }

    // Positions that cannot be ordered still give every station exactly one slot.
    const float broken[6] = { nan, 3, nan, 1, 2, 0 };
    const auto layout = ox::sortStagesByPosition (broken, bypass);
    // Counts how often each index appears; every count must be 1, so the order stays a
    // permutation.
    int seen[6] {};
    for (int t : layout.order)
        ++seen[t];
    for (int n : seen)
        EXPECT_EQ (n, 1);
}

TEST (RackLayout, EqualityCoversOrderAndBypass)
{
    // Two default layouts compare equal; flipping one bypass flag or swapping two order entries
    // must break equality.
    ox::RackLayout a, b;
    EXPECT_TRUE (a == b);
    b.bypass[4] = true;
    EXPECT_TRUE (a != b);
    b = a;
    std::swap (b.order[2], b.order[3]);
    EXPECT_FALSE (a == b);
}
