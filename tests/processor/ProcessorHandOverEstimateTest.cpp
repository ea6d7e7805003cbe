// The design estimate on its way to the automatic gain, as a host runs the processor: the
// estimate of a change that waits leaves the sound that plays alone, and a stage gain measured
// for other settings is measured again for the estimate of new ones.
#include "support/ProcessorHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using ox::test::ProcessorHost;

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 512;
constexpr int timerInterval = 12000; // the processor's 4 Hz timer, in samples of audio

/** A -30 dBFS sine of 997 Hz through the processor in blocks of 512 at 48 kHz, the timer every
    0.25 s of audio unless told otherwise; keeps channel 0 of the output. */
struct TonePlayer
{
    ProcessorHost host;
    long position = 0;
    int sinceTimer = 0;
    std::vector<float> out;
    static constexpr double amplitude = 0.0316227766; // -30 dBFS

    void play (double seconds, bool timer = true)
    {
        juce::AudioBuffer<float> buffer (2, block);
        for (int done = 0; done < (int) (seconds * fs); done += block)
        {
            for (int k = 0; k < block; ++k)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * M_PI * 997.0 * (double) (position + k) / fs));
                buffer.setSample (0, k, x);
                buffer.setSample (1, k, x);
            }
            position += block;
            host.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);

            sinceTimer += block;
            if (timer && sinceTimer >= timerInterval)
            {
                sinceTimer -= timerInterval;
                host.processor.timerCallback();
            }
        }
    }

    /** The RMS level in dB of the 50 ms from `from`. */
    double windowDb (size_t from) const { return ox::test::rmsDb (out, from, from + (size_t) (0.05 * fs)); }
};

/** Only the clipper plays, with the drive and automatic stage gain given. A -30 dBFS tone
    stays in its curve's linear range up to a drive of +12 dB, where the drive is a plain gain. */
void clipperOnly (ProcessorHost& host, float driveDb, bool autoStage)
{
    for (const char* station : { "fast", "slow", "up", "sat", "lim" })
        host.set (juce::String (station) + "_bypass", 1.0f);
    host.set ("clip_bypass", 0.0f);
    host.set ("clip_drive", driveDb);
    host.set ("clip_auto_stage", autoStage ? 1.0f : 0.0f);
}
} // namespace

TEST (ProcessorHandOverEstimate, AStageGainWaitingForItsEstimateLeavesTheSoundThatPlaysAlone)
{
    // "STATIC". The clipper's automatic stage gain is switched on by hand: the switch waits
    // for the estimate rendered for it, and comes in with it. Here the render for the new
    // settings is published, and then, before the next block, a host's automation moves
    // another control, so the estimate the audio thread finds is older than the last change
    // it read: the switch waits for the next render (the timer's, up to 0.25 s later). Until
    // then the sound that plays is the one before the switch, and so is its gain: the new
    // estimate, some 12 dB away, belongs to the sound that has not arrived yet.
    TonePlayer player;
    clipperOnly (player.host, 12.0f, false);
    player.host.prepare (fs, block);
    player.play (4.0); // the learning has taken its correction and the gain has settled
    auto& p = player.host.processor;
    const float estimateBefore = p.designEstimateDb.load();
    const double before = player.windowDb (player.out.size() - (size_t) (0.05 * fs));

    player.host.set ("clip_auto_stage", 1.0f);
    p.updateDesignEstimate(); // what the switch asks the message thread for
    ASSERT_GT (std::abs (p.designEstimateDb.load() - estimateBefore), 6.0f) << "the switch moves the estimate";
    player.host.set ("slow_thresh", -30.0f); // the host's automation, on a bypassed station

    const size_t at = player.out.size();
    player.play (0.2, false);
    ASSERT_FALSE (p.engine.playingStation (ox::clip).autoStageOn) << "the switch waits for its estimate";

    std::string moved;
    for (size_t from = at; from + (size_t) (0.05 * fs) <= player.out.size(); from += (size_t) (0.05 * fs))
        if (std::abs (player.windowDb (from) - before) > 0.1)
            moved += "\n  " + std::to_string ((double) (from - at) / fs) + " s: " + std::to_string (player.windowDb (from) - before) + " dB";
    EXPECT_TRUE (moved.empty()) << "windows that left the level before the switch:" << moved;

    // The next render lets the switch in.
    p.timerCallback();
    player.play (0.5, false);
    EXPECT_TRUE (p.engine.playingStation (ox::clip).autoStageOn);
}

