#pragma once

#include "DelayLine.h"
#include "HoldAndFall.h"

#include <cmath>
#include <cstdint>

namespace ox
{

/** Brings the processed level back to the input level, so that switching the rack or a
    station does not simply make things louder.

    Modes: 0 "Off" (unity), 1 "Auto (Static)" (the design estimate, corrected once by a
    measurement on the live signal), 2 "Live Peak Match" (follows the ratio of the input and
    output peak detectors). The engine feeds the detectors per sample and asks for one gain
    per block; the processor hands over the mode and the estimate between blocks. */
class AutoGain
{
public:
    /** Sizes the input delay lines (delayLength + 9 samples) and clears the detectors. */
    void prepare (double newSampleRate, int delayLength);

    /** Clears detectors, maxima, count and tracking; keeps mode, estimates, gain and correction. */
    void reset() noexcept;

    /** Delay of the input detector in host samples, clamped to its line. */
    void setInputDelay (int samples) noexcept;

    /** One untrimmed input sample; it reaches the detector through the input delay. */
    void detectInput (int channel, float x) noexcept
    {
        if ((unsigned) channel > 1u)
            return;

        const double m = std::abs ((double) inputDelay[channel].pushPop (x));
        holdPeak (inputPeak[channel], inputHold[channel], m);
        if (tracking && m > inputMax)
            inputMax = m;
    }

    /** One latency-padded processed sample, before the automatic gain and the output volume. */
    void detectOutput (int channel, float y) noexcept
    {
        if ((unsigned) channel > 1u)
            return;

        const double m = std::abs ((double) y);
        holdPeak (outputPeak[channel], outputHold[channel], m);
        if (tracking && m > outputMax)
            outputMax = m;
    }

    /** detectInput on every sample of a block, in order. */
    void detectInputBlock (int channel, const float* x, int numSamples) noexcept;

    /** The input detector on a block that has already been through a delay of the input
        delay's length (the engine's dry path): detectInputBlock without this line. */
    void detectDelayedInputBlock (int channel, const float* delayed, int numSamples) noexcept;

    /** detectOutput on every sample of a block, in order. */
    void detectOutputBlock (int channel, const float* y, int numSamples) noexcept;

    /** Once per block of numSamples host samples: the linear gain for the whole block. */
    double update (int numSamples) noexcept;

    /** One peak detector step: hold a new maximum for half a second, then fall 20 dB/s. */
    void holdPeak (double& peak, int& hold, double x) const noexcept
    {
        holdAndFall (peak, hold, x, holdSamples, releaseFactor);
    }

    void setMode (int newMode) noexcept;
    void setDesignEstimate (double estimate) noexcept;
    void restartLearning() noexcept;

    /** Auto (Static): the gain takes its target (correction plus estimate) at once, without
        the glide, for an owner that fades the step in itself. Nothing in the other modes. */
    void jumpToTarget() noexcept;

    /** The linear gain now applied, 10^(gainDb / 20). */
    double appliedGain() noexcept { return linearGain(); }

    int mode = 1; // 0 Off, 1 Auto (Static), 2 Live Peak Match
    double sampleRate = 48000.0; // host rate, Hz
    double estimateDb = 0.0; // design estimate in use
    double pendingEstimateDb = 0.0; // design estimate last handed over
    double gainDb = 0.0; // gain now applied
    double correctionDb = 0.0; // learned in Auto (Static); target there is correction + estimate
    double inputMax = 0.0; // largest input detector magnitude while learning
    double outputMax = 0.0; // largest output detector magnitude while learning
    int64_t trackedSamples = 0; // host samples counted while learning
    bool corrected = false; // correction taken: learning is over until the next restart
    bool stagesSettled = true; // no station's automatic stage gain is still measuring (engine, each block)
    bool tracking = false; // learning is collecting maxima
    double riseTime = 0.2; // s, smoothing while the gain rises (Live Peak Match)
    double fallTime = 0.06; // s, smoothing while the gain falls (Live Peak Match)
    double releaseDbPerSample = 0.0; // peak detector release, 20 dB/s
    double maxRiseDbPerSample = 0.0; // largest rise of gainDb, 12 dB/s
    int holdSamples = 24000; // peak detector hold, half a second
    double inputPeak[2] {}; // held input peak per channel, linear
    double outputPeak[2] {}; // held output peak per channel, linear
    int inputHold[2] {};
    int outputHold[2] {};
    DelayLine inputDelay[2]; // aligns the untrimmed input with the processed signal

private:
    void detectBlock (double& peak, int& hold, double& largest, const float* x, int numSamples) const noexcept;

    /** 10^(gainDb / 20). */
    double linearGain() noexcept;

    /** exp (-(numSamples / sampleRate) / tau): the gain's smoothing over one block. */
    double smoothingCoefficient (int numSamples, double tau) noexcept;

    // 10^(-releaseDbPerSample / 20): the release as one multiply instead of a log and a power.
    double releaseFactor = 1.0;
    double linearGainOfDb = 0.0; // the gainDb of linearGainValue
    double linearGainValue = 1.0;
    int smoothingLength = -1; // the block length of smoothingValue; -1 when it must be worked out
    double smoothingTau = 0.0; // the time constant of smoothingValue, s
    double smoothingRate = 0.0; // the sample rate of smoothingValue, Hz
    double smoothingValue = 0.0;
};

} // namespace ox
