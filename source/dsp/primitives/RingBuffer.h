// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Circular delay memory. The write index moves on one slot per sample; reads look back from it.
// A power-of-two length wraps by masking; any other length wraps by modulo.

#include "CubicRead.h"

#include <vector>

namespace dsp
{
class RingBuffer
{
public:
    // Zeroed memory of the given length, the write index at slot 0. Allocates: prepare time only.
    void allocate (int newLength)
    {
        data.assign ((size_t) newLength, 0.0f);
        length = newLength;
        mask = newLength - 1;
        writeIndex = 0;
    }

    void write (float x) noexcept { data[(size_t) writeIndex] = x; }

    // Adds to the slot at an index (any integer: it wraps); power-of-two lengths.
    void addAt (int index, float x) noexcept
    {
        auto& slot = data[(size_t) (index & mask)];
        slot = slot + x;
    }

    // The slot about to be overwritten: the sample written a whole length ago.
    float oldest() const noexcept { return data[(size_t) writeIndex]; }

    void advanceMasked() noexcept { writeIndex = (writeIndex + 1) & mask; }
    void advanceWrapped() noexcept { writeIndex = writeIndex + 1 == length ? 0 : writeIndex + 1; }

    // The sample delaySamples (whole) behind the write index; power-of-two lengths.
    float readMasked (int delaySamples) const noexcept { return data[(size_t) ((writeIndex - delaySamples) & mask)]; }

    // Four-point cubic read delaySamples behind the write index, at a fractional position (the
    // multi-tap's buffer, whose length is not a power of two, reads through its taps' own loop).
    float cubicReadMasked (float delaySamples) const noexcept
    {
        return dsp::cubicReadMasked (data.data(), mask, (float) writeIndex - delaySamples);
    }

    int getLength() const noexcept { return length; }
    int getWriteIndex() const noexcept { return writeIndex; }
    const std::vector<float>& getData() const noexcept { return data; }

private:
    std::vector<float> data;
    int length = 0;
    int mask = -1;
    int writeIndex = 0;
};
} // namespace dsp
