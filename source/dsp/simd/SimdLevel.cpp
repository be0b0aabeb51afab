// SPDX-License-Identifier: AGPL-3.0-or-later
#include "SimdLevel.h"

namespace dsp::simd
{
namespace
{
SimdLevel detectFastestLevel() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    if (avx2 && __builtin_cpu_supports ("avx512f"))
        return SimdLevel::avx512;
    return avx2 ? SimdLevel::avx2 : SimdLevel::sse2;
#else
    return SimdLevel::plain;
#endif
}

// Set while the library loads. A caller that runs even earlier (another unit's static
// initialiser) still finds plain here, the zero value, which every CPU runs.
const SimdLevel fastestLevel = detectFastestLevel();
} // namespace

SimdLevel fastestSimdLevel() noexcept { return fastestLevel; }

bool isSupported (SimdLevel level) noexcept { return (int) level <= (int) fastestLevel; }

const char* nameOf (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::avx512: return "avx512";
        case SimdLevel::avx2: return "avx2";
        case SimdLevel::sse2: return "sse2";
        case SimdLevel::plain: break;
    }
    return "plain";
}
} // namespace dsp::simd
