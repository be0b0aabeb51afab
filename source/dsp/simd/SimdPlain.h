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
    static Doubles add (Doubles a, Doubles b) noexcept { return a + b; }
    static Doubles subtract (Doubles a, Doubles b) noexcept { return a - b; }

    static Floats broadcastFloat (float v) noexcept { return v; }
    static Ints broadcastInt (int v) noexcept { return v; }
    static Floats add (Floats a, Floats b) noexcept { return a + b; }
    static Floats subtract (Floats a, Floats b) noexcept { return a - b; }
    static Floats multiply (Floats a, Floats b) noexcept { return a * b; }
    static Floats divide (Floats a, Floats b) noexcept { return a / b; }
    static Floats maxLikeStd (Floats a, Floats b) noexcept { return std::max (a, b); }
    static Floats minLikeStd (Floats a, Floats b) noexcept { return std::min (a, b); }
    static Floats magnitude (Floats v) noexcept { return std::fabs (v); }
    static Mask isGreater (Floats a, Floats b) noexcept { return a > b; }
    static Mask isLess (Floats a, Floats b) noexcept { return a < b; }
    // ! (a <= b): greater, or either is NaN.
    static Mask isGreaterOrUnordered (Floats a, Floats b) noexcept { return ! (a <= b); }
    static Floats select (Mask m, Floats ifSet, Floats ifClear) noexcept { return m ? ifSet : ifClear; }
    static Ints truncate (Floats v) noexcept { return (int) v; }
    static Floats toFloats (Ints v) noexcept { return (float) v; }

    static Ints add (Ints a, Ints b) noexcept { return a + b; }
    static Ints subtract (Ints a, Ints b) noexcept { return a - b; }
    static Ints bitAnd (Ints a, Ints b) noexcept { return a & b; }
    static Mask isEqual (Ints a, Ints b) noexcept { return a == b; }
    static Mask isLess (Ints a, Ints b) noexcept { return a < b; }
    static bool anyLane (Mask m) noexcept { return m; }
    static int laneBits (Mask m) noexcept { return m ? 1 : 0; }
    static Ints selectInts (Mask m, Ints ifSet, Ints ifClear) noexcept { return m ? ifSet : ifClear; }
    static Floats gather (const float* base, Ints index) noexcept { return base[index]; }
    static void scatter (float* base, Ints index, Floats v) noexcept { base[index] = v; }
};
} // namespace dsp::simd::plain
