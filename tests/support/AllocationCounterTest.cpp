#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The no-allocation checks elsewhere are only as good as the counter behind them.
TEST (AllocationCounter, SeesAllocationsOnThisThread)
{
    ox::test::ScopedAllocationCount count;
    auto one = std::make_unique<int> (1);
    std::vector<double> many (100);
    EXPECT_EQ (count.allocations(), 2);
}
