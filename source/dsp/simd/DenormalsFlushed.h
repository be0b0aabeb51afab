// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Flush-to-zero and denormals-are-zero for the life of the object, as the plug-in's audio callback
// sets them (the checks of the vector math run with them too).

#include <xmmintrin.h>

namespace dsp::simd
{
class DenormalsFlushed
{
public:
    DenormalsFlushed() noexcept { _mm_setcsr (saved | flushBits); }
    ~DenormalsFlushed() { _mm_setcsr (saved); }
    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
    static constexpr unsigned int flushBits = 0x8040; // FTZ and DAZ in MXCSR
    unsigned int saved = _mm_getcsr();
};
} // namespace dsp::simd
