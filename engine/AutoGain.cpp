#include "AutoGain.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ox
{

namespace
{
    constexpr double inputGate = 1.0e-3; // -60 dBFS: quieter input neither learns nor moves the gain
    constexpr double outputGate = 1.0e-9;
    constexpr double settleDb = 0.05;
    constexpr double correctionThresholdDb = 0.4;
    constexpr double limitDb = 24.0;

    double toDb (double linear) noexcept { return 20.0 * std::log10 (std::max (linear, 1.0e-12)); }

    using Float4 = float __attribute__ ((vector_size (16)));
    using UnalignedFloat4 = float __attribute__ ((vector_size (16), aligned (4), may_alias));
    using Int4 = int __attribute__ ((vector_size (16)));

    [[gnu::always_inline]] inline Float4 magnitudes (const float* x) noexcept
    {
        const Int4 noSign = { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        return (Float4) ((Int4) * reinterpret_cast<const UnalignedFloat4*> (x) & noSign);
    }

    // The largest magnitude of a block, NaNs left out (they never raise a peak), in eight
    // running maxima side by side; -1 when there is none.
    float largestMagnitude (const float* x, int n) noexcept
    {
        Float4 low = { -1.0f, -1.0f, -1.0f, -1.0f }, high = low;
        int k = 0;
        for (; k + 8 <= n; k += 8)
        {
            // A NaN compares false and leaves the maximum as it was.
            const Float4 a = magnitudes (x + k), b = magnitudes (x + k + 4);
            low = a > low ? a : low;
            high = b > high ? b : high;
        }
        // The two vectors fold into one first: three maxima of lanes instead of eight.
        const Float4 both = low > high ? low : high;
        float top = std::max (std::max (both[0], both[1]), std::max (both[2], both[3]));
        for (; k < n; ++k)
            top = std::max (top, std::abs (x[k]));
        return top;
    }

    // The last index in [first, end) whose magnitude is `top`, searched from the end eight at a
    // time; `top` must occur there.
    int lastIndexOfMagnitude (const float* x, int first, int end, float top) noexcept
    {
        int k = end;
        while (k - 8 >= first)
        {
            int found = 0;
            for (int j = 0; j < 8; ++j)
                found |= (int) (std::abs (x[k - 8 + j]) == top);
            if (found != 0)
                break;
            k -= 8;
        }
        for (int j = k - 1; j >= first; --j)
            if (std::abs (x[j]) == top)
                return j;
        return first;
    }
} // namespace

void AutoGain::prepare (double newSampleRate, int delayLength)
{
    sampleRate = newSampleRate;
    holdSamples = (int) (sampleRate * 0.5);
    releaseDbPerSample = 20.0 / sampleRate;
    maxRiseDbPerSample = 12.0 / sampleRate;
    releaseFactor = std::pow (10.0, -releaseDbPerSample / 20.0);
    riseTime = 0.2;
    fallTime = 0.06;

    for (auto& line : inputDelay)
    {
        line.resize (std::max (delayLength + 9, 2));
        line.setDelay (delayLength);
    }

    reset();
}

void AutoGain::reset() noexcept
{
    inputMax = outputMax = 0.0;
    trackedSamples = 0;
    tracking = false;

    for (int c = 0; c < 2; ++c)
    {
        inputPeak[c] = outputPeak[c] = 0.0;
        inputHold[c] = outputHold[c] = 0;
        inputDelay[c].clear();
    }
}

void AutoGain::setInputDelay (int samples) noexcept
{
    for (auto& line : inputDelay)
        line.setDelay (samples);
}

void AutoGain::detectBlock (double& peak, int& hold, double& largest, const float* x, int numSamples) const noexcept
{
    // Locals keep the detector in registers; the steps are detectInput's and detectOutput's.
    double p = peak, high = largest;
    int h = hold;
    for (int k = 0; k < numSamples; ++k)
    {
        const int left = numSamples - k;
        if (h >= left && holdSamples >= left)
        {
            // No hold can run out before the block ends, so the peak only rises: to the largest
            // sample when that reaches it, and the hold restarts at the last such sample. The
            // same result as the steps, found by a search that vectorises.
            const float top = largestMagnitude (x + k, left);
            const double m = (double) top;
            if (m >= p)
            {
                p = m;
                h = holdSamples - (numSamples - 1 - lastIndexOfMagnitude (x, k, numSamples, top));
            }
            else
            {
                h -= left;
            }
            if (tracking && m > high)
                high = m;
            break;
        }

        const double m = std::abs ((double) x[k]);
        holdPeak (p, h, m);
        if (tracking && m > high)
            high = m;
    }
    peak = p;
    hold = h;
    largest = high;
}

void AutoGain::detectInputBlock (int channel, const float* x, int numSamples) noexcept
{
    if ((unsigned) channel > 1u)
        return;

    constexpr int piece = 256;
    float delayed[piece];
    for (int start = 0; start < numSamples; start += piece)
    {
        const int m = std::min (piece, numSamples - start);
        inputDelay[channel].process (x + start, delayed, m);
        detectBlock (inputPeak[channel], inputHold[channel], inputMax, delayed, m);
    }
}

void AutoGain::detectDelayedInputBlock (int channel, const float* delayed, int numSamples) noexcept
{
    if ((unsigned) channel > 1u)
        return;

    detectBlock (inputPeak[channel], inputHold[channel], inputMax, delayed, numSamples);
}

void AutoGain::detectOutputBlock (int channel, const float* y, int numSamples) noexcept
{
    if ((unsigned) channel > 1u)
        return;

    detectBlock (outputPeak[channel], outputHold[channel], outputMax, y, numSamples);
}

void AutoGain::setMode (int newMode) noexcept
{
    if (newMode == mode)
        return;

    mode = newMode;
    restartLearning();
}

void AutoGain::setDesignEstimate (double estimate) noexcept
{
    pendingEstimateDb = estimate;

    // Before the correction a new design replaces the old one at once; what was collected
    // for the old design no longer says anything.
    if (! corrected && std::abs (estimate - estimateDb) > 1.0e-6)
    {
        estimateDb = estimate;
        inputMax = outputMax = 0.0;
        trackedSamples = 0;
        tracking = false;
    }
}

void AutoGain::restartLearning() noexcept
{
    estimateDb = pendingEstimateDb;
    correctionDb = 0.0;
    corrected = false;
    inputMax = outputMax = 0.0;
    trackedSamples = 0;
    tracking = false;
}

void AutoGain::jumpToTarget() noexcept
{
    if (mode == 1)
        gainDb = correctionDb + estimateDb;
}

double AutoGain::update (int numSamples) noexcept
{
    if (mode == 0)
    {
        gainDb = 0.0;
        return 1.0;
    }

    const int n = std::max (numSamples, 0);
    const double inLevel = std::max ({ inputPeak[0], inputPeak[1], 0.0 });
    const double outLevel = std::max ({ outputPeak[0], outputPeak[1], 0.0 });
    double target = correctionDb + estimateDb;

    if (mode == 1 && ! corrected)
    {
        if (! stagesSettled)
        {
            // A station still measuring its own gain would make the measurement meaningless.
            inputMax = outputMax = 0.0;
            trackedSamples = 0;
            tracking = false;
        }
        else
        {
            if (tracking)
                trackedSamples += n;

            const bool usable = inLevel > inputGate && outLevel > outputGate;

            if (usable)
            {
                if (trackedSamples > (int64_t) (1.5 * sampleRate) && inputMax > outputGate && outputMax > outputGate)
                {
                    const double residual = toDb (inputMax) - (toDb (outputMax) + target);

                    if (std::abs (residual) > correctionThresholdDb)
                    {
                        correctionDb = std::clamp (residual, -limitDb, limitDb);
                        target = correctionDb + estimateDb;
                    }

                    corrected = true;
                }

                tracking = ! corrected;
            }
            else
            {
                tracking = false;
            }
        }
    }
    else
    {
        tracking = false;
    }

    if (mode == 2)
    {
        if (inLevel < inputGate || outLevel < outputGate)
            return linearGain();

        target = std::clamp (toDb (inLevel) - toDb (outLevel), -limitDb, limitDb);
    }

    if (std::abs (target - gainDb) > settleDb)
    {
        const double tau = mode == 1 ? 0.5 : (gainDb > target ? fallTime : riseTime);
        const double a = smoothingCoefficient (n, tau);
        const double smoothed = (1.0 - a) * target + a * gainDb;
        gainDb = std::min (smoothed, gainDb + (double) n * maxRiseDbPerSample);
    }

    return linearGain();
}

double AutoGain::smoothingCoefficient (int numSamples, double tau) noexcept
{
    // Blocks keep their length and the time constant changes only with the direction of a
    // move: the exponential is worked out again only when one of them (or the rate) changed.
    if (numSamples != smoothingLength || ! (tau == smoothingTau) || ! (sampleRate == smoothingRate))
    {
        smoothingLength = numSamples;
        smoothingTau = tau;
        smoothingRate = sampleRate;
        smoothingValue = std::exp (-((double) numSamples / sampleRate) / tau);
    }
    return smoothingValue;
}

double AutoGain::linearGain() noexcept
{
    // The gain holds still for most blocks: its power is taken again only when it moves.
    if (! (gainDb == linearGainOfDb))
    {
        linearGainOfDb = gainDb;
        linearGainValue = std::pow (10.0, gainDb / 20.0);
    }
    return linearGainValue;
}

} // namespace ox
