#include "LockCounter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

// The counter must really see the locks that audio code could take, or a test built on it
// proves nothing.
TEST (LockCounter, SeesJuceAndStandardLocksOnThisThreadOnly)
{
    juce::CriticalSection section;
    std::mutex mutex;
    std::shared_mutex shared;

    ox::test::LockCounter counter;
    EXPECT_EQ (counter.count(), 0);

    {
        const juce::ScopedLock sl (section);
    }
    EXPECT_EQ (counter.count(), 1);

    {
        std::lock_guard<std::mutex> lg (mutex);
    }
    EXPECT_EQ (counter.count(), 2);

    section.tryEnter();
    section.exit();
    {
        std::shared_lock<std::shared_mutex> read (shared);
    }
    {
        std::unique_lock<std::shared_mutex> write (shared);
    }
    EXPECT_EQ (counter.count(), 5);

    // Starting and joining a thread may lock on this thread, but never a thousand times.
    const auto before = counter.count();
    std::thread other ([&]
                       {
        for (int i = 0; i < 1000; ++i)
            const juce::ScopedLock sl (section); });
    other.join();
    EXPECT_LT (counter.count() - before, 1000);
}

TEST (LockCounter, CountsNothingOutsideAScope)
{
    juce::CriticalSection section;
    int64_t inside = 0;
    {
        ox::test::LockCounter counter;
        inside = counter.count();
    }
    section.enter();
    section.exit();

    ox::test::LockCounter later;
    EXPECT_EQ (inside, 0);
    EXPECT_EQ (later.count(), 0);
}
