/*
 * Checks the biquad section, whose shape comes from the type number (the cases name 1 bell, 2 low
 * shelf, 3 high shelf, 4 high pass and 5 low pass). designBiquad fills a Biquad from type,
 * frequency, gain, Q and rate. biquadResponseDb reads the response off the coefficients, and one
 * test holds it against the running section's measured impulse response. The other tests cover
 * nominal gains, the identity for types 0, 6, 9 and for NaN settings, clamping at the limits, the
 * forward-then-inverse round trip, and the output as a mix of input, band-pass and low-pass.
 */
#include "engine/Biquad.h"
#include "support/Signals.h"

#include <complex>
#include <gtest/gtest.h>

using ox::Biquad;
using ox::biquadResponseDb;
using ox::designBiquad;

namespace
{
/** The response of the running section, measured from its impulse response. */
double measuredResponseDb (Biquad section, double freqHz, double fs, int length)
{
    // The section arrives by value, so resetting the copy starts its impulse response from rest
    // without touching the caller's state.
    section.resetState();
    std::complex<double> sum;
    for (int n = 0; n < length; ++n)
    {
        const double h = section.processForward (n == 0 ? 1.0 : 0.0);
        // One bin of a DFT of the impulse response: with 65536 samples the tail must have decayed
        // by then, or the truncation shows in the sum.
        sum += h * std::polar (1.0, -2.0 * M_PI * freqHz * n / fs);
    }
    return 20.0 * std::log10 (std::abs (sum));
}
} // namespace

TEST (Biquad, ShapesReadTheirNominalGainAtTheirFrequency)
{
    struct Case
    {
        const char* name;
        int type;
        double freq, gain, q, probeHz, expectedDb;
    };
    const Case cases[] = {
        { "bell +6 at centre", 1, 1000.0, 6.0, 0.707, 1000.0, 6.0 },
        { "bell -9 at centre", 1, 1000.0, -9.0, 2.0, 1000.0, -9.0 },
        { "low shelf +12 at DC", 2, 180.0, 12.0, 0.707, 0.0, 12.0 },
        { "low shelf +12 at corner", 2, 180.0, 12.0, 0.707, 180.0, 6.0 },
        { "high shelf -8 at Nyquist", 3, 4000.0, -8.0, 0.707, 1.0e9, -8.0 },
        { "high shelf -8 at corner", 3, 4000.0, -8.0, 0.707, 4000.0, -4.0 },
        { "high pass at corner", 4, 200.0, 0.0, 0.707, 200.0, -3.0103 },
        { "low pass at corner", 5, 5000.0, 0.0, 0.707, 5000.0, -3.0103 },
    };

    for (double fs : ox::test::sampleRates)
        for (const auto& c : cases)
        {
            Biquad s;
            designBiquad (s, c.type, c.freq, c.gain, c.q, fs);
            // Probes past Nyquist are held there, so 1e9 Hz reads at 24 kHz for 48 kHz.
            const double probe = std::min (c.probeHz, fs / 2.0);
            // The bilinear map puts Nyquist at infinite analogue frequency, where a shelf reads exactly its gain.
            EXPECT_NEAR (biquadResponseDb (s, probe, fs), c.expectedDb, 0.005) << c.name << " at " << fs;
        }
}

TEST (Biquad, ResponseFromCoefficientsMatchesTheRunningSection)
{
    const double fs = 48000.0;
    for (int type = 1; type <= 5; ++type)
    {
        Biquad s;
        designBiquad (s, type, 700.0, 7.5, 1.3, fs);
        // The probes lie below, at and above the 700 Hz design frequency, reaching into the high
        // band.
        for (double f : { 30.0, 300.0, 700.0, 2000.0, 15000.0 })
            EXPECT_NEAR (biquadResponseDb (s, f, fs), measuredResponseDb (s, f, fs, 1 << 16), 1e-3)
                << "type " << type << " at " << f << " Hz";
    }
}

TEST (Biquad, OffAndMusicalDesignTheIdentityAndKeepTheState)
{
    for (int type : { 0, 6, 9 })
    {
        Biquad s;
        designBiquad (s, 1, 1000.0, 6.0, 1.0, 48000.0);
        // Nonzero states set before the redesign let the checks show that switching to the
        // identity leaves them as they were.
        s.ic1eq = 0.25;
        s.ic2eq = -0.5;
        designBiquad (s, type, 1000.0, 6.0, 1.0, 48000.0);
        EXPECT_EQ (s.type, 0);
        EXPECT_EQ (s.m0, 1.0);
        EXPECT_EQ (s.m1, 0.0);
        EXPECT_EQ (s.m2, 0.0);
        EXPECT_EQ (s.direct, 1.0);
        EXPECT_EQ (s.a1, 0.0);
        EXPECT_EQ (s.ic1eq, 0.25);
        EXPECT_EQ (s.ic2eq, -0.5);
    }
}

