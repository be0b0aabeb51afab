// Nanoseconds per value of sin: the C library's sinf called per value, dsp::vmath's scalar
// version, and its array form at each dispatch level this CPU runs. The inputs are LFO phases
// as the chain makes them, spread over [0, 2 pi).
//
//   vellomire-vmath-bench [repeats]   (default 9)
//
// Thread CPU time, the variants interleaved within each repeat, the median of the repeats printed.

#include "dsp/VectorMath.h"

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

    std::vector<float> in (valuesPerCall), out (valuesPerCall);
    for (int i = 0; i < valuesPerCall; ++i)
        in[(size_t) i] = std::fmod (0.37f * (float) i + 0.001f * (float) (i * i), 6.2831855f);

    std::vector<Variant> variants;
    variants.push_back ({ "C library sinf", [] (const float* x, float* y, int n) {
                             for (int i = 0; i < n; ++i)
                                 y[i] = std::sin (x[i]);
                         }, {} });
    variants.push_back ({ "vmath scalar", [] (const float* x, float* y, int n) {
                             for (int i = 0; i < n; ++i)
                                 y[i] = dsp::vmath::sin (x[i]);
                         }, {} });
    for (auto level : dsp::vmath::allSimdLevels)
        if (dsp::vmath::isSupported (level))
            variants.push_back ({ std::string ("vmath ") + dsp::vmath::nameOf (level),
                                  [level] (const float* x, float* y, int n) { dsp::vmath::sin (x, y, n, level); }, {} });

    float checksum = 0.0f;
    for (int r = 0; r < repeats; ++r)
    {
        for (auto& variant : variants)
        {
            const double start = threadSeconds();
            for (int c = 0; c < callsPerRun; ++c)
            {
                variant.run (in.data(), out.data(), valuesPerCall);
                checksum += out[(size_t) (c % valuesPerCall)];
            }
            variant.nanoseconds.push_back ((threadSeconds() - start) * 1e9 / ((double) callsPerRun * valuesPerCall));
        }
    }

    std::printf ("sin, ns per value (median of %d, fastest level here: %s)\n", repeats,
                 dsp::vmath::nameOf (dsp::vmath::fastestSimdLevel()));
    for (const auto& variant : variants)
        std::printf ("  %-16s %6.2f\n", variant.name.c_str(), median (variant.nanoseconds));
    return std::isfinite (checksum) ? 0 : 1;
}
