// The audio thread interrupted in the middle of a block, as a busy system may interrupt it, for
// as long as a preset takes to be set: the parameters it read before the pause belong to one
// preset and those it reads after to the next.
//
// The pause is a signal whose handler waits: it lands wherever the thread happens to be, and
// often enough inside the read of the parameters. Built without ThreadSanitizer only, which
// holds a signal back to the thread's next call into the system.
#include "presets/FactoryPreset.h"
#include "support/PresetTargets.h"

#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <thread>

using ox::test::ProcessorHost;

namespace
{
// Lock-free atomics only: the handler may run in the middle of anything the thread does.
std::atomic<bool> insideProcessBlock { false }, paused { false }, resume { false };

void waitWhilePaused (int)
{
    // Outside `processBlock` the thread may be in the allocator or a lock the test's own
    // thread needs; only the block, which takes neither, is held.
    if (! insideProcessBlock.load())
        return;
    paused.store (true);
    while (! resume.load())
    {
    }
}

struct PauseSignal
{
    struct sigaction previous {};

    PauseSignal()
    {
        struct sigaction action {};
        action.sa_handler = waitWhilePaused;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (SIGUSR2, &action, &previous);
    }

    ~PauseSignal() { sigaction (SIGUSR2, &previous, nullptr); }
};
} // namespace

TEST (ProcessorInterruptedRead, APresetSetWhileABlockIsHeldIsHandedOverWholeOrNotAtAll)
{
    // Two presets that differ in every station. Each round holds the audio thread wherever it is
    // in a block and sets the other preset meanwhile; half the rounds let the block go on once
    // the preset has begun to be set (its values being set, or its estimate rendered), half once
    // it is set. A read of the parameters that the pause split must hand nothing over: every
    // target the engine is handed holds one preset or the other, with that preset's design
    // estimate.
    const ox::test::PresetPair presets ("Pick Attack", "Room Explode");

    ProcessorHost host;
    ox::test::prepareForShortBlocks (host);
    host.processor.presetManager.applyFactoryPreset (presets.first);

    const PauseSignal pauseSignal;
    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    ox::test::HandOverLog log (presets);
    std::thread audio ([&]
                       {
        juce::AudioBuffer<float> buffer (2, 2);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! done.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < 2; ++k)
                    buffer.setSample (c, k, 0.1f * (random.nextFloat() - 0.5f));
            insideProcessBlock.store (true);
            host.processor.processBlock (buffer, midi);
            insideProcessBlock.store (false);
            ++blocks;

            log.note (host.processor.engine.getTarget());
        } });

    // A host's automation on a third thread moves the volume all the time, so that nearly
    // every block reads every parameter.
    auto automation = std::make_unique<ox::test::VolumeAutomation> (host);

    auto& manager = host.processor.presetManager;
    juce::Random random (11);
    int held = 0;
    for (int round = 0; round < 400; ++round)
    {
        const int from = blocks.load();
        while (blocks.load() < from + 2 + random.nextInt (20))
            std::this_thread::yield();

        paused.store (false);
        resume.store (false);
        pthread_kill (audio.native_handle(), SIGUSR2);
        const auto sent = std::chrono::steady_clock::now();
        while (! paused.load() && std::chrono::steady_clock::now() - sent < std::chrono::milliseconds (20))
            std::this_thread::yield();
        if (! paused.load())
        {
            // The signal came between blocks, or has not come yet: a pause it makes later
            // ends at once, and the next round starts only once blocks run again.
            resume.store (true);
            continue;
        }
        ++held;

        const int next = held % 2 == 1 ? presets.second : presets.first;
        if ((held / 2) % 2 == 0)
        {
            manager.applyFactoryPreset (next);
            log.applied (next, host.processor.designRevision.load());
            resume.store (true);
        }
        else
        {
            // Let the block go on while the preset is being set.
            const unsigned before = manager.getApplicationCount();
            const int delayMicroseconds = random.nextInt (3000);
            std::thread release ([&]
                                 {
                while (manager.getApplicationCount() == before)
                    std::this_thread::yield();
                std::this_thread::sleep_for (std::chrono::microseconds (delayMicroseconds));
                resume.store (true); });
            manager.applyFactoryPreset (next);
            log.applied (next, host.processor.designRevision.load());
            release.join();
        }
    }
    resume.store (true);
    automation.reset();
    done.store (true);
    audio.join();

    EXPECT_EQ (log.mixedTargets(), 0) << "targets that held part of each preset, in " << held << " held blocks";
    EXPECT_EQ (log.estimatesOfTheOtherPreset(), 0);
    EXPECT_GT (held, 100);
    EXPECT_GT (log.targetsWithAKnownEstimate(), 100);
}
