#include "RackLayout.h"

namespace ox
{

bool operator== (const RackLayout& a, const RackLayout& b) noexcept
{
    for (int i = 0; i < numStations; ++i)
        if (a.order[i] != b.order[i] || a.bypass[i] != b.bypass[i])
            return false;

    return true;
}

RackLayout sortStagesByPosition (const float positions[numStations], const bool bypass[numStations]) noexcept
{
    RackLayout layout;

    // Insertion with a strict less-than is stable, and a NaN position (which compares false)
    // simply stays where it is, so the result is always a permutation.
    for (int i = 1; i < numStations; ++i)
    {
        const int type = layout.order[i];
        int j = i;
        while (j > 0 && positions[type] < positions[layout.order[j - 1]])
        {
            layout.order[j] = layout.order[j - 1];
            --j;
        }
        layout.order[j] = type;
    }

    for (int i = 0; i < numStations; ++i)
        layout.bypass[i] = bypass[i];

    return layout;
}

} // namespace ox
