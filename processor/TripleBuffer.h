#pragma once

#include <atomic>

namespace ox
{

/** Hands the newest of a stream of values from one writing thread to one reading thread
    without a lock and without tearing: the writer fills its own slot and publishes it, the
    reader takes the newest published slot and keeps it until it asks again. Neither ever
    waits for the other. */
template <typename T>
class TripleBuffer
{
public:
    /** Writer: the slot to fill before publish. It may hold an older value. */
    T& writeSlot() noexcept { return slots[back]; }

    /** Writer: makes the filled slot the newest; writeSlot then names another one. */
    void publish() noexcept { back = middle.exchange (back | fresh, std::memory_order_acq_rel) & indexMask; }

    /** Reader: the newest value published (the default value before the first). */
    const T& read() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & fresh) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return slots[front];
    }

private:
    static constexpr int fresh = 4; // the middle slot holds a value the reader has not taken
    static constexpr int indexMask = 3;

    T slots[3] {};
    std::atomic<int> middle { 1 };
    int back = 0; // the writer's own
    int front = 2; // the reader's own
};

} // namespace ox
