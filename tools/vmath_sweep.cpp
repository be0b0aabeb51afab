// Checks dsp::vmath::sin against the C library's sinf for all 2^32 float bit patterns: the
// scalar version and every dispatch level this CPU runs. The unit tests cover every float below
// 120 and samples of the rest; this covers everything, in a few minutes per thread.
//
//   vellomire-vmath-sweep [threads]   (default 1)
//
// Prints the inputs that differ (at most 20 per variant) and a count per variant; exits with 1
// if any differs.

#include "dsp/VectorMath.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using dsp::vmath::SimdLevel;

constexpr int numVariants = 1 + (int) std::size (dsp::vmath::allSimdLevels); // the scalar version first

const char* variantName (int v) { return v == 0 ? "scalar" : dsp::vmath::nameOf (dsp::vmath::allSimdLevels[v - 1]); }

bool variantRuns (int v) { return v == 0 || dsp::vmath::isSupported (dsp::vmath::allSimdLevels[v - 1]); }

void runVariant (int v, const float* in, float* out, int count)
{
    if (v == 0)
        for (int i = 0; i < count; ++i)
            out[i] = dsp::vmath::sin (in[i]);
    else
        dsp::vmath::sin (in, out, count, dsp::vmath::allSimdLevels[v - 1]);
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

std::atomic<std::uint64_t> mismatches[numVariants];
std::mutex printLock;

// Bit patterns first .. end - 1, one chunk at a time.
void sweep (std::uint64_t first, std::uint64_t end)
{
    constexpr int chunk = 1 << 16;
    std::vector<float> in (chunk), expected (chunk), actual (chunk);
    for (std::uint64_t start = first; start < end; start += chunk)
    {
        const int count = (int) std::min<std::uint64_t> (chunk, end - start);
        for (int i = 0; i < count; ++i)
        {
            const auto bits = (std::uint32_t) (start + (std::uint64_t) i);
            std::memcpy (&in[(size_t) i], &bits, sizeof (float));
            expected[(size_t) i] = std::sin (in[(size_t) i]);
        }
        for (int v = 0; v < numVariants; ++v)
        {
            if (! variantRuns (v))
                continue;
            runVariant (v, in.data(), actual.data(), count);
            for (int i = 0; i < count; ++i)
            {
                if (bitsOf (actual[(size_t) i]) == bitsOf (expected[(size_t) i]))
                    continue;
                if (mismatches[v]++ < 20)
                {
                    const std::lock_guard<std::mutex> lock (printLock);
                    std::printf ("%s: sin (%a) = %a, the C library %a\n", variantName (v), (double) in[(size_t) i],
                                 (double) actual[(size_t) i], (double) expected[(size_t) i]);
                }
            }
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    const int threads = argc > 1 ? std::max (1, std::atoi (argv[1])) : 1;
    constexpr std::uint64_t all = 1ULL << 32;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (sweep, all * (std::uint64_t) t / (std::uint64_t) threads,
                              all * (std::uint64_t) (t + 1) / (std::uint64_t) threads);
    for (auto& worker : workers)
        worker.join();

    bool allSame = true;
    for (int v = 0; v < numVariants; ++v)
    {
        if (! variantRuns (v))
        {
            std::printf ("%-7s not supported by this CPU\n", variantName (v));
            continue;
        }
        std::printf ("%-7s %llu of 2^32 inputs differ\n", variantName (v), (unsigned long long) mismatches[v].load());
        allSame = allSame && mismatches[v] == 0;
    }
    return allSame ? 0 : 1;
}
