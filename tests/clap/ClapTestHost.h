// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// A small offline CLAP host, as Bitwig, REAPER or Qtractor drive a plug-in: it loads the module
// with dlopen, goes through clap_entry and the plug-in factory, activates the instance, processes
// blocks with parameter and transport events, saves and loads state through streams, and offers
// the host extensions the plug-in asks for (params, timer support, POSIX file descriptors, the
// editor's window) with the main-thread loop an editor needs.

#include "clap/ClapApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace claptest
{
class Module
{
public:
    // Throws when the file does not load or has no usable clap_entry.
    explicit Module (const std::string& path);
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    const clap_plugin_entry_t& entry() const noexcept { return *pluginEntry; }
    const clap_plugin_factory_t& factory() const noexcept { return *pluginFactory; }

private:
    void* library = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// What the host's transport says for a block: tempo, playing or not, and the position in beats.
struct Transport
{
    double bpm = 120.0;
    bool playing = false;
    double beats = 0.0;
};

// The event as CLAP carries it (beats in fixed point).
clap_event_transport_t transportEvent (const Transport& transport, std::uint32_t atSample);
// The beats a plug-in reads back from the fixed point.
double beatsOf (const clap_event_transport_t& event);

class Instance
{
public:
    // Creates and initialises the plug-in with this ID; throws when the factory refuses.
    Instance (const Module& module, const char* pluginId);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    const clap_plugin_t& plugin() const noexcept { return *clapPlugin; }
    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (clapPlugin->get_extension (clapPlugin, id));
    }

    void activate (double sampleRate, std::uint32_t maxFrames);

    // Sent with the next block, at a sample of it.
    void queueParameter (clap_id id, double value, std::uint32_t atSample);
    void queueTransport (const clap_event_transport_t& event);
    // Any event of up to a transport event's size, as it is.
    void queueEvent (const clap_event_header_t& event);
    // The plug-in's output buffers also as its inputs, as hosts that process in place give them.
    void setInPlace (bool inPlace);
    // The transport given with every following block (none: the host has no transport).
    void setBlockTransport (std::optional<clap_event_transport_t> transport) { blockTransport = transport; }

    // Runs one block from separate input and output buffers, as most hosts call it, with as many
    // channels (one or two) as given; the result replaces channels[c][offset, offset + numSamples).
    clap_process_status process (std::vector<std::vector<float>>& channels, int offset, int numSamples);
    // Hands the queued parameter events to params.flush, as a host does while not processing.
    void flushParameters();

    // Through the host's streams, which take or give at most largestPiece bytes a call (CLAP lets
    // them; most hosts move everything at once).
    std::vector<char> saveState (std::uint64_t largestPiece = UINT64_MAX);
    bool loadState (std::vector<char> data, std::uint64_t largestPiece = UINT64_MAX);
    // A stream that gives the data up to failAt, then fails (as a file that cannot be read on).
    bool loadStateFailingAt (std::vector<char> data, std::size_t failAt);

    // The host's main-thread loop turning once: file descriptors the plug-in watches that are
    // readable, its timers, and the main-thread callback it asked for.
    void idle();

    // What the plug-in told the host.
    std::vector<clap_event_param_value_t> parameterOutputs; // from process and flush
    int gestureBegins = 0, gestureEnds = 0;
    // Its parameter events in the order it sent them: the event type, the parameter, the value.
    struct ParameterEvent
    {
        std::uint16_t type;
        clap_id param;
        double value;
    };
    std::vector<ParameterEvent> parameterEvents;
    int valueRescans = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizeRequests; // the editor's, width and height
    std::size_t timerCount() const noexcept { return timers.size(); }
    std::size_t watchedFdCount() const noexcept { return watchedFds.size(); }

private:
    struct QueuedEvent
    {
        union
        {
            clap_event_header_t header;
            clap_event_param_value_t parameter;
            clap_event_transport_t transport;
            clap_event_midi_t midi;
        };
    };

    static Instance& from (const clap_host_t* host) { return *static_cast<Instance*> (host->host_data); }
    static const void* hostExtension (const clap_host_t* host, const char* id);
    clap_input_events_t inputList();
    clap_output_events_t outputList();
    void receiveOutput (const clap_event_header_t& event);

    clap_host_t host {};
    const clap_plugin_t* clapPlugin = nullptr;
    bool active = false;

    std::vector<QueuedEvent> queued;
    std::optional<clap_event_transport_t> blockTransport;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> inputPointers, outputPointers;
    bool callbackRequested = false;

    std::vector<clap_id> timers;
    clap_id nextTimerId = 1;
    std::vector<int> watchedFds;
};
} // namespace claptest
