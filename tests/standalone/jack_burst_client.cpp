// SPDX-License-Identifier: AGPL-3.0-or-later
// A JACK client that plays a short noise burst into another client's inputs, records what comes
// back from its outputs and tells whether it was processed: sound while the burst plays, and a
// reverb tail still sounding well after the burst has ended, where a dry path would be silent.
//
//   vellomire_jack_burst CLIENT_NAME [INPUT_PREFIX OUTPUT_PREFIX]
//
// The other client's ports are INPUT_PREFIX1, INPUT_PREFIX2 and OUTPUT_PREFIX1, OUTPUT_PREFIX2
// ("in_" and "out_" unless given: the Standalone's; an LV2 host names them after the plug-in's
// port symbols, "audio_in_" and "audio_out_").
//
// Talks to the server named by JACK_DEFAULT_SERVER, as every JACK client does. Exit status 0 when
// the return was processed, 1 when it was silent or dry, 2 when the ports could not be reached.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int numChannels = 2;
constexpr double burstSeconds = 0.2;
constexpr double recordSeconds = 2.5;
// JACK's round trip and the plug-in's own latency stay far below this: what comes back after it
// is no longer the burst passing through.
constexpr double tailStartSeconds = burstSeconds + 0.3;
// Well below the level of any tail of a burst at -12 dBFS, well above rounding noise.
constexpr double audibleRms = 1.0e-4;

struct Session
{
    jack_port_t* outputs[numChannels] {};
    jack_port_t* inputs[numChannels] {};
    std::vector<float> burst;
    std::vector<float> returned[numChannels];
    size_t frame = 0; // only the process callback touches it
    std::atomic<bool> playing { false };
    std::atomic<bool> done { false };
};

// Plays the burst from the first block after the ports are connected and records the return
// into buffers allocated beforehand: nothing here allocates or blocks.
int process (jack_nframes_t numFrames, void* arg)
{
    auto& session = *static_cast<Session*> (arg);
    const auto playing = session.playing.load (std::memory_order_acquire) && ! session.done.load (std::memory_order_relaxed);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (session.outputs[channel], numFrames));
        auto* in = static_cast<const float*> (jack_port_get_buffer (session.inputs[channel], numFrames));
        auto& returned = session.returned[channel];

        for (jack_nframes_t i = 0; i < numFrames; ++i)
        {
            const auto position = session.frame + i;
            out[i] = playing && position < session.burst.size() ? session.burst[position] : 0.0f;
            if (playing && position < returned.size())
                returned[position] = in[i];
        }
    }

    if (playing)
    {
        session.frame += numFrames;
        if (session.frame >= session.returned[0].size())
            session.done.store (true, std::memory_order_release);
    }
    return 0;
}

std::vector<float> noiseBurst (size_t length)
{
    std::vector<float> burst (length);
    std::uint32_t state = 12345;
    for (auto& sample : burst)
    {
        state = state * 1664525u + 1013904223u;
        sample = 0.25f * ((float) (state >> 8) / (float) (1u << 24) * 2.0f - 1.0f);
    }
    return burst;
}

double rms (const std::vector<float>& samples, size_t begin, size_t end)
{
    double sum = 0.0;
    for (auto i = begin; i < end; ++i)
        sum += (double) samples[i] * samples[i];
    return end > begin ? std::sqrt (sum / (double) (end - begin)) : 0.0;
}

bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}

// Waits until the other client's port exists (it registers them once its device opens).
bool waitForPort (jack_client_t* client, const std::string& name)
{
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        if (jack_port_by_name (client, name.c_str()) != nullptr)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    std::fprintf (stderr, "no port %s after 30 s\n", name.c_str());
    return false;
}

struct OtherClient
{
    std::string name, inputPrefix, outputPrefix;
};

bool connectTo (jack_client_t* client, Session& session, const OtherClient& other)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto number = std::to_string (channel + 1);
        const auto otherIn = other.name + ":" + other.inputPrefix + number;
        const auto otherOut = other.name + ":" + other.outputPrefix + number;
        if (! waitForPort (client, otherIn) || ! waitForPort (client, otherOut))
            return false;
        if (jack_connect (client, jack_port_name (session.outputs[channel]), otherIn.c_str()) != 0
            || jack_connect (client, otherOut.c_str(), jack_port_name (session.inputs[channel])) != 0)
        {
            std::fprintf (stderr, "cannot connect to %s's ports %s and %s\n", other.name.c_str(), otherIn.c_str(),
                          otherOut.c_str());
            return false;
        }
    }
    return true;
}

int playAndRecord (jack_client_t* client, Session& session, const OtherClient& other)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto number = std::to_string (channel + 1);
        session.outputs[channel] = jack_port_register (client, ("out_" + number).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                       JackPortIsOutput, 0);
        session.inputs[channel] = jack_port_register (client, ("in_" + number).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput,
                                                      0);
        if (session.outputs[channel] == nullptr || session.inputs[channel] == nullptr)
        {
            std::fprintf (stderr, "cannot register ports\n");
            return 2;
        }
    }

    const double sampleRate = jack_get_sample_rate (client);
    session.burst = noiseBurst ((size_t) (burstSeconds * sampleRate));
    for (auto& returned : session.returned)
        returned.assign ((size_t) (recordSeconds * sampleRate), 0.0f);

    jack_set_process_callback (client, process, &session);
    if (jack_activate (client) != 0 || ! connectTo (client, session, other))
        return 2;

    session.playing.store (true, std::memory_order_release);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! session.done.load (std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf (stderr, "the server stopped calling back: recording never ended\n");
            return 2;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    jack_deactivate (client);

    const auto burstEnd = session.burst.size();
    const auto tailStart = (size_t) (tailStartSeconds * sampleRate);
    bool processed = true;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto& returned = session.returned[channel];
        const auto whilePlaying = rms (returned, 0, tailStart);
        const auto tail = rms (returned, tailStart, returned.size());
        std::printf ("channel %d: burst rms %.5f, return rms %.5f while playing, %.6f in the tail\n", channel + 1,
                     rms (session.burst, 0, burstEnd), whilePlaying, tail);
        processed = processed && allFinite (returned) && whilePlaying > audibleRms && tail > audibleRms;
    }
    std::printf (processed ? "processed: sound while playing and a tail after the burst\n"
                           : "not processed: the return is silent, not finite or dry (no tail)\n");
    return processed ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::fprintf (stderr, "usage: %s CLIENT_NAME [INPUT_PREFIX OUTPUT_PREFIX]\n", argv[0]);
        return 2;
    }
    const OtherClient other { argv[1], argc == 4 ? argv[2] : "in_", argc == 4 ? argv[3] : "out_" };

    jack_status_t status {};
    auto* client = jack_client_open ("vellomire-burst", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "cannot reach the JACK server (status 0x%x)\n", (unsigned) status);
        return 2;
    }

    Session session;
    const auto result = playAndRecord (client, session, other);
    jack_client_close (client);
    return result;
}
