// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Counts allocations and locks on the calling thread while a function runs. The program that
// links CountingAllocator.cpp replaces the global allocation functions (operator new/delete and
// the C allocator that juce::HeapBlock uses) and the pthread locking calls with versions that
// count; a program that also exports them (ENABLE_EXPORTS) counts inside plug-ins it loads too.

namespace counting
{
struct Counts
{
    int allocations = 0, locks = 0;
};

void start();
Counts stop();

template <typename Function>
Counts countWhile (Function&& function)
{
    start();
    function();
    return stop();
}
} // namespace counting
