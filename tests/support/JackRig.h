#pragma once

// A JACK server of its own on the dummy backend (real-time audio blocks without hardware),
// clicks from a metronome into a client's input, and a recorder that measures how many samples
// later the clicks come out of the client: a processor's latency as a listener hears it.

#include "support/AppDriver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <filesystem>

namespace testsupport
{

class JackRig
{
public:
    static constexpr int sampleRate = 48000;

    JackRig()
    {
        for (const char* tool : { "jackd", "jack_wait", "jack_lsp", "jack_connect", "jack_metro", "jack_rec" })
            if (! findTool (tool).existsAsFile())
                return;
        toolsFound = true;

        // Every test's server has the same name (see below), so one test at a time runs one,
        // from start-up to the removal of its shared memory: the others, in this run or in a
        // run from another checkout, wait here for their turn. The lock goes with the process,
        // also when a test crashes. On a loaded machine one test with the server may take
        // five minutes, and two may stand before this one.
        ourTurn = turn.enter (12 * 60 * 1000);
        if (! ourTurn)
        {
            why = "no turn on the JACK server within 12 minutes: another test holds it";
            return;
        }

        // Synchronous: the dummy backend waits for every client, so a slow cycle on a loaded
        // machine delays the audio as a whole instead of dropping a client's block. -r: no
        // real-time scheduling, which needs privileges. The server gets SIGTERM when this test
        // process ends, however it ends, so it never outlives its test holding the name.
        juce::StringArray args;
        if (findTool ("setpriv").existsAsFile())
            args.addArray ({ "setpriv", "--pdeathsig", "TERM" });
        args.addArray ({ "jackd", "-n", name, "-r", "-S", "-t", "5000", "-d", "dummy", "-r", juce::String (sampleRate), "-p", "512" });
        server = std::make_unique<Child> (args, environment(), log.getFile());
        up = runTool ({ "jack_wait", "-s", name, "-w", "-t", "60" }, environment(), 65000).succeeded;

        // A server left over by a test that was killed answers as well, while this jackd gives
        // up on the name it holds: this one is up only if it is still running a moment later.
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));
        up = up && server->running() && ! server->waitForExit (0);
        if (! up)
            why = "jackd did not start:\n" + log.getFile().loadFileAsString();
    }

    ~JackRig()
    {
        if (clicks != nullptr)
        {
            clicks->signal (SIGTERM);
            clicks->waitForExit (5000);
        }
        stopServer();

        // Without its turn a rig started no server: what the name holds belongs to another's.
        if (! ourTurn)
            return;

        // jackd leaves its clients' shared-memory segments behind; enough of them and the next
        // run finds "too many servers". Remove this server's own, and only those.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator ("/dev/shm", ignored))
            if (juce::String (entry.path().filename().string()).contains (name) && ! entry.is_directory (ignored))
                std::filesystem::remove (entry.path(), ignored);
    }

    /** JACK's tools are installed (Debian's jackd2): only without them may a test skip. */
    bool installed() const { return toolsFound; }

    /** The server runs and takes clients. */
    bool running() const { return up; }

    /** Why the server does not run, with jackd's own words when it said any. */
    juce::String failure() const { return why; }

    /** What a client needs in its environment to find this server; no client starts a server
        of its own. */
    std::map<juce::String, juce::String> environment() const
    {
        return { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_START_SERVER", "1" } };
    }

    /** The app's settings for its first start: audio through JACK at 48 kHz, live input allowed. */
    static juce::String appSettings()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
               "  <VALUE name=\"audioSetup\"><DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" "
               "audioInputDeviceName=\"system\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/></VALUE>\n"
               "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n</PROPERTIES>\n";
    }

    /** Waits until the server lists the port. */
    bool waitForPort (const juce::String& port, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 200)
        {
            if (ports().contains (port))
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        return false;
    }

    /** Starts short clicks four times a second into the port. */
    bool clickInto (const juce::String& port)
    {
        const auto metro = name + "metro";
        clicks = std::make_unique<Child> (juce::StringArray { "jack_metro", "-n", metro, "-b", "240", "-D", "5", "-A", "0.5" }, environment());
        metroPort = metro + ":240_bpm";
        return waitForPort (metroPort, 10000) && runTool ({ "jack_connect", "-s", name, metroPort, port }, environment(), 10000).succeeded;
    }

    /** Records the ports side by side for a while: one channel per port, or none when the
        recorder failed. */
    juce::AudioBuffer<float> record (const juce::StringArray& ports, double seconds)
    {
        const juce::TemporaryFile recording (".wav");
        juce::StringArray args { "jack_rec", "-f", recording.getFile().getFullPathName(), "-d", juce::String (seconds) };
        args.addArray (ports);
        if (! runTool (args, environment(), 30000).succeeded)
            return {};

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (recording.getFile().createInputStream().release(), true));
        if (reader == nullptr || (int) reader->numChannels != ports.size())
            return {};

        juce::AudioBuffer<float> recorded ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&recorded, 0, recorded.getNumSamples(), 0, true, true);
        return recorded;
    }

    /** Records the clicks and the port for a while and returns the delay, in samples, from a
        click to its arrival at the port that at least three clicks show, or -1. */
    int measureDelay (const juce::String& port, double seconds = 2.5)
    {
        const auto recorded = record ({ metroPort, port }, seconds);
        if (recorded.getNumChannels() != 2)
            return -1;

        const auto sent = onsets (recorded, 0), heard = onsets (recorded, 1);
        std::vector<int> delays;
        for (const int s : sent)
            for (const int h : heard)
                if (h >= s && h < s + sampleRate / 10)
                {
                    delays.push_back (h - s);
                    break;
                }

        // Should a cycle still go wrong on a loaded machine (a click a period late, or a stale
        // one), the delay that most clicks agree on is the one the client makes.
        std::map<int, int> votes;
        for (const int d : delays)
            ++votes[d];
        const auto best = std::max_element (votes.begin(), votes.end(), [] (const auto& a, const auto& b)
                                            { return a.second < b.second; });
        return best != votes.end() && best->second >= 3 ? best->first : -1;
    }

