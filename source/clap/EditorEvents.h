// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// One knob's gestures and values from the editor, in the order the user made them, kept from the
// main thread until the next process or flush hands them to the host: a ring with one writer (the
// main thread) and one reader (the audio thread, or the main thread while nothing processes).
// Two drags between flushes come out as two gestures, each begin before its values and its end.
//
// A host that flushes rarely can leave the ring full. Then the order still holds and every begin
// keeps its end: a gesture that finds no room for itself and its end is left out whole, a value
// that finds no room is left out, and the knob's latest value follows the events the next time.

#include <array>
#include <atomic>
#include <cstdint>

namespace vellomire::clap
{
class EditorEvents
{
public:
    enum class Kind : std::uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    // [main thread]
    void gestureBegins() noexcept
    {
        if (freeSlots() >= 2)
            push (Kind::gestureBegin, 0.0f);
        else
            ++gesturesLeftOut;
    }

    void valueChanged (float value) noexcept
    {
        // One slot stays free for the end of the gesture the value may be in.
        if (gesturesLeftOut == 0 && freeSlots() >= 2)
            push (Kind::value, value);
        else
            valuesLeftOut.store (true);
    }

    void gestureEnds() noexcept
    {
        if (gesturesLeftOut > 0)
            --gesturesLeftOut;
        else if (freeSlots() >= 1)
            push (Kind::gestureEnd, 0.0f);
    }

    // [the host's process or flush] Every event since the last call in order, as emit (kind,
    // value); then latestValue, when values were left out.
    template <typename Emit>
    void drain (Emit&& emit, float latestValue) noexcept
    {
        const auto end = written.load (std::memory_order_acquire);
        for (auto index = read.load (std::memory_order_relaxed); index != end; ++index)
        {
            const auto& event = events[index % capacity];
            emit (event.kind, event.value);
        }
        read.store (end, std::memory_order_release);
        if (valuesLeftOut.exchange (false))
            emit (Kind::value, latestValue);
    }

    static constexpr std::uint32_t capacity = 256;

private:
    struct Event
    {
        Kind kind;
        float value;
    };

    std::uint32_t freeSlots() const noexcept
    {
        return capacity - (written.load (std::memory_order_relaxed) - read.load (std::memory_order_acquire));
    }

    void push (Kind kind, float value) noexcept
    {
        const auto index = written.load (std::memory_order_relaxed);
        events[index % capacity] = { kind, value };
        written.store (index + 1, std::memory_order_release);
    }

    std::array<Event, capacity> events {};
    std::atomic<std::uint32_t> written { 0 }, read { 0 }; // counts that wrap around together
    std::atomic<bool> valuesLeftOut { false };
    int gesturesLeftOut = 0; // main thread only
};
} // namespace vellomire::clap
