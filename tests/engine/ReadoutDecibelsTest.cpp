#include "engine/ReadoutDecibels.h"

#include <gtest/gtest.h>

#include <cmath>

// The single-precision read-outs against double-precision logarithms, over the whole range a
// crest or a gain reduction can take, near unity (where the result is a small difference) and
// at the ends, where the ratio is held.
TEST (ReadoutDecibels, StaysWithinATenThousandthOfADbOfTheDoubleLogarithm)
{
    for (double exponent = -30.0; exponent <= 30.0; exponent += 0.0137)
    {
        const double ratio = std::pow (10.0, exponent);
        EXPECT_NEAR (ox::ReadoutDecibels::ofPowerRatio (ratio), 10.0 * std::log10 (ratio), 1.0e-4) << ratio;
    }

    for (double ratio : { 1.0, 1.0 + 1.0e-6, 1.0 - 1.0e-6, 1.001, 0.999, 2.0, 0.5, 1.9999999 })
        EXPECT_NEAR (ox::ReadoutDecibels::ofPowerRatio (ratio), 10.0 * std::log10 (ratio), 1.0e-6) << ratio;

    EXPECT_EQ (ox::ReadoutDecibels::ofPowerRatio (1.0), 0.0f);
    EXPECT_NEAR (ox::ReadoutDecibels::ofPowerRatio (1.0e40), 300.0, 1.0e-3);
    EXPECT_NEAR (ox::ReadoutDecibels::ofPowerRatio (0.0), -300.0, 1.0e-3);

    for (float gain : { 1.0f, 0.999f, 0.5f, 0.1f, 1.0e-3f, 1.0e-6f, 3.7e-12f, 2.0f })
        EXPECT_NEAR (ox::ReadoutDecibels::ofGain (gain), 20.0 * std::log10 ((double) gain), 1.0e-4) << gain;
    EXPECT_NEAR (ox::ReadoutDecibels::ofGain (0.0f), -300.0, 1.0e-3);
}