private:
    void stopServer()
    {
        if (server != nullptr)
        {
            server->signal (SIGTERM);
            server->waitForExit (10000);
            server.reset();
        }
    }

    juce::String ports() { return runTool ({ "jack_lsp", "-s", name }, environment(), 10000).output; }

    /** Where each click starts in a channel: the first sample above a tenth of the channel's
        peak after at least 0.1 s below it. A click already sounding as the recording starts
        does not count. */
    static std::vector<int> onsets (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto* x = buffer.getReadPointer (channel);
        const int n = buffer.getNumSamples();
        const float threshold = 0.1f * buffer.getMagnitude (channel, 0, n);
        const int gap = sampleRate / 10;

        std::vector<int> found;
        int quiet = 0;
        for (int i = 0; i < n && threshold > 0.0f; ++i)
        {
            if (std::abs (x[i]) > threshold)
            {
                if (quiet >= gap)
                    found.push_back (i);
                quiet = 0;
            }
            else
            {
                ++quiet;
            }
        }
        return found;
    }

    // One name for every test's server: JACK keeps a short table of servers that a server
    // killed on its way leaves its row in, and only a server of the same name takes such a row
    // back. A name of their own per run would fill the table for good; with one name, the
    // tests take turns through a lock that every process on the machine sees. Declared first,
    // it is released last, after the server and its shared memory are gone.
    juce::InterProcessLock turn { "lumlumtest-jack" };
    const juce::String name = "lumlumtest";
    juce::TemporaryFile log { ".jackd.log" };
    std::unique_ptr<Child> server;
    std::unique_ptr<Child> clicks;
    juce::String metroPort;
    juce::String why = "JACK's tools are not installed";
    bool toolsFound = false;
    bool ourTurn = false;
    bool up = false;
};

} // namespace testsupport
