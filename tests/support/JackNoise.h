#pragma once

// A JACK client inside the test process that plays pink noise from one output port, so an app
// test can feed the running app's input through a JACK server of its own. libjack is loaded at
// run time, as JUCE loads it, so the tests need no link to it.

#include <juce_core/juce_core.h>

#include <jack/jack.h>

#include "support/Signals.h"

#include <dlfcn.h>

#include <cstdint>

namespace testsupport
{

class JackPinkNoise
{
public:
    /** Connects to the named server and starts playing at about -26 dBFS RMS; check running(). */
    JackPinkNoise (const juce::String& serverName, const juce::String& clientName)
    {
        if (library == nullptr || ! loaded())
            return;

        jack_status_t status {};
        client = clientOpen (clientName.toRawUTF8(), (jack_options_t) (JackNoStartServer | JackServerName), &status, serverName.toRawUTF8());
        if (client == nullptr)
            return;

        port = portRegister (client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (port == nullptr || setProcessCallback (client, &JackPinkNoise::processCallback, this) != 0 || activate (client) != 0)
            return;

        active = true;
    }

    ~JackPinkNoise()
    {
        if (client != nullptr)
            clientClose (client);
        if (library != nullptr)
            dlclose (library);
    }

    bool running() const { return active; }

    /** The full name of the output port ("client:out"). */
    juce::String portName() const { return port != nullptr ? juce::String (portNameOf (port)) : juce::String(); }

    /** Connects the noise to a port of another client, by its full name. */
    bool connectTo (const juce::String& destination)
    {
        return active && connect (client, portNameOf (port), destination.toRawUTF8()) == 0;
    }

private:
    static int processCallback (jack_nframes_t numFrames, void* arg)
    {
        auto& self = *static_cast<JackPinkNoise*> (arg);
        auto* out = static_cast<float*> (self.portBuffer (self.port, numFrames));
        for (jack_nframes_t i = 0; i < numFrames; ++i)
            out[i] = self.next();
        return 0;
    }

    /** Pink noise (PinkFilter), the white noise from a 32-bit xorshift. */
    float next() noexcept
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        const double white = (double) seed * (2.0 / 4294967296.0) - 1.0;
        return (float) (pink (white) * 0.02);
    }

    template <typename Function>
    Function symbol (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    bool loaded() const
    {
        return clientOpen && clientClose && portRegister && setProcessCallback && activate && connect && portBuffer && portNameOf;
    }

    void* library = dlopen ("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
    decltype (&::jack_client_open) clientOpen = symbol<decltype (&::jack_client_open)> ("jack_client_open");
    decltype (&::jack_client_close) clientClose = symbol<decltype (&::jack_client_close)> ("jack_client_close");
    decltype (&::jack_port_register) portRegister = symbol<decltype (&::jack_port_register)> ("jack_port_register");
    decltype (&::jack_set_process_callback) setProcessCallback = symbol<decltype (&::jack_set_process_callback)> ("jack_set_process_callback");
    decltype (&::jack_activate) activate = symbol<decltype (&::jack_activate)> ("jack_activate");
    decltype (&::jack_connect) connect = symbol<decltype (&::jack_connect)> ("jack_connect");
    decltype (&::jack_port_get_buffer) portBuffer = symbol<decltype (&::jack_port_get_buffer)> ("jack_port_get_buffer");
    decltype (&::jack_port_name) portNameOf = symbol<decltype (&::jack_port_name)> ("jack_port_name");

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    bool active = false;
    uint32_t seed = 0x2545f491u;
    ox::test::PinkFilter pink;
};

} // namespace testsupport
