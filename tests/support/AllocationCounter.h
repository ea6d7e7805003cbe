#pragma once

#include <cstdint>

namespace ox::test
{

/** Counts the heap allocations made on the current thread while it is alive.

    The test executable replaces the global operator new and delete (every form) with
    versions that call malloc/free and count, so the counter sees allocations made through
    new, containers and JUCE alike. Scopes nest; other threads are never counted. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations on this thread since this scope began. */
    int64_t count() const noexcept;

private:
    int64_t start = 0;
};

/** The same counter under the name the station tests use. */
class ScopedAllocationCount : public AllocationCounter
{
public:
    long allocations() const noexcept { return (long) count(); }
};

} // namespace ox::test
