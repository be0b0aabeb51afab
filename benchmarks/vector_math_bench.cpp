// SPDX-License-Identifier: AGPL-3.0-or-later
// Nanoseconds per value of sin, tanh and log10: the C library called per value, dsp::vmath's
// scalar sin, and the array forms at each dispatch level this CPU runs. The inputs are what the
// chain gives them: LFO phases over [0, 2 pi) for sin, signal levels over [-3, 3] for tanh and
// envelope levels from 1e-6 to 1 for log10.
//
//   vellomire-vmath-bench [repeats]   (default 9)
//
// Thread CPU time, the variants interleaved within each repeat, the median of the repeats printed.

#include "dsp/kernels/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int valuesPerCall = 4096;
constexpr int callsPerRun = 2000;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

struct Variant
{
    std::string name;
    const float* inputs;
    std::function<void (const float*, float*, int)> run;
    std::vector<double> nanoseconds; // per value, one per repeat
};

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const int repeats = argc > 1 ? std::max (1, std::atoi (argv[1])) : 9;

    std::vector<float> phases (valuesPerCall), levels (valuesPerCall), envelopes (valuesPerCall), out (valuesPerCall);
    for (int i = 0; i < valuesPerCall; ++i)
    {
        phases[(size_t) i] = std::fmod (0.37f * (float) i + 0.001f * (float) (i * i), 6.2831855f);
        levels[(size_t) i] = 3.0f * std::sin (0.011f * (float) i) * std::cos (0.0037f * (float) i);
        envelopes[(size_t) i] = std::pow (10.0f, -6.0f * (float) ((i * 37) % valuesPerCall) / (float) valuesPerCall);
    }

    const auto perValue = [] (float (*f) (float)) {
        return [f] (const float* x, float* y, int n) {
            for (int i = 0; i < n; ++i)
                y[i] = f (x[i]);
        };
    };
    struct Function
    {
        const char* name;
        const float* inputs;
        float (*library) (float);
        void (*array) (const float*, float*, int, dsp::simd::SimdLevel);
    };
    const Function functions[] {
        { "sin", phases.data(), [] (float x) { return std::sin (x); },
          [] (const float* x, float* y, int n, dsp::simd::SimdLevel l) { dsp::vmath::sin (x, y, n, l); } },
        { "tanh", levels.data(), [] (float x) { return std::tanh (x); },
          [] (const float* x, float* y, int n, dsp::simd::SimdLevel l) { dsp::vmath::tanh (x, y, n, l); } },
        { "log10", envelopes.data(), [] (float x) { return std::log10 (x); },
          [] (const float* x, float* y, int n, dsp::simd::SimdLevel l) { dsp::vmath::log10 (x, y, n, l); } },
    };

    std::vector<Variant> variants;
    for (const auto& f : functions)
    {
        const std::string name = f.name;
        variants.push_back ({ name + ", C library", f.inputs, perValue (f.library), {} });
        if (name == "sin")
            variants.push_back (
                { name + ", vmath scalar", f.inputs, perValue ([] (float x) { return dsp::vmath::sin (x); }), {} });
        for (auto level : dsp::simd::allSimdLevels)
            if (dsp::simd::isSupported (level))
                variants.push_back ({ name + ", vmath " + dsp::simd::nameOf (level),
                                      f.inputs,
                                      [array = f.array, level] (const float* x, float* y, int n) { array (x, y, n, level); },
                                      {} });
    }

    float checksum = 0.0f;
    for (int r = 0; r < repeats; ++r)
    {
        for (auto& variant : variants)
        {
            const double start = threadSeconds();
            for (int c = 0; c < callsPerRun; ++c)
            {
                variant.run (variant.inputs, out.data(), valuesPerCall);
                checksum += out[(size_t) (c % valuesPerCall)];
            }
            variant.nanoseconds.push_back ((threadSeconds() - start) * 1e9 / ((double) callsPerRun * valuesPerCall));
        }
    }

    std::printf ("ns per value (median of %d, fastest level here: %s)\n", repeats,
                 dsp::simd::nameOf (dsp::simd::fastestSimdLevel()));
    for (const auto& variant : variants)
        std::printf ("  %-20s %6.2f\n", variant.name.c_str(), median (variant.nanoseconds));
    return std::isfinite (checksum) ? 0 : 1;
}