TEST (Biquad, SettingsOutsideTheirRangeAreHeldAtTheLimits)
{
    const double fs = 48000.0;
    Biquad s;

    // The checks read a2 / a1 as tan (pi f / fs), so the limit of 0.45 times 48000 gives 21600 Hz.
    designBiquad (s, 1, 30000.0, 6.0, 1.0, fs); // above 0.45 fs: sits at 21.6 kHz
    EXPECT_NEAR (s.a2 / s.a1, std::tan (M_PI * 21600.0 / fs), 1e-12);

    designBiquad (s, 5, 2.0, 0.0, 1.0, fs); // below 10 Hz
    EXPECT_NEAR (s.a2 / s.a1, std::tan (M_PI * 10.0 / fs), 1e-15);

    designBiquad (s, 1, 1000.0, 45.0, 1.0, fs);
    // A gain of +45 or -45 dB is held to +30 or -30, read back at the centre.
    EXPECT_NEAR (biquadResponseDb (s, 1000.0, fs), 30.0, 1e-6);
    designBiquad (s, 1, 1000.0, -45.0, 1.0, fs);
    EXPECT_NEAR (biquadResponseDb (s, 1000.0, fs), -30.0, 1e-6);

    Biquad held, limit;
    // Q 500 must design exactly what Q 60 does, and Q 0.001 what Q 0.1 does, so the upper and
    // lower Q limits are 60 and 0.1.
    designBiquad (held, 4, 1000.0, 0.0, 500.0, fs);
    designBiquad (limit, 4, 1000.0, 0.0, 60.0, fs);
    EXPECT_EQ (held.a1, limit.a1);
    designBiquad (held, 4, 1000.0, 0.0, 0.001, fs);
    designBiquad (limit, 4, 1000.0, 0.0, 0.1, fs);
    EXPECT_EQ (held.a1, limit.a1);
}

TEST (Biquad, ValuesThatAreNotNumbersGiveTheIdentity)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case puts NaN in one place: frequency, gain or Q.
    for (auto args : { std::array<double, 3> { nan, 6.0, 1.0 }, { 1000.0, nan, 1.0 }, { 1000.0, 6.0, nan } })
    {
        Biquad s;
        designBiquad (s, 1, args[0], args[1], args[2], 48000.0);
        EXPECT_EQ (s.type, 0);
        // The identity passes 0.5 through bit for bit.
        EXPECT_EQ (s.processForward (0.5), 0.5);
    }
}

// The restore runs each section backwards on what the forward section produced; it must give
// back the input to rounding over every restorable shape, rate and setting, including the
// extremes where a shelf's poles and zeros sit far apart.
TEST (Biquad, InverseGivesBackTheInputOverTheWholeRange)
{
    for (double fs : ox::test::sampleRates)
        for (int type = 1; type <= 3; ++type)
            for (double freq : { 10.0, 40.0, 1000.0, 15000.0, 0.45 * fs })
                for (double gain : { -30.0, -12.0, -0.5, 0.0, 0.5, 6.0, 30.0 })
                    for (double q : { 0.1, 0.707, 6.0, 60.0 })
                    {
                        Biquad forward, inverse;
                        designBiquad (forward, type, freq, gain, q, fs);
                        // The copy starts the inverse with the forward section's coefficients and
                        // state, so the two run in step.
                        inverse = forward;
                        double caseWorst = 0.0;
                        for (double x : ox::test::whiteNoise (4000, 21))
                            caseWorst = std::max (caseWorst, std::abs (inverse.processInverse (forward.processForward (x)) - x));
                        EXPECT_LT (caseWorst, 1e-11) << "type " << type << " at " << freq << " Hz, " << gain << " dB, Q " << q << ", fs " << fs;
                    }
}

// The section forms its output from the input and its states before moving them; that must be
// the trapezoidal filter's mix of input, band-pass and low-pass to rounding, for every shape.
TEST (Biquad, OutputIsTheMixOfInputBandPassAndLowPass)
{
    for (double fs : ox::test::sampleRates)
        for (int type = 1; type <= 5; ++type)
            for (double freq : { 10.0, 1000.0, 15000.0, 0.45 * fs })
                for (double gain : { -30.0, 0.0, 12.0, 30.0 })
                    for (double q : { 0.1, 0.707, 60.0 })
                    {
                        Biquad s;
                        designBiquad (s, type, freq, gain, q, fs);
                        double ic1 = 0.0, ic2 = 0.0, worst = 0.0, peak = 0.0;
                        for (double x : ox::test::whiteNoise (4000, 23))
                        {
                            // A trapezoidal filter rebuilt from the coefficients alone, with its
                            // own states, so it does not depend on how processForward orders its
                            // steps.
                            const double d = x - ic2;
                            const double bp = s.a1 * ic1 + s.a2 * d;
                            const double lp = ic2 + s.a2 * ic1 + s.a3 * d;
                            // Each state moves to twice the new output less its old value.
                            ic1 = 2.0 * bp - ic1;
                            ic2 = 2.0 * lp - ic2;
                            const double mix = s.m0 * x + s.m1 * bp + s.m2 * lp;
                            worst = std::max (worst, std::abs (s.processForward (x) - mix));
                            peak = std::max (peak, std::abs (mix));
                        }
                        // The tolerance grows with the peak, so a 30 dB boost that gives large
                        // outputs is held to relative, not absolute, rounding.
                        EXPECT_LE (worst, 1e-13 * std::max (peak, 1.0)) << "type " << type << " at " << freq << " Hz, " << gain << " dB, Q " << q << ", fs " << fs;
                    }
}
