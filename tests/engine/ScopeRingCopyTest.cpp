// What a reader on another thread takes out of a scope ring: the newest samples, oldest first,
// across the ring's end, and the write index they end at.
#include "engine/ScopeRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST (ScopeRingCopy, TheNewestSamplesComeOutInOrderAcrossTheRingsEnd)
{
    // At the host rate the ring holds its input as it is: a count pushed in is the sample's own
    // index, so each copied sample tells where it came from. Copies that end just past the
    // ring's end, on it, and far from it, short ones and the longest (half the ring).
    struct Case
    {
        int pushed; // samples pushed in all
        int n; // samples copied out
    };
    constexpr int size = ox::ScopeRing::size;
    const Case cases[] = {
        { size + 100, 4096 }, // 100 after the end, the rest before it
        { size + 1, 8192 },
        { 2 * size, 4096 }, // ends on the ring's end: nothing wraps
        { 5000, 4096 }, // within the first lap
        { 3 * size + 8000, size / 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("pushed " + std::to_string (c.pushed) + ", copied " + std::to_string (c.n));
        auto ring = std::make_unique<ox::ScopeRing>();
        ring->prepare (48000.0, 1);
        std::vector<float> counts (1000);
        for (int done = 0; done < c.pushed;)
        {
            const int m = std::min ((int) counts.size(), c.pushed - done);
            for (int k = 0; k < m; ++k)
                counts[(size_t) k] = (float) (done + k);
            ring->push (counts.data(), m);
            done += m;
        }

        std::vector<float> copy ((size_t) c.n, -1.0f);
        const int end = ring->copyNewest (copy.data(), c.n);
        EXPECT_EQ (end, c.pushed % size) << "the write index the copy ends at";
        int wrong = 0, first = -1;
        for (int k = 0; k < c.n; ++k)
            if (copy[(size_t) k] != (float) (c.pushed - c.n + k))
            {
                ++wrong;
                first = first < 0 ? k : first;
            }
        EXPECT_EQ (wrong, 0) << "first wrong sample at " << first;
    }
}
