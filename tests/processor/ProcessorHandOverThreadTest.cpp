// The hand-over from the parameters to the engine with the audio on a thread of its own, as a
// host runs it: presets set on the message thread while blocks run free.
#include "presets/FactoryPreset.h"
#include "support/PresetTargets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using ox::test::ProcessorHost;

TEST (ProcessorHandOverThreads, APresetIsHandedOverWholeOrNotAtAll)
{
    // Two presets that differ in every station, set one after the other on this thread while
    // blocks of 2 samples run free on another. Every target the engine is handed holds one
    // preset or the other, with that preset's design estimate. This is the plain case of two
    // threads, which ThreadSanitizer watches; running free, a block's read is seldom split by a
    // preset where the presets differ: ProcessorInterruptedRead splits reads on purpose.
    const ox::test::PresetPair presets ("Pick Attack", "Room Explode");

    ProcessorHost host;
    ox::test::prepareForShortBlocks (host);
    std::atomic<bool> done { false };
    std::atomic<int> wholeSounds { 0 };
    ox::test::HandOverLog log (presets);
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 2);
        juce::Random random (7);
        ox::RackTarget last;
        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 2; ++k)
                    buffer.setSample (c, k, 0.1f * (random.nextFloat() - 0.5f));
            host.process (buffer);

            // The engine is the audio thread's own: read here, between blocks. From the first
            // preset on, every target it is handed holds one preset or the other.
            const auto& target = host.processor.engine.getTarget();
            if (target.entry == ox::RackTarget::Entry::wholeSound && target.designRevision != last.designRevision)
                ++wholeSounds;
            log.note (target);
            last = target;
        } });

    // Meanwhile a host's automation moves the volume on a third thread, so that the audio
    // thread reads every parameter at nearly every block, and a preset that starts is as likely
    // to start inside such a read as outside it.
    auto automation = std::make_unique<ox::test::VolumeAutomation> (host);

    juce::Random random (11);
    for (int i = 0; i < 120; ++i)
    {
        const int next = i % 2 == 0 ? presets.second : presets.first;
        host.processor.presetManager.applyFactoryPreset (next);
        log.applied (next, host.processor.designRevision.load());
        std::this_thread::sleep_for (std::chrono::microseconds (500 + random.nextInt (1500)));
    }
    automation.reset();
    done.store (true);
    audio.join();

    EXPECT_EQ (log.mixedTargets(), 0) << "of " << wholeSounds.load() << " whole sounds handed over";
    EXPECT_EQ (log.estimatesOfTheOtherPreset(), 0);
    EXPECT_GT (wholeSounds.load(), 0);
    EXPECT_GT (log.targetsWithAKnownEstimate(), 0);
}
