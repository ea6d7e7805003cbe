// "Auto (Static)" after a change of the oversampling factor or the latency class: the automatic
// gain settles where a fresh processor given the same state settles.
#include "support/PresetIndex.h"
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using ox::test::presetIndex;
using ox::test::ProcessorHost;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 128;
constexpr int timerInterval = 12000; // the processor's 4 Hz timer, in samples of audio

// A host playing a -12 dBFS 997 Hz sine in blocks of 128 at 48 kHz, the timer every 0.25 s of
// audio. Keeps channel 0 of the output.
struct Player
{
    ProcessorHost host;
    long position = 0;
    int sinceTimer = 0;
    std::vector<float> out;

    Player (const char* preset, int latencyClass, int osChoice)
    {
        host.processor.presetManager.applyFactoryPreset (presetIndex (preset));
        choose (latencyClass, osChoice);
        host.prepare (fs, block);
    }

    void choose (int latencyClass, int osChoice)
    {
        host.set ("latency_class", (float) latencyClass);
        host.set ("os_factor", (float) osChoice);
    }

    void play (double seconds)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < (int) (seconds * fs); done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const auto x = (float) (ox::test::dbToGain (-12.0) * std::sin (2.0 * M_PI * 997.0 * (double) position++ / fs));
                buffer.setSample (0, k, x);
                buffer.setSample (1, k, x);
            }
            host.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
            sinceTimer += block;
            if (sinceTimer >= timerInterval)
            {
                sinceTimer -= timerInterval;
                host.processor.timerCallback();
            }
        }
    }

    // The RMS level of the last half second, dBFS.
    double settledDb() const { return ox::test::rmsDb (out, out.size() - (size_t) (fs / 2), out.size()); }
};
} // namespace

TEST (ProcessorAutoGainSettle, AfterAFactorOrClassChangeTheLevelIsAFreshProcessors)
{
    // Choices: class 0 "Live", 1 "Normal", 2 "Mastering"; factor 1 "2x", 2 "4x", 4 "16x".
    struct Case
    {
        const char* preset;
        int fromClass, fromFactor, toClass, toFactor;
    };
    const Case cases[] = {
        { "Mellow Keys", 1, 2, 1, 1 }, // 4x to 2x
        { "Doubles Blend", 1, 2, 0, 2 }, // "Normal" to "Live": 4x to 1x
        { "Doubles Blend", 2, 4, 2, 2 }, // "Mastering" 16x to 4x
    };
    // The stations' own stage gains settle over 3 s of signal; then the learning takes 1.5 s,
    // and the gain glides to what it learned with a time constant of 0.5 s.
    constexpr double before = 3.5, after = 5.0;
    for (const auto& c : cases)
    {
        Player switched (c.preset, c.fromClass, c.fromFactor);
        switched.play (before);
        switched.choose (c.toClass, c.toFactor);
        switched.play (after);

        Player fresh (c.preset, c.toClass, c.toFactor);
        fresh.play (after);

        EXPECT_NEAR (switched.settledDb(), fresh.settledDb(), 0.5)
            << c.preset << ", class " << c.fromClass << " factor choice " << c.fromFactor << " to class " << c.toClass << " factor choice " << c.toFactor
            << ": automatic gain " << switched.host.processor.engine.autoGain.gainDb << " dB against " << fresh.host.processor.engine.autoGain.gainDb;
    }
}
