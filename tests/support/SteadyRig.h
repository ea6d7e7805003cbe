#pragma once

#include "engine/DspEngine.h"
#include "support/DefaultSettings.h"
#include "support/EngineRig.h"
#include "support/Signals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace ox::test
{

using Rack = std::array<StationSettings, numStations>;

/** Only the limiter plays, its ceiling at 0 dBFS: under the ceiling it delays by its look-ahead
    and applies its output gain, so the rack's level is that gain. */
inline Rack limiterOnly (float outputGainDb, float lookaheadMs = 1.5f)
{
    auto rack = allBypassed();
    auto& limiter = rack[StationType::lim];
    limiter.bypass = false;
    limiter.ceilingDb = 0.0f;
    limiter.outputGainDb = outputGainDb;
    limiter.lookaheadMs = lookaheadMs;
    return rack;
}

/** Hands the rack over as a whole sound (a preset) with its design estimate. */
inline void handOverWhole (DspEngine& engine, const Rack& rack, double estimateDb, int revision)
{
    handOver (engine, rack, layoutOf (rack), RackTarget::Entry::wholeSound, DesignEstimate { estimateDb, revision });
}

/** Hands the rack over as a control, with the estimate and revision given. */
inline void handOverControl (DspEngine& engine, const Rack& rack, double estimateDb, int revision)
{
    handOver (engine, rack, layoutOf (rack), RackTarget::Entry::control, DesignEstimate { estimateDb, revision });
}

/** Plays a signal through the engine in blocks, the same on both channels, and keeps channel 0.
    The signal is a function of the sample's index, counted on from call to call. */
struct SteadyPlayer
{
    DspEngine& engine;
    int block = 256;
    double amplitude = 5.0e-4; // under the automatic gain's gate (-60 dBFS) by default
    double toneHz = 0.0; // 0: a constant, else a sine of this frequency
    long position = 0;
    std::vector<float> out;

    float sample (long n) const
    {
        if (toneHz <= 0.0)
            return (float) amplitude;
        return (float) (amplitude * std::sin (2.0 * M_PI * toneHz * (double) n / engine.sampleRate));
    }

    /** Plays at least numSamples, in whole blocks; returns where they start in out. */
    size_t play (int numSamples)
    {
        const size_t start = out.size();
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < numSamples; done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const float x = sample (position + k);
                buffer.setSample (0, k, x);
                buffer.setSample (1, k, x);
            }
            position += block;
            engine.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
        }
        return start;
    }

    /** Host samples of a time span at the engine's rate. */
    int samples (double seconds) const { return (int) std::lround (seconds * engine.sampleRate); }
};

/** The largest distance in dB of any sample of [from, to) from a level. */
inline double largestDeviationDb (const std::vector<float>& x, size_t from, size_t to, double level)
{
    double largest = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        largest = std::max (largest, std::abs (gainToDb (x[i] / level)));
    return largest;
}

} // namespace ox::test
