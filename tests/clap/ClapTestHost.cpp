// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ClapTestHost.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace claptest
{
// Loads the module with RTLD_NOW, so a missing symbol fails here rather than at its first call,
// and RTLD_LOCAL, so the plug-in's symbols stay out of the global namespace. The steps run in the
// order CLAP needs: find clap_entry, check its version, init it with the path, then ask it for the
// plug-in factory.
Module::Module (const std::string& path)
{
    library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error (std::string ("dlopen: ") + dlerror());
    pluginEntry = static_cast<const clap_plugin_entry_t*> (dlsym (library, "clap_entry"));
    // The || short-circuits, so init is called only on an entry that exists and whose version is
    // compatible.
    if (pluginEntry == nullptr || ! clap_version_is_compatible (pluginEntry->clap_version) || ! pluginEntry->init (path.c_str()))
        throw std::runtime_error ("no usable clap_entry in " + path);
    pluginFactory = static_cast<const clap_plugin_factory_t*> (pluginEntry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (pluginFactory == nullptr)
        throw std::runtime_error ("no plug-in factory in " + path);
}

// deinit runs before dlclose, because the entry's code lives in the library that dlclose unloads.
Module::~Module()
{
    if (pluginEntry != nullptr)
        pluginEntry->deinit();
    dlclose (library);
}

// Always reports 4/4, so each bar is four beats. For beats 9.5, song_pos_beats is 9.5 beats in
// fixed point, bar_number is floor(9.5 / 4) = 2, and bar_start is 2 × 4 = 8 beats in fixed point.
clap_event_transport_t transportEvent (const Transport& transport, std::uint32_t atSample)
{
    clap_event_transport_t event {};
    event.header = { sizeof (event), atSample, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    event.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE
                  | (transport.playing ? (std::uint32_t) CLAP_TRANSPORT_IS_PLAYING : 0u);
    event.tempo = transport.bpm;
    event.song_pos_beats = std::llround (transport.beats * (double) CLAP_BEATTIME_FACTOR);
    event.bar_start = (clap_beattime) std::floor (transport.beats / 4.0) * 4 * CLAP_BEATTIME_FACTOR;
    event.bar_number = (std::int32_t) std::floor (transport.beats / 4.0);
    event.tsig_num = 4;
    event.tsig_denom = 4;
    return event;
}

// Inverts the fixed point of transportEvent. The llround there makes the round trip exact only to
// one fixed-point step of a beat.
double beatsOf (const clap_event_transport_t& event) { return (double) event.song_pos_beats / (double) CLAP_BEATTIME_FACTOR; }

//==============================================================================
namespace
{
// False when the plug-in names something it never registered.
template <typename Value>
bool removeFrom (std::vector<Value>& values, Value value)
{
    // Only the first match is removed, so a value registered twice needs two removals.
    const auto it = std::find (values.begin(), values.end(), value);
    if (it == values.end())
        return false;
    values.erase (it);
    return true;
}
} // namespace

// The host struct is filled before create_plugin, because the plug-in may keep the pointer and
// call back through it. host_data = this is how the static callbacks find this Instance through
// from(). The struct lives inside the Instance, so an Instance must stay where it was built.
Instance::Instance (const Module& module, const char* pluginId)
{
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "VELLOMIRE test host";
    host.vendor = "Kubro";
    host.url = "";
    host.version = "1.0";
    host.get_extension = hostExtension;
    // Restart and process requests are ignored. A callback request only sets a flag, which idle()
    // clears when it calls on_main_thread.
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    host.request_callback = [] (const clap_host_t* h) { from (h).callbackRequested = true; };

    clapPlugin = module.factory().create_plugin (&module.factory(), &host, pluginId);
    if (clapPlugin == nullptr)
        throw std::runtime_error (std::string ("the factory did not create ") + pluginId);
    // destroy is called here because a constructor that throws never runs the destructor.
    if (! clapPlugin->init (clapPlugin))
    {
        clapPlugin->destroy (clapPlugin);
        throw std::runtime_error (std::string ("init failed for ") + pluginId);
    }
    // Room for every event of a block, so that processing allocates nothing on the host's side.
    queued.reserve (256);
    // Reserving 256 entries keeps push_back in receiveOutput from allocating during process, up to
    // 256 events.
    parameterOutputs.reserve (256);
    parameterEvents.reserve (256);
}

// Follows CLAP's teardown order: stop processing, then deactivate, then destroy. The first two run
// only when activate() succeeded.
Instance::~Instance()
{
    if (active)
    {
        clapPlugin->stop_processing (clapPlugin);
        clapPlugin->deactivate (clapPlugin);
    }
    clapPlugin->destroy (clapPlugin);
}

const void* Instance::hostExtension (const clap_host_t*, const char* id)
{
    // The tables are static and shared by every Instance. Per-instance state is reached through
    // from(h), never through the table. Any ID that is not matched below gets nullptr, so the
    // plug-in treats that extension as unsupported.
    static const auto params = [] {
        clap_host_params_t table {};
        table.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags) {
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++from (h).valueRescans;
        };
        table.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
        table.request_flush = [] (const clap_host_t*) {};
        return table;
    }();
    static const auto timerSupport = [] {
        clap_host_timer_support_t table {};
        // The period is ignored: idle() fires every registered timer on each turn. IDs start at 1
        // and only grow, so an ID is never reused.
        table.register_timer = [] (const clap_host_t* h, std::uint32_t, clap_id* id) {
            auto& self = from (h);
            *id = self.nextTimerId++;
            self.timers.push_back (*id);
            return true;
        };
        table.unregister_timer = [] (const clap_host_t* h, clap_id id) { return removeFrom (from (h).timers, id); };
        return table;
    }();
    static const auto fdSupport = [] {
        clap_host_posix_fd_support_t table {};
        table.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
            from (h).watchedFds.push_back (fd);
            return true;
        };
        // Any change is accepted, but idle() still polls only for POLLIN.
        table.modify_fd = [] (const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
        table.unregister_fd = [] (const clap_host_t* h, int fd) { return removeFrom (from (h).watchedFds, fd); };
        return table;
    }();
    static const auto gui = [] {
        clap_host_gui_t table {};
        table.resize_hints_changed = [] (const clap_host_t*) {};
        // The host's window takes every size the editor asks for.
        table.request_resize = [] (const clap_host_t* h, std::uint32_t width, std::uint32_t height) {
            from (h).resizeRequests.emplace_back (width, height);
            return true;
        };
        table.request_show = [] (const clap_host_t*) { return true; };
        table.request_hide = [] (const clap_host_t*) { return true; };
        table.closed = [] (const clap_host_t*, bool) {};
        return table;
    }();
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &params;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)
        return &gui;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupport;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &fdSupport;
    return nullptr;
}

void Instance::activate (double sampleRate, std::uint32_t maxFrames)
{
    // The minimum frame count is 1 and the maximum is maxFrames. Each block passed to process()
    // must fit in maxFrames.
    if (! clapPlugin->activate (clapPlugin, sampleRate, 1, maxFrames) || ! clapPlugin->start_processing (clapPlugin))
        throw std::runtime_error ("activation failed");
    active = true;
    // Two channels are always allocated, and process() uses as many as the caller gives, up to
    // two. The pointers are taken after assign, so they stay valid until the next activate().
    inputs.assign (2, std::vector<float> (maxFrames));
    outputs.assign (2, std::vector<float> (maxFrames));
    inputPointers = { inputs[0].data(), inputs[1].data() };
    outputPointers = { outputs[0].data(), outputs[1].data() };
}

void Instance::queueParameter (clap_id id, double value, std::uint32_t atSample)
{
    clap_event_param_value_t event {};
    // The -1 in note_id, port_index, channel and key is CLAP's wildcard, so the value applies to
    // the whole parameter. The value is in the parameter's plain units, not normalised.
    event.header = { sizeof (event), atSample, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    event.note_id = -1;
    event.port_index = event.channel = event.key = -1;
    event.value = value;
    queueEvent (event.header);
}

void Instance::queueTransport (const clap_event_transport_t& event) { queueEvent (event.header); }

// In time order, as CLAP requires, after the events already queued for the same sample.
void Instance::queueEvent (const clap_event_header_t& event)
{
    // The union holds the largest of the header, a parameter value, a transport and a MIDI event.
    // memcpy copies only event.size bytes of it.
    if (event.size > sizeof (QueuedEvent))
        throw std::invalid_argument ("event larger than the host's queue takes");
    QueuedEvent queuedEvent;
    std::memcpy (&queuedEvent, &event, event.size);
    // upper_bound returns the first event later than the new one, so events at the same sample
    // keep the order they were queued in. For example, with times 0, 100, 100, 300, a new event at
    // 100 goes in at index 3.
    const auto at = std::upper_bound (queued.begin(), queued.end(), event.time,
                                      [] (std::uint32_t time, const QueuedEvent& e) { return time < e.header.time; });
    queued.insert (at, queuedEvent);
}

void Instance::setInPlace (bool inPlace)
{
    // Needs activate() first, since inputs is empty until then. In place, process() copies the
    // host's audio straight into the output buffers, and the plug-in reads and writes the same
    // memory.
    inputPointers = inPlace ? outputPointers : std::vector<float*> { inputs[0].data(), inputs[1].data() };
}

void Instance::receiveOutput (const clap_event_header_t& event)
{
    // A value goes to both lists. Gestures go only to parameterEvents and the counters. Any other
    // type adds 0 to both counters and is otherwise dropped.
    if (event.type == CLAP_EVENT_PARAM_VALUE)
    {
        const auto& value = reinterpret_cast<const clap_event_param_value_t&> (event);
        parameterOutputs.push_back (value);
        parameterEvents.push_back ({ event.type, value.param_id, value.value });
    }
    else if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event.type == CLAP_EVENT_PARAM_GESTURE_END)
    {
        parameterEvents.push_back ({ event.type, reinterpret_cast<const clap_event_param_gesture_t&> (event).param_id, 0.0 });
    }
    gestureBegins += event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
    gestureEnds += event.type == CLAP_EVENT_PARAM_GESTURE_END;
}

// The host's event lists over its own storage, as CLAP passes them.
clap_input_events_t Instance::inputList()
{
    clap_input_events_t list {};
    // The list points at queued itself. It stays valid only while queued is unchanged, which is
    // why process() and flushParameters() clear the queue only after the plug-in returns. get
    // returns nullptr for an index past the end.
    list.ctx = &queued;
    list.size = [] (const clap_input_events_t* events) {
        return (std::uint32_t) static_cast<std::vector<QueuedEvent>*> (events->ctx)->size();
    };
    list.get = [] (const clap_input_events_t* events, std::uint32_t index) -> const clap_event_header_t* {
        const auto& all = *static_cast<std::vector<QueuedEvent>*> (events->ctx);
        return index < all.size() ? &all[index].header : nullptr;
    };
    return list;
}

clap_output_events_t Instance::outputList()
{
    clap_output_events_t list {};
    list.ctx = this;
    // try_push always succeeds, so the plug-in never sees a full output queue.
    list.try_push = [] (const clap_output_events_t* events, const clap_event_header_t* event) {
        static_cast<Instance*> (events->ctx)->receiveOutput (*event);
        return true;
    };
    return list;
}

clap_process_status Instance::process (std::vector<std::vector<float>>& channels, int offset, int numSamples)
{
    // Mono passes one channel, stereo two. offset + numSamples must lie within every channel, and
    // numSamples must not exceed the maxFrames given to activate(). For example, offset 480 with
    // 480 samples reads and then overwrites samples 480 to 959.
    const auto numChannels = std::min<std::size_t> (channels.size(), inputs.size());
    for (size_t c = 0; c < numChannels; ++c)
        std::copy_n (channels[c].begin() + offset, numSamples, inputPointers[c]);

    const auto in = inputList();
    const auto out = outputList();

    clap_audio_buffer_t input { inputPointers.data(), nullptr, (std::uint32_t) numChannels, 0, 0 };
    clap_audio_buffer_t output { outputPointers.data(), nullptr, (std::uint32_t) numChannels, 0, 0 };
    clap_process_t process {};
    // A steady_time of -1 tells the plug-in that no steady time is available.
    process.steady_time = -1;
    process.frames_count = (std::uint32_t) numSamples;
    process.transport = blockTransport ? &*blockTransport : nullptr;
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = process.audio_outputs_count = 1;
    process.in_events = &in;
    process.out_events = &out;
    const auto status = clapPlugin->process (clapPlugin, &process);
    // The queue is emptied whatever status the plug-in returned, so each event is delivered with
    // one block only.
    queued.clear();

    for (size_t c = 0; c < numChannels; ++c)
        std::copy_n (outputs[c].begin(), numSamples, channels[c].begin() + offset);
    return status;
}

void Instance::flushParameters()
{
    // Assumes the plug-in offers the params extension, since the result is used without a check.
    const auto params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto in = inputList();
    const auto out = outputList();
    params->flush (clapPlugin, &in, &out);
    queued.clear();
}

namespace
{
// The host's side of a state stream: its bytes, and at most largestPiece of them a call; a read
// that starts at failAt or beyond fails.
struct StreamData
{
    std::vector<char>& bytes;
    std::uint64_t largestPiece;
    std::size_t failAt = SIZE_MAX;
    std::size_t position = 0;

    // Takes at most largestPiece bytes and returns the count taken. A plug-in has to keep writing
    // until all its bytes are in.
    static std::int64_t write (const clap_ostream_t* stream, const void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<StreamData*> (stream->ctx);
        const auto taken = std::min (size, self.largestPiece);
        const auto* from = static_cast<const char*> (buffer);
        self.bytes.insert (self.bytes.end(), from, from + taken);
        return (std::int64_t) taken;
    }

    static std::int64_t read (const clap_istream_t* stream, void* buffer, std::uint64_t size)
    {
        auto& self = *static_cast<StreamData*> (stream->ctx);
        // Once the position reaches failAt, every later read fails.
        if (self.position >= self.failAt)
            return -1;
        // The read is bounded by the request, the piece size, the bytes left and the distance to
        // failAt. At the end of the data it returns 0. For example, with 10 bytes, a piece size of
        // 3 and failAt at 5, reads return 3, then 2, then -1.
        const auto taken =
            std::min<std::uint64_t> ({ size, self.largestPiece, self.bytes.size() - self.position, self.failAt - self.position });
        std::memcpy (buffer, self.bytes.data() + self.position, taken);
        self.position += taken;
        return (std::int64_t) taken;
    }
};
} // namespace

std::vector<char> Instance::saveState (std::uint64_t largestPiece)
{
    std::vector<char> data;
    // With largestPiece 7, each write call keeps at most 7 bytes.
    StreamData writer { data, largestPiece };
    const clap_ostream_t stream { &writer, StreamData::write };
    if (! extension<clap_plugin_state_t> (CLAP_EXT_STATE)->save (clapPlugin, &stream))
        throw std::runtime_error ("state save failed");
    return data;
}

bool Instance::loadState (std::vector<char> data, std::uint64_t largestPiece)
{
    // data is taken by value, so the reader refers to this function's own copy.
    StreamData reader { data, largestPiece };
    const clap_istream_t stream { &reader, StreamData::read };
    return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (clapPlugin, &stream);
}

bool Instance::loadStateFailingAt (std::vector<char> data, std::size_t failAt)
{
    // The piece size is unlimited, so only failAt limits the reads.
    StreamData reader { data, UINT64_MAX, failAt };
    const clap_istream_t stream { &reader, StreamData::read };
    return extension<clap_plugin_state_t> (CLAP_EXT_STATE)->load (clapPlugin, &stream);
}

void Instance::idle()
{
    std::vector<pollfd> fds;
    for (const int fd : watchedFds)
        fds.push_back ({ fd, POLLIN, 0 });
    // A zero timeout makes poll() return at once. Only the descriptors that are readable are
    // handed to on_fd, and only when the plug-in offers the extension.
    if (! fds.empty() && poll (fds.data(), fds.size(), 0) > 0)
        if (const auto* fdSupport = extension<clap_plugin_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT))
            for (const auto& fd : fds)
                if ((fd.revents & POLLIN) != 0)
                    fdSupport->on_fd (clapPlugin, fd.fd, CLAP_POSIX_FD_READ);

    if (const auto* timerSupport = extension<clap_plugin_timer_support_t> (CLAP_EXT_TIMER_SUPPORT))
        for (const auto id : std::vector<clap_id> (timers))
            timerSupport->on_timer (clapPlugin, id);

    // exchange clears the flag before the call, so a request made during on_main_thread waits for
    // the next idle().
    if (std::exchange (callbackRequested, false))
        clapPlugin->on_main_thread (clapPlugin);
}
} // namespace claptest
