#pragma once

// The four-point cubic read's arithmetic on eight lanes of AVX2, the same operations in the same
// order as dsp::cubicInterpolate and std::floor. Include only in units compiled for AVX2.

#include <immintrin.h>

namespace dsp::avx2
{
// floor for positions well inside the int range: truncate, then step down where that went up.
inline __m256 floorOf (__m256 position) noexcept
{
    const __m256 truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (position));
    return _mm256_blendv_ps (truncated, _mm256_sub_ps (truncated, _mm256_set1_ps (1.0f)),
                             _mm256_cmp_ps (truncated, position, _CMP_GT_OQ));
}

// y0 + f * (c1 + f * (c2 + f * c3)) between y0 and y1 at fraction f.
inline __m256 cubicInterpolate (__m256 ym1, __m256 y0, __m256 y1, __m256 y2, __m256 f) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 c1 = _mm256_mul_ps (half, _mm256_sub_ps (y1, ym1));
    const __m256 c2 = _mm256_sub_ps (
        _mm256_add_ps (_mm256_sub_ps (ym1, _mm256_mul_ps (_mm256_set1_ps (2.5f), y0)), _mm256_mul_ps (_mm256_set1_ps (2.0f), y1)),
        _mm256_mul_ps (half, y2));
    const __m256 c3 = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y0, y1)),
                                     _mm256_mul_ps (half, _mm256_sub_ps (y2, ym1)));
    return _mm256_add_ps (y0,
                          _mm256_mul_ps (f, _mm256_add_ps (c1, _mm256_mul_ps (f, _mm256_add_ps (c2, _mm256_mul_ps (f, c3))))));
}
} // namespace dsp::avx2
