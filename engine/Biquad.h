#pragma once

namespace ox
{

/** One emphasis filter section: a trapezoidal-integration (topology-preserving) state-variable
    filter whose output mixes the input, the band-pass and the low-pass integrator outputs.

    The coefficients keep a1 = 1 / (1 + g (g + k)), a2 = g a1 and a3 = g a2 in every active
    section, so the prewarped frequency g and the damping k can be read back from a designed
    section (the equaliser display draws its curve that way).
*/
struct Biquad
{
    int type = 0; // 0 inactive (skipped), 1 Bell, 2 Low Shelf, 3 High Shelf, 4 High Pass, 5 Low Pass
    double a1 = 0.0; // 1 / (1 + g (g + k))
    double a2 = 0.0; // g a1
    double a3 = 0.0; // g a2
    double m0 = 1.0; // output mix of the input
    double m1 = 0.0; // output mix of the band-pass output
    double m2 = 0.0; // output mix of the low-pass output
    double direct = 1.0; // m0 + a2 m1 + a3 m2: the whole weight of the current input in the output
    double outputC1 = 0.0; // m1 a1 + m2 a2: weight of ic1eq in the output
    double outputC2 = 0.0; // m2 (1 - a3) - m1 a2: weight of ic2eq in the output
    double inverseGain = 1.0; // 1 / direct
    double inverseC1 = 0.0; // weight of ic1eq in the input the inverse solves for
    double inverseC2 = 0.0; // weight of ic2eq in the input the inverse solves for
    double ic1eq = 0.0; // first integrator state
    double ic2eq = 0.0; // second integrator state

    /** Runs one sample through the section. The output m0 x + m1 bp + m2 lp is taken as direct
        x plus the states' share, which puts it one multiply and add after the input instead of
        at the end of the state update: a cascade's next section can start sooner. */
    double processForward (double x) noexcept
    {
        const double y = direct * x + (outputC1 * ic1eq + outputC2 * ic2eq);
        const double d = x - ic2eq;
        const double bp = a1 * ic1eq + a2 * d;
        const double lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0 * bp - ic1eq;
        ic2eq = 2.0 * lp - ic2eq;
        return y;
    }

    /** Given what the identical forward section produced, returns the input that produced it
        and moves the state as the forward section did. The output is direct x plus a weighted sum
        of the states, so the input is y / direct minus that sum over direct: both weights are
        worked out at design time, which keeps a division out of the recursion. */
    double processInverse (double y) noexcept
    {
        const double x = inverseGain * y + (inverseC1 * ic1eq + inverseC2 * ic2eq);
        const double d = x - ic2eq;
        const double bp = a1 * ic1eq + a2 * d;
        const double lp = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0 * bp - ic1eq;
        ic2eq = 2.0 * lp - ic2eq;
        return x;
    }

    /** Makes the section the identity (type 0) without touching its state. */
    void setIdentity() noexcept
    {
        type = 0;
        a1 = a2 = a3 = 0.0;
        m0 = 1.0;
        m1 = m2 = 0.0;
        direct = 1.0;
        outputC1 = outputC2 = 0.0;
        inverseGain = 1.0;
        inverseC1 = inverseC2 = 0.0;
    }

    void resetState() noexcept { ic1eq = ic2eq = 0.0; }
};

/** Designs `section` in place (its state is left alone). type: 0 Off, 1 Bell, 2 Low Shelf,
    3 High Shelf, 4 High Pass, 5 Low Pass, 6 Musical; Off and Musical give the identity.
    q is held to 0.1..60, gainDb to +-30 dB and freqHz to 10 Hz .. 0.45 sampleRate; a value
    that is not a number gives the identity instead of a section that would poison the audio. */
void designBiquad (Biquad& section, int type, double freqHz, double gainDb, double q, double sampleRate) noexcept;

/** Magnitude response in dB of a designed section at freqHz, computed from its coefficients
    (an inactive section reads 0 dB). Not for the audio thread: one tan and a few divisions. */
double biquadResponseDb (const Biquad& section, double freqHz, double sampleRate) noexcept;

} // namespace ox
