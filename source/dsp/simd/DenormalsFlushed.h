// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Flush-to-zero and denormals-are-zero for the life of the object, as the plug-in's audio callback
// sets them (the checks of the vector math run with them too): MXCSR's FTZ and DAZ on x86-64,
// FPCR's FZ (both at once) on ARM64.

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace dsp::simd
{
class DenormalsFlushed
{
public:
    DenormalsFlushed() noexcept { setMode (saved | flushBits); }
    ~DenormalsFlushed() { setMode (saved); }
    DenormalsFlushed (const DenormalsFlushed&) = delete;
    DenormalsFlushed& operator= (const DenormalsFlushed&) = delete;

private:
#if defined(__x86_64__)
    static constexpr unsigned int flushBits = 0x8040; // FTZ and DAZ in MXCSR
    static unsigned int mode() noexcept { return _mm_getcsr(); }
    static void setMode (unsigned int bits) noexcept { _mm_setcsr (bits); }
#elif defined(__aarch64__)
    static constexpr unsigned int flushBits = 1u << 24; // FZ in FPCR
    static unsigned int mode() noexcept { return __builtin_aarch64_get_fpcr(); }
    static void setMode (unsigned int bits) noexcept { __builtin_aarch64_set_fpcr (bits); }
#else
#error "DenormalsFlushed: no flush-to-zero mode known for this CPU"
#endif
    unsigned int saved = mode();
};
} // namespace dsp::simd
