#pragma once

#include <cstdint>

namespace ox::test
{

/** Counts the locks taken on the current thread while it is alive.

    The test executable interposes pthread's mutex and read-write lock entry points (which
    juce::CriticalSection, std::mutex and std::shared_mutex all end in) with versions that
    count and then call the real ones. Scopes nest; other threads are never counted. */
class LockCounter
{
public:
    LockCounter() noexcept;
    ~LockCounter();

    LockCounter (const LockCounter&) = delete;
    LockCounter& operator= (const LockCounter&) = delete;

    /** Locks taken (or tried) on this thread since this scope began. */
    int64_t count() const noexcept;

private:
    int64_t start = 0;
};

} // namespace ox::test
