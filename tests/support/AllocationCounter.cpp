/*
 * Counts the heap allocations the current thread makes while at least one counter is alive, by
 * replacing every global operator new and delete form. All counters on a thread share one running
 * total, and the depth of live counters decides whether an allocation counts. Each counter keeps
 * the total as it stood when it was built and reports the growth since then, so scopes nest.
 */
#include "AllocationCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// Plain thread-locals with constant initialisers: reading them never allocates.
thread_local int activeScopes = 0;
thread_local int64_t allocations = 0;

void* allocate (std::size_t size)
{
    if (activeScopes > 0)
        ++allocations;
    // A zero-byte request asks malloc for one byte, so a successful new never returns the null
    // that orThrow would treat as failure.
    return std::malloc (size == 0 ? 1 : size);
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (activeScopes > 0)
        ++allocations;
    // posix_memalign needs an alignment of at least sizeof(void*); on 64-bit a request for 4
    // becomes 8.
    const auto align = std::max<std::size_t> ((std::size_t) alignment, sizeof (void*));
    void* p = nullptr;
    // Failure yields null: the nothrow forms return it and the throwing forms turn it into
    // bad_alloc.
    if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void* orThrow (void* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace ox::test
{
AllocationCounter::AllocationCounter() noexcept
{
    ++activeScopes;
    // With an outer counter whose start is 0 and a total of 2, an inner counter starts at 2; one
    // more allocation makes inner count 1 and outer count 3.
    start = allocations;
}

AllocationCounter::~AllocationCounter()
{
    --activeScopes;
}

int64_t AllocationCounter::count() const noexcept
{
    return allocations - start;
}
} // namespace ox::test

// The replacements: all forms funnel into malloc/posix_memalign and free, so
// AddressSanitizer still tracks every block.
void* operator new (std::size_t size) { return orThrow (allocate (size)); }
void* operator new[] (std::size_t size) { return orThrow (allocate (size)); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return orThrow (allocateAligned (size, a)); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned (size, a); }

// free releases blocks from both malloc and posix_memalign, so every delete form can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
