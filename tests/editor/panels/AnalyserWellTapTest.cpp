// The analyser's tap follows its station's ring as the audio thread writes it, also after the
// ring has been silent long enough for the spectrum to settle on the floor.
#include "editor/panels/AnalyserWell.h"

#include "support/ProcessorHost.h"

#include <gtest/gtest.h>

#include <random>

TEST (AnalyserWellTap, SoundAfterASettledSilenceRisesFromTheFloor)
{
    ox::test::ProcessorHost host;
    host.prepare (48000.0, 512);
    ox::bench::AnalyserWell well { host.processor };
    well.stopTimer();
    well.getEqDisplay().stopTimer();
    well.setSize (1132, 330);
    well.setTap (4);

    double now = 100.0;
    const auto ticks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            well.tick (now += 1.0 / 30.0);
    };
    ticks (40); // the silent ring: the spectrum settles on the floor
    for (const float level : well.getTapAnalyser().levelDb)
        ASSERT_LT (level, -100.0f);

    // Noise into the tap's ring, written as the audio thread writes it: the samples, then the
    // write index moved on past them.
    auto& ring = host.processor.engine.scopes[3];
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const int written = 3000;
    for (int k = 0; k < written; ++k)
        ring.data[k] = noise (rng);
    ring.writeIndex.store (written, std::memory_order_release);
    ticks (3);
    EXPECT_GT (well.getTapAnalyser().levelDb[300], -60.0f) << "the tap shows the sound";
}
