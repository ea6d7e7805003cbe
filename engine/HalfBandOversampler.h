#pragma once

#include <cstddef>
#include <vector>

namespace ox
{

/** Oversampling by 1, 2, 4, 8 or 16 through cascaded two-times half-band polyphase IIR stages,
    giving the very samples, latency and rounding of `juce::dsp::Oversampling<float>` built with
    `filterHalfBandPolyphaseIIR`, maximum quality and integer latency.

    JUCE runs every channel and both allpass paths one sample at a time with its filter states in
    memory. Here one 4-float vector carries, per sample, channel 0's direct and delayed paths
    and channel 1's, with every state in a register; each lane rounds every step exactly as
    JUCE does (a multiply, then an add: never fused), so the result is the same to the bit.

    The constructor allocates; reset and the process calls do not. */
class HalfBandOversampler
{
public:
    /** @param numChannels          1 or 2
        @param numStages            0..4: the factor is 2^numStages
        @param maxSamplesPerBlock   the largest block given to processSamplesUp, host samples */
    HalfBandOversampler (int numChannels, int numStages, int maxSamplesPerBlock);

    /** Clears every filter state and the latency-rounding delay. */
    void reset() noexcept;

    /** Oversamples numSamples (at most the size given to the constructor) per channel. Returns a
        pointer per channel to numSamples * factor samples, valid and writable until the next call. */
    float* const* processSamplesUp (const float* const* input, int numSamples) noexcept;

    /** Takes the oversampled channels from the last processSamplesUp (changed in place since)
        back down to numSamples host samples per channel in output. */
    void processSamplesDown (float* const* output, int numSamples) noexcept;

    /** Host samples, JUCE's figure to the last bit: the filters' latency plus the fractional
        delay that rounds it up to a whole number. */
    float getLatencyInSamples() const noexcept { return latency; }

    int getOversamplingFactor() const noexcept { return 1 << stageCount; }

    static constexpr int maxStages = 4;
    static constexpr int maxSectionsPerPath = 16;

    /** The allpass sections of one direction of a stage, laid out for the sample loops. */
    struct Cascade
    {
        int directSections = 0;
        int delayedSections = 0;
        // Per section, the lane coefficients [direct, delayed, direct, delayed]; the direct
        // path's extra section (when the counts differ) leaves the delayed lanes untouched.
        alignas (16) float coefficients[maxSectionsPerPath][4] {};
        alignas (16) float states[maxSectionsPerPath][4] {};
    };

    /** The latency-rounding allpass's coefficient and states (lanes 0 and 2 carry the channels). */
    struct Rounding
    {
        alignas (16) float lastIn[4] {};
        alignas (16) float lastOut[4] {};
        float alpha = 0.0f;
    };

private:
    using UpPass = void (*) (Cascade&, const float*, const float*, float*, float*, int) noexcept;
    using DownPass = void (*) (Cascade&, float*, Rounding&, const float*, const float*, float*, float*, int) noexcept;

    using FusedUpPass = void (*) (Cascade&, Cascade&, const float*, const float*, float*, float*, int) noexcept;
    using FusedDownPass = void (*) (Cascade&, float*, Cascade&, float*, Rounding&, const float*, const float*, float*, float*, int) noexcept;

    struct Stage
    {
        Cascade up, down;
        UpPass upPass = nullptr; // chosen for the section counts and the channel count
        DownPass downPass[2] {}; // without, then with the rounding delay on its output
        FusedUpPass fusedUpWithNext = nullptr; // this stage and the next up in one loop, when compiled for their counts
        FusedDownPass fusedDownWithPrevious[2] {}; // this stage and the one before it down in one loop, as downPass
        alignas (16) float downDelay[4] {}; // lanes 1 and 3: the delayed path's last output per channel
        std::vector<float> buffer; // the stage's output, channel after channel
        int channelStride = 0;
        float* channel (int c) noexcept { return buffer.data() + (std::size_t) c * (std::size_t) channelStride; }
    };

    int channels = 2;
    int stageCount = 0;
    int maxBlock = 0;
    Stage stages[maxStages];
    std::vector<float> passThrough; // factor 1: the copy handed out and back, as JUCE does
    float* outputChannels[2] {};

    float latency = 0.0f;

    // The Thiran allpass that makes the latency whole, as juce::dsp::DelayLine runs it.
    bool rounds = false;
    Rounding rounding;
};

} // namespace ox
