#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace ox
{

/** A single-channel sample delay: each push-pop returns the sample pushed `delay` calls
    earlier (the input itself with delay 0). Sized outside the audio thread. */
struct DelayLine
{
    std::vector<float> buffer;
    int writeIndex = 0;
    int delay = 0; // 0 .. buffer size - 1

    /** Resizes to `size` samples (at least 1), clears, and keeps the delay inside the buffer. */
    void resize (int size)
    {
        buffer.assign ((size_t) std::max (1, size), 0.0f);
        writeIndex = 0;
        setDelay (delay);
    }

    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, std::max (0, (int) buffer.size() - 1)); }

    void clear() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        writeIndex = 0;
    }

    float pushPop (float x) noexcept
    {
        const int size = (int) buffer.size();
        buffer[(size_t) writeIndex] = x;
        int r = writeIndex - delay;
        if (r < 0)
            r += size;
        if (++writeIndex >= size)
            writeIndex = 0;
        return buffer[(size_t) r];
    }

    /** pushPop over a block, out[j] = pushPop (in[j]) for every j, done as at most four copies.
        out may be in itself. */
    void process (const float* in, float* out, int n) noexcept
    {
        // With room in the ring for the block and the history it reads, the block goes in
        // first: its writes reach none of the samples still to be read, and the outputs come
        // out in one read. In place, this needs no copy aside. Kept apart from the long path
        // so that it stays short: the engine runs several such lines on every block.
        const int size = (int) buffer.size();
        if (n > 0 && n + delay <= size)
        {
            // Locals, and copies that the compiler knows do not overlap the line itself: no
            // member is read again after each copy.
            float* const ring = buffer.data();
            const int w = writeIndex;
            const int r = w - delay;
            intoRing (ring, size, w, in, n);
            if (delay > 0 || out != in)
                outOfRing (ring, size, r < 0 ? r + size : r, out, n);
            writeIndex = w + n >= size ? w + n - size : w + n;
            return;
        }

        processLong (in, out, n);
    }

    /** process without the outputs: the block goes into the history, and the ring and the
        write index end as process would leave them. */
    void push (const float* in, int n) noexcept
    {
        const int size = (int) buffer.size();
        if (n <= 0 || size <= 0)
            return;

        // Only the newest `size` inputs survive in the ring.
        const int kept = std::min (n, size);
        intoRing (buffer.data(), size, advanced (n - kept), in + (n - kept), kept);
        writeIndex = advanced (n);
    }

private:
    // A block longer than the ring leaves room for.
    void processLong (const float* in, float* out, int n) noexcept
    {
        const int size = (int) buffer.size();
        if (n <= 0 || size <= 0)
            return;

        if (in == out && delay > 0)
        {
            // In place, the inputs go aside a piece at a time first: then the copies below
            // apply as for separate buffers.
            constexpr int piece = 256;
            float aside[piece];
            for (int start = 0; start < n; start += piece)
            {
                const int m = std::min (piece, n - start);
                std::copy (in + start, in + start + m, aside);
                process (aside, out + start, m);
            }
            return;
        }

        // The first `delay` outputs come from the history; the rest are the block's own inputs.
        // The reads precede the writes, and no read position is written before its own time
        // comes, so the order of the copies gives exactly the sample-by-sample result.
        const int fromHistory = std::min (delay, n);
        int r = writeIndex - delay;
        if (r < 0)
            r += size;
        outOfRing (buffer.data(), size, r, out, fromHistory);
        if (out != in)
            std::copy (in, in + (n - fromHistory), out + fromHistory);

        // Only the newest `size` inputs survive in the ring.
        const int kept = std::min (n, size);
        intoRing (buffer.data(), size, advanced (n - kept), in + (n - kept), kept);
        writeIndex = advanced (n);
    }

    // The write index `steps` pushes on: a block within the ring moves past its end at most
    // once, so only longer ones need a division.
    int advanced (int steps) const noexcept
    {
        const int size = (int) buffer.size();
        if (steps < size)
        {
            const int w = writeIndex + steps;
            return w >= size ? w - size : w;
        }
        return (int) (((long long) writeIndex + steps) % size);
    }

    // count <= size samples at a ring position, around its end when they reach it.
    static void intoRing (float* ring, int size, int start, const float* source, int count) noexcept
    {
        const int first = std::min (count, size - start);
        std::memcpy (ring + start, source, (size_t) first * sizeof (float));
        if (count > first)
            std::memcpy (ring, source + first, (size_t) (count - first) * sizeof (float));
    }

    static void outOfRing (const float* ring, int size, int start, float* dest, int count) noexcept
    {
        const int first = std::min (count, size - start);
        std::memcpy (dest, ring + start, (size_t) first * sizeof (float));
        if (count > first)
            std::memcpy (dest + first, ring, (size_t) (count - first) * sizeof (float));
    }
};

} // namespace ox
