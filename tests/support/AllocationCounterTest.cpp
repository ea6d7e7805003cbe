#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

// The no-allocation checks elsewhere are only as good as the counter behind them.
TEST (AllocationCounter, CountsThisThreadsAllocationsInsideTheScope)
{
    auto before = std::make_unique<int> (1); // outside any scope: not counted

    ox::test::AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);

    std::vector<double> v;
    v.reserve (100);
    auto p = std::make_unique<int[]> (4);
    EXPECT_EQ (counter.count(), 2);

    {
        ox::test::ScopedAllocationCount inner;
        auto q = std::make_unique<int> (3);
        EXPECT_EQ (inner.allocations(), 1);
    }
    EXPECT_EQ (counter.count(), 3);

    std::thread other ([]
                       { std::vector<int> w (1000); });
    const auto afterThreadStart = counter.count();
    other.join();
    EXPECT_EQ (counter.count(), afterThreadStart) << "the other thread's vector is not ours";
}
