#include "editor/emphasis/EmphasisResponse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
ox::EmphasisBandConfig band (int type, float freq, float gain, float q)
{
    ox::EmphasisBandConfig b;
    b.type = type;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    return b;
}
} // namespace

TEST (EmphasisResponse, ProductOfMagnitudesEqualsTheSumOfEachSectionsDb)
{
    // Every band type and a full budget of partials; the reference is each section's own
    // response in complex arithmetic, summed in dB.
    ox::EmphasisConfig c;
    c.bands[0] = band (1, 900.0f, 9.0f, 1.5f);
    c.bands[1] = band (3, 6000.0f, -5.0f, 0.9f);
    c.bands[2] = band (6, 110.0f, 4.0f, 20.0f);
    c.bands[3] = band (4, 40.0f, 0.0f, 0.707f);
    c.musicalOn = true;
    c.musicalNote = 40;
    c.musicalGain = -8.0f;

    for (double fs : { 44100.0, 48000.0, 192000.0, 768000.0 })
    {
        ox::EmphasisFilter f;
        f.configure (c, fs);
        ASSERT_GT (f.numPartials, 20);

        EmphasisResponse r;
        r.setFilter (f);
        EXPECT_EQ (r.getNumStages(), 3 + f.numPartials); // the Musical band's own section is flat

        for (double hz = 20.0; hz <= 20000.0; hz *= 1.0123)
        {
            double sum = 0.0;
            for (const auto& s : f.bandSections)
                sum += ox::biquadResponseDb (s, hz, fs);
            for (int n = 0; n < f.numPartials; ++n)
                sum += ox::biquadResponseDb (f.partialSections[n], hz, fs);
            ASSERT_NEAR (r.dbAt (hz), sum, 1e-9) << fs << " Hz rate, at " << hz;
        }
    }
}

TEST (EmphasisResponse, SectionsReadTheirDesignFiguresAtTheirFrequency)
{
    struct Case
    {
        int type;
        double freq, gain, q, at, expectedDb;
    };
    const Case cases[] = {
        { 1, 1000.0, 12.0, 0.707, 1000.0, 12.0 }, // a bell's gain at its centre
        { 1, 1000.0, -7.5, 3.0, 1000.0, -7.5 },
        { 3, 8000.0, 6.0, 0.707, 8000.0, 3.0 }, // a shelf is half way at its frequency
        { 2, 100.0, -10.0, 0.707, 100.0, -5.0 },
        { 5, 12000.0, 0.0, 0.7071068, 12000.0, -3.0103 }, // Butterworth: -3.01 dB at the corner
        { 4, 50.0, 0.0, 0.7071068, 50.0, -3.0103 },
        { 0, 1000.0, 12.0, 0.707, 1000.0, 0.0 }, // off: flat
    };
    for (double fs : { 48000.0, 192000.0 })
        for (const auto& c : cases)
        {
            ox::Biquad s;
            ox::designBiquad (s, c.type, c.freq, c.gain, c.q, fs);
            EmphasisResponse r;
            r.setSection (s, fs);
            EXPECT_NEAR (r.dbAt (c.at), c.expectedDb, 1e-4) << c.type << " at " << fs;
        }
}