TEST (ProcessorHandOverEstimate, AStageGainMeasuredForOtherSettingsIsMeasuredAgainForTheEstimate)
{
    // "STATIC". The clipper plays with its automatic stage gain on and a drive of -12 dB,
    // and has measured its stage gain for that (about +12 dB). A state is restored whose only
    // difference is a drive of +12 dB, the stage gain still on: the estimate must count on the
    // stage gain the new settings will measure (about -12 dB), not the one measured for the old
    // ones, or the new sound comes in some 10 dB away from its level and only glides back as
    // the estimate catches up. From the fade on the level holds until the automatic gain's
    // learning (1.5 s) could correct it.
    TonePlayer player;
    clipperOnly (player.host, -12.0f, true);
    player.host.prepare (fs, block);
    player.play (1.0);
    auto& p = player.host.processor;
    ASSERT_TRUE (p.engine.playingStation (ox::clip).hasMeasuredStageGain());
    const float stageBefore = p.engine.playingStation (ox::clip).autoStageGainDb;

    ProcessorHost holder;
    clipperOnly (holder, 12.0f, true);
    juce::MemoryBlock state;
    holder.processor.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    const size_t at = player.out.size();
    player.play (1.5);
    const float stageAfter = p.engine.playingStation (ox::clip).autoStageGainDb;
    ASSERT_GT (stageBefore - stageAfter, 18.0f) << "the new settings measure another stage gain";

    const auto window = [&] (double seconds)
    { return at + (size_t) (seconds * fs); };
    const double settled = (player.windowDb (window (1.2)) + player.windowDb (window (1.3)) + player.windowDb (window (1.4))) / 3.0;
    std::string off;
    for (double t = 0.1; t < 1.45; t += 0.05)
        if (std::abs (player.windowDb (window (t)) - settled) > 1.0)
            off += "\n  " + std::to_string (t) + " s: " + std::to_string (player.windowDb (window (t)) - settled) + " dB";
    EXPECT_TRUE (off.empty()) << "windows more than 1 dB from the level at 1.2 to 1.45 s:" << off;
}

TEST (ProcessorHandOverEstimate, AStateRestoredBeforeThePreparationPlaysAtItsLevelWhenTheSoundStarts)
{
    // The app's own start: the saved state (the clipper alone, its drive 12 dB up, in
    // "STATIC") is restored before the device is prepared, so its first estimate comes from a
    // probe that is not prepared yet. The device then runs for three seconds with nothing
    // playing, the timer ticking, and then a -30 dBFS tone starts. The estimate rendered once
    // prepared makes up for the 12 dB, and the automatic gain has had those seconds to get
    // there: the tone leaves at its own level from its start.
    TonePlayer player;
    {
        ProcessorHost holder;
        clipperOnly (holder, 12.0f, false);
        juce::MemoryBlock state;
        holder.processor.getStateInformation (state);
        player.host.processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    player.host.prepare (fs, block);

    juce::AudioBuffer<float> silence (2, block);
    for (int done = 0; done < (int) (3.0 * fs); done += block)
    {
        silence.clear();
        player.host.process (silence);
        player.sinceTimer += block;
        if (player.sinceTimer >= timerInterval)
        {
            player.sinceTimer -= timerInterval;
            player.host.processor.timerCallback();
        }
    }

    const size_t at = player.out.size();
    player.play (0.5);
    const double input = 20.0 * std::log10 (TonePlayer::amplitude / std::sqrt (2.0));
    std::string off;
    for (double t = 0.02; t < 0.45; t += 0.05) // from past the latency
    {
        const double db = player.windowDb (at + (size_t) (t * fs));
        if (std::abs (db - input) > 0.5)
            off += "\n  " + std::to_string (t) + " s: " + std::to_string (db - input) + " dB";
    }
    EXPECT_TRUE (off.empty()) << "windows more than 0.5 dB from the input's level:" << off;
}
