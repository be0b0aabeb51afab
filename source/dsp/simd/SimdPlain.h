// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// One float per step: the SIMD vocabulary with plain C++ types, so a kernel written over the
// vocabulary has its reference version as the width-1 instance. Every operation is the one the
// vector levels do lane by lane, so both round alike.

#include <algorithm>
#include <cmath>

namespace dsp::simd::plain
{
struct Simd
{
    using Floats = float;
    using Doubles = double;
    using Ints = int;
    using Mask = bool;
    static constexpr int width = 1;

    static Floats load (const float* p) noexcept { return *p; }
    static void store (float* p, Floats v) noexcept { *p = v; }
    static Ints loadInts (const int* p) noexcept { return *p; }
    static void storeInts (int* p, Ints v) noexcept { *p = v; }

    // std::fma is exact on every CPU (a library routine where the CPU has no fused multiply-add).
    static Doubles broadcast (double v) noexcept { return v; }
    static Doubles multiply (Doubles a, Doubles b) noexcept { return a * b; }
    static Doubles multiplyAdd (Doubles a, Doubles b, Doubles c) noexcept { return std::fma (a, b, c); }

    static Floats broadcastFloat (float v) noexcept { return v; }
    static Ints broadcastInt (int v) noexcept { return v; }
    static Floats add (Floats a, Floats b) noexcept { return a + b; }
    static Floats subtract (Floats a, Floats b) noexcept { return a - b; }
    static Floats multiply (Floats a, Floats b) noexcept { return a * b; }
    static Floats maxLikeStd (Floats a, Floats b) noexcept { return std::max (a, b); }
    static Mask isGreater (Floats a, Floats b) noexcept { return a > b; }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept { return m ? ifSet : ifClear; }
    static Ints truncate (Floats v) noexcept { return (int) v; }
    static Floats toFloats (Ints v) noexcept { return (float) v; }

    static Ints add (Ints a, Ints b) noexcept { return a + b; }
    static Ints subtract (Ints a, Ints b) noexcept { return a - b; }
    static Ints bitAnd (Ints a, Ints b) noexcept { return a & b; }
    static Mask isEqual (Ints a, Ints b) noexcept { return a == b; }
    static Ints selectInts (Mask m, Ints ifSet, Ints ifClear) noexcept { return m ? ifSet : ifClear; }
    static Floats gather (const float* base, Ints index) noexcept { return base[index]; }
    static void scatter (float* base, Ints index, Floats v) noexcept { base[index] = v; }
};
} // namespace dsp::simd::plain
