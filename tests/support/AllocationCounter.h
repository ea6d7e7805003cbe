#pragma once

namespace ox::test
{

/** Counts the heap allocations that the current thread makes while it is alive, through the
    test executable's replacement of the global operator new. Other threads are not counted,
    so JUCE's own background work cannot disturb a measurement. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;

    /** Allocations on this thread since construction. */
    long allocations() const noexcept;

private:
    long start;
};

} // namespace ox::test
