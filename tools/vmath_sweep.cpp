// SPDX-License-Identifier: AGPL-3.0-or-later
// Checks dsp::vmath against the C library for all 2^32 float bit patterns: sin, tanh and log10
// (the scalar version and every dispatch level this CPU runs), tan and atan (the scalar version).
// The unit tests check each function's main range float by float and samples of the rest; this
// checks everything. The reference is x86-64's C library: run it there.
//
//   vellomire-vmath-sweep [threads] [--flush-denormals]   (default 1 thread, denormals kept)
//
// --flush-denormals runs with flush-to-zero and denormals-are-zero, as the plug-in computes.
// Prints the inputs that differ (at most 20 per variant) and a count per variant; exits with 1
// if any differs.

#include "dsp/kernels/VectorMath.h"
#include "dsp/simd/DenormalsFlushed.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using dsp::simd::SimdLevel;

struct Variant
{
    std::string name;
    size_t function; // index into functions
    void (*run) (const float*, float*, int, SimdLevel);
    SimdLevel level;
    std::atomic<std::uint64_t> mismatches { 0 };
    float (*scalar) (float) = nullptr; // the scalar version, where run is runScalar
};

float librarySin (float x) { return std::sin (x); }
float libraryTanh (float x) { return std::tanh (x); }
float libraryLog10 (float x) { return std::log10 (x); }
float libraryTan (float x) { return std::tan (x); }
float libraryAtan (float x) { return std::atan (x); }

void arraySin (const float* in, float* out, int count, SimdLevel level) { dsp::vmath::sin (in, out, count, level); }
void arrayTanh (const float* in, float* out, int count, SimdLevel level) { dsp::vmath::tanh (in, out, count, level); }
void arrayLog10 (const float* in, float* out, int count, SimdLevel level) { dsp::vmath::log10 (in, out, count, level); }

struct Function
{
    const char* name;
    float (*library) (float);
    float (*scalar) (float) noexcept;
    void (*array) (const float*, float*, int, SimdLevel); // null: a scalar version only
};
constexpr Function functions[] { { "sin", librarySin, dsp::vmath::sin, arraySin },
                                 { "tanh", libraryTanh, dsp::vmath::tanh, arrayTanh },
                                 { "log10", libraryLog10, dsp::vmath::log10, arrayLog10 },
                                 { "tan", libraryTan, dsp::vmath::tan, nullptr },
                                 { "atan", libraryAtan, dsp::vmath::atan, nullptr } };

std::deque<Variant> variants; // a deque: the atomics stay where they are
std::mutex printLock;

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

// Bit patterns first .. end - 1, one chunk at a time, every variant against its library function.
void sweep (std::uint64_t first, std::uint64_t end, bool flushDenormals)
{
    std::optional<dsp::simd::DenormalsFlushed> flushed;
    if (flushDenormals)
        flushed.emplace();

    constexpr int chunk = 1 << 16;
    std::vector<float> in (chunk), actual (chunk);
    std::vector<std::vector<float>> expected (std::size (functions), std::vector<float> (chunk));
    for (std::uint64_t start = first; start < end; start += chunk)
    {
        const int count = (int) std::min<std::uint64_t> (chunk, end - start);
        for (int i = 0; i < count; ++i)
        {
            const auto bits = (std::uint32_t) (start + (std::uint64_t) i);
            std::memcpy (&in[(size_t) i], &bits, sizeof (float));
            for (size_t f = 0; f < std::size (functions); ++f)
                expected[f][(size_t) i] = functions[f].library (in[(size_t) i]);
        }
        for (auto& variant : variants)
        {
            const auto& want = expected[variant.function];
            if (variant.scalar != nullptr)
                for (int i = 0; i < count; ++i)
                    actual[(size_t) i] = variant.scalar (in[(size_t) i]);
            else
                variant.run (in.data(), actual.data(), count, variant.level);
            for (int i = 0; i < count; ++i)
            {
                if (bitsOf (actual[(size_t) i]) == bitsOf (want[(size_t) i]))
                    continue;
                if (variant.mismatches++ < 20)
                {
                    const std::lock_guard<std::mutex> lock (printLock);
                    std::printf ("%s (%a) = %a, the C library %a\n", variant.name.c_str(), (double) in[(size_t) i],
                                 (double) actual[(size_t) i], (double) want[(size_t) i]);
                }
            }
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    int threads = 1;
    bool flushDenormals = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--flush-denormals") == 0)
            flushDenormals = true;
        else if ((threads = std::atoi (argv[i])) < 1)
        {
            std::fprintf (stderr, "usage: %s [threads] [--flush-denormals]\n", argv[0]);
            return 2;
        }
    }

    for (size_t f = 0; f < std::size (functions); ++f)
    {
        auto& variant = variants.emplace_back();
        variant.name = std::string (functions[f].name) + " scalar";
        variant.function = f;
        variant.scalar = functions[f].scalar;
    }
    for (auto level : dsp::simd::allSimdLevels)
    {
        if (! dsp::simd::isSupported (level))
        {
            std::printf ("%s: not supported by this CPU\n", dsp::simd::nameOf (level));
            continue;
        }
        for (size_t f = 0; f < std::size (functions); ++f)
        {
            if (functions[f].array == nullptr)
                continue;
            auto& variant = variants.emplace_back();
            variant.name = std::string (functions[f].name) + " " + dsp::simd::nameOf (level);
            variant.function = f;
            variant.run = functions[f].array;
            variant.level = level;
        }
    }

    constexpr std::uint64_t all = 1ULL << 32;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (sweep, all * (std::uint64_t) t / (std::uint64_t) threads,
                              all * (std::uint64_t) (t + 1) / (std::uint64_t) threads, flushDenormals);
    for (auto& worker : workers)
        worker.join();

    bool allSame = true;
    for (const auto& variant : variants)
    {
        std::printf ("%-12s %llu of 2^32 inputs differ%s\n", variant.name.c_str(), (unsigned long long) variant.mismatches.load(),
                     flushDenormals ? " (denormals flushed)" : "");
        allSame = allSame && variant.mismatches == 0;
    }
    return allSame ? 0 : 1;
}
