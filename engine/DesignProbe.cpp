#include "engine/DesignProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ox
{

DesignProbe::DesignProbe()
{
    for (int i = 0; i < numStations; ++i)
        stations[i].type = i;
}

void DesignProbe::prepare (double hostSampleRate, int channelCount, int oversamplingFactor)
{
    channels = std::min (channelCount, 2);
    rate = std::max (1, oversamplingFactor) * hostSampleRate;

    const int n = std::max (0, (int) (rate * 0.3));
    testSignal.assign ((size_t) n, 0.0f);
    makeTestSignal();

    for (int i = 0; i < numStations; ++i)
    {
        stations[i].type = i;
        stations[i].prepare (rate, n, std::max (channels, 1));
    }

    for (auto& b : channelBuffers)
        b.assign ((size_t) n, 0.0f);
}

void DesignProbe::makeTestSignal() noexcept
{
    const int n = (int) testSignal.size();

    // Economy pink noise: about -3 dB per octave from rate / 4000 up to a quarter of the rate.
    uint32_t state = 0x1234567u;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int k = 0; k < n; ++k)
    {
        state = state * 1664525u + 1013904223u;
        const double u = (double) (state >> 8) * (1.0 / 8388608.0) - 1.0;
        s1 = 0.963 * s1 + 0.2965164 * u;
        s2 = 0.99765 * s2 + 0.099046 * u;
        s3 = 0.57 * s3 + 1.0526913 * u;
        testSignal[(size_t) k] = (float) ((s1 + s2 + s3 + 0.1848 * u) * 0.22);
    }

    // A short decaying burst every 50 ms gives the dynamics stations transients to react to.
    const int step = std::max (1, (int) (rate * 0.05));
    for (int p = step / 2; p < n; p += step)
        for (int d = 0; d < 64 && p + d < n; ++d)
            testSignal[(size_t) (p + d)] += (float) (0.9 * std::exp (-d / 12.0) * std::sin (0.7 * d));

    double peak = 0.0;
    for (float x : testSignal)
        peak = std::max (peak, std::abs ((double) x));

    if (peak > 0.0)
        for (auto& x : testSignal)
            x = (float) (x / peak);
}

double DesignProbe::run (const StationSettings settings[numStations],
                         const int order[numStations],
                         double sourceLevel,
                         const float autoStageDb[numStations],
                         double trimDb,
                         const bool* measureStage) noexcept
{
    if (testSignal.empty() || channels <= 0)
        return 0.0;

    const int n = (int) testSignal.size();
    const double peak = std::clamp (sourceLevel, 1.0e-4, 1.0);
    const double trim = std::clamp (trimDb, -24.0, 24.0);
    const double level = std::clamp (peak * std::pow (10.0, trim / 20.0), 1.0e-4, 16.0);

    bool measuring[numStations] {};
    for (int i = 0; i < numStations; ++i)
    {
        auto copy = settings[i];
        copy.autoStage = false; // the caller's measured stage gains stand in below
        stageDbApplied[i] = settings[i].autoStage && ! settings[i].bypass ? autoStageDb[i] : 0.0f;

        // A station measuring its own stage gain renders at unity, without its output gain or
        // a glide from the last run's, which is applied below together with the measured gain:
        // the station measures before its output gain too.
        measuring[i] = measureStage != nullptr && measureStage[i] && settings[i].autoStage && ! settings[i].bypass;
        if (measuring[i])
            copy.outputGainDb = 0.0f;

        // The settings first, then the reset: every station starts the render cleared and at
        // the output gain of these settings. Reset first, it would start at the output gain of
        // the settings it rendered last and glide from there through the render, and the
        // estimate would depend on what was rendered before.
        stations[i].setSettings (copy);
        stations[i].reset();
    }

    float* buffers[2] = { channelBuffers[0].data(), channelBuffers[1].data() };
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            buffers[c][k] = testSignal[(size_t) k] * (float) level;

    for (int p = 0; p < numStations; ++p)
    {
        const int s = order[p];
        if (s < 0 || s >= numStations)
            continue;

        const auto energyOfChannel0 = [&]
        {
            double energy = 0.0;
            for (int k = 0; k < n; ++k)
                energy += (double) buffers[0][k] * buffers[0][k];
            return energy;
        };
        const double energyIn = measuring[s] ? energyOfChannel0() : 0.0;

        stations[s].process (buffers, channels, n);

        double gainDb = stageDbApplied[s];
        if (measuring[s])
        {
            // The station's own measurement: the energy of channel 0 brought back to what went
            // in, from above -80 dBFS only, within +-36 dB.
            const double energyOut = energyOfChannel0();
            const bool audible = energyIn > n * 1.0e-8 && energyOut > 1.0e-12;
            stageDbApplied[s] = audible ? (float) std::clamp (10.0 * std::log10 (energyIn / energyOut), -36.0, 36.0) : 0.0f;
            gainDb = (double) stageDbApplied[s] + (double) settings[s].outputGainDb;
        }

        // A bypassed station gets no automatic stage gain in the engine either.
        if (settings[s].autoStage && ! settings[s].bypass)
        {
            const float g = (float) std::pow (10.0, gainDb / 20.0);
            if (std::abs (g - 1.0f) > 1.0e-7f)
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < n; ++k)
                        buffers[c][k] *= g;
        }
    }

    const int skip = std::min ((int) (rate * 0.05), n / 3);
    double outPeak = 0.0, inPeak = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int k = skip; k < n; ++k)
            outPeak = std::max (outPeak, std::abs ((double) buffers[c][k]));
    for (int k = skip; k < n; ++k)
        inPeak = std::max (inPeak, std::abs ((double) testSignal[(size_t) k]));
    inPeak *= peak;

    if (outPeak < 1.0e-9 || inPeak < 1.0e-9)
        return 0.0;

    return std::clamp (20.0 * std::log10 (inPeak) - 20.0 * std::log10 (outPeak), -24.0, 24.0);
}

} // namespace ox
