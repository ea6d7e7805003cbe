#pragma once

#include <algorithm>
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
};

} // namespace ox
