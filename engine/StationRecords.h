#pragma once

#include "engine/StaticCurve.h"

namespace ox
{

/** Gain reduction ballistics of the downward compressor; states in dB of reduction. */
struct GainBallistics
{
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double slowReleaseCoef = 0.0; // 0 when the model has no program-dependent release
    double releaseState = 0.0;
    double slowState = 0.0;
    double attackState = 0.0;
};

/** Peak/RMS level detector of one channel. */
struct LevelDetector
{
    double sampleRate = 48000.0; // Hz
    double windowMs = 10.0; // RMS window
    double rmsCoef = 0.0; // one-pole coefficient of the mean square
    double blend = 0.0; // 0 = peak, 1 = RMS
    // What the mean square carries from block to block: its last four values and the last three
    // samples it took, the newest last.
    double meanSquares[4] {};
    double inputs[3] {};
};

/** 10 Hz DC blocker: y = x - x1 + coef y1. */
struct DcBlocker
{
    double coef = 0.999;
    double x1 = 0.0; // previous input
    double y1 = 0.0; // previous output
};

/** One-pole envelope with separate attack and release coefficients. */
struct EnvelopeFollower
{
    double state = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
};

/** A one-pole low shelf placed before a curve and its exact inverse placed after it. */
struct LowShelfPair
{
    double coef = 0.0; // one-pole coefficient of the corner
    double gain = 1.0; // linear shelf gain
    double norm = 1.0; // (1 - coef) (gain - 1) + 1
    double preState = 0.0; // low band before the curve
    double postState = 0.0; // low band after the curve
};

} // namespace ox
