#pragma once

#include <atomic>

namespace ox
{

/** One station's output for the editor's analyser, always at the host rate: with
    oversampling every ring sample is the mean of `factor` low-passed oversampled samples.

    The audio thread is the only writer; it stores writeIndex once per block, after the
    samples (a release), so a reader without a lock that loads it with acquire sees whole
    blocks behind it. The writer overwrites a sample a lap later (16384 ring samples): a
    reader on another thread takes its samples out with copyNewest and works on the copy, and
    the writer calls followCopies before each block. */
struct ScopeRing
{
    static constexpr int size = 16384;
    static constexpr int mask = size - 1;

    /** One low-pass section in transposed direct form II, in single precision: the ring holds
        floats for a display, and its filter's own noise lies far below what the display shows. */
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    };

    /** Designs the sixth-order Butterworth anti-alias filter for factor x sampleRate; then reset. */
    void prepare (double sampleRate, int factor) noexcept;

    /** Clears samples, filter state and the running mean; the design and factor stay. */
    void reset() noexcept;

    /** Oversampled samples of one block. */
    void push (const float* samples, int numSamples) noexcept;

    /** True when both rings are at the same write index and their filters and decimation are
        in the same state: fed the same samples, they would write the same ring samples. */
    bool inStepWith (const ScopeRing& other) const noexcept;

    /** Takes on another ring's state and the ring samples its last push of numSamples wrote:
        for a ring that was in step with the leader before that push and would have been fed
        the same samples. */
    void follow (const ScopeRing& leader, int numSamples) noexcept;

    /** Frames hold the rings' samples side by side: sample k of ring r at
        frames[k * frameStride + r]. */
    static constexpr int frameStride = 8;

    /** The same as push on each ring with its own lane of the frames (numRings <= 6), but
        the rings' filters run side by side in vector registers. Rings that differ in factor,
        in the phase of their decimation or in their design are pushed one by one. */
    static void pushFrames (ScopeRing* const* rings, int numRings, const float* frames, int numSamples) noexcept;

    /** For a reader on another thread: copies the n newest samples (n up to half the ring:
        the oldest are the next block's to overwrite), oldest first, into dest, and returns the
        write index they end at. It then counts copiesTaken up (a release). */
    int copyNewest (float* dest, int n) const noexcept;

    /** For the writer, before it writes a block: loads copiesTaken (acquire), so that every
        copy a reader has finished is ordered before the writes that overwrite its samples a
        lap later. Costs a plain load. */
    void followCopies() const noexcept { copiesTaken.load (std::memory_order_acquire); }

    float data[size] {};
    std::atomic<int> writeIndex { 0 }; // next slot to write, 0..16383: stored with release, loaded by readers with acquire
    Section sections[3];
    float sum = 0.0f; // running sum of the current decimation group
    int count = 0; // samples in the current decimation group
    int factor = 1; // oversampling factor: oversampled samples per ring sample
    mutable std::atomic<unsigned> copiesTaken { 0 }; // copies made by copyNewest; after the filter state, which keeps the offset its loads ran fastest at

private:
    template <typename Sample>
    void pushStrided (const Sample* samples, int stride, int numSamples) noexcept;
};

} // namespace ox
