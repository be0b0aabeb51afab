// The four grains' cubic reads of both sides at once with AVX2 (see GrainReads.h): the left reads in
// the low four lanes, the right ones in the high four, lane by lane the plain code's operations.

#include "GrainReads.h"

#include <immintrin.h>

namespace dsp
{
void readGrainsAvx2 (const GrainReads& in, float* readsLeft, float* readsRight) noexcept
{
    const __m128 delay = _mm_loadu_ps (in.delay);
    const __m256 position = _mm256_set_m128 (_mm_sub_ps (_mm_set1_ps ((float) in.writeRight), delay),
                                             _mm_sub_ps (_mm_set1_ps ((float) in.writeLeft), delay));
    const __m256 truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (position));
    const __m256 floored = _mm256_blendv_ps (truncated, _mm256_sub_ps (truncated, _mm256_set1_ps (1.0f)),
                                             _mm256_cmp_ps (truncated, position, _CMP_GT_OQ));
    const __m256i i0 = _mm256_cvttps_epi32 (floored);
    const __m256 f = _mm256_sub_ps (position, floored);
    const __m256i mask = _mm256_set1_epi32 (in.mask);

    auto point = [&] (int k) {
        const __m256i index = _mm256_and_si256 (_mm256_add_epi32 (i0, _mm256_set1_epi32 (k)), mask);
        return _mm256_set_m128 (_mm_i32gather_ps (in.right, _mm256_extracti128_si256 (index, 1), 4),
                                _mm_i32gather_ps (in.left, _mm256_castsi256_si128 (index), 4));
    };
    const __m256 ym1 = point (-1), y0 = point (0), y1 = point (1), y2 = point (2);

    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 c1 = _mm256_mul_ps (half, _mm256_sub_ps (y1, ym1));
    const __m256 c2 = _mm256_sub_ps (
        _mm256_add_ps (_mm256_sub_ps (ym1, _mm256_mul_ps (_mm256_set1_ps (2.5f), y0)), _mm256_mul_ps (_mm256_set1_ps (2.0f), y1)),
        _mm256_mul_ps (half, y2));
    const __m256 c3 = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (1.5f), _mm256_sub_ps (y0, y1)),
                                     _mm256_mul_ps (half, _mm256_sub_ps (y2, ym1)));
    const __m256 read =
        _mm256_add_ps (y0, _mm256_mul_ps (f, _mm256_add_ps (c1, _mm256_mul_ps (f, _mm256_add_ps (c2, _mm256_mul_ps (f, c3))))));
    _mm_storeu_ps (readsLeft, _mm256_castps256_ps128 (read));
    _mm_storeu_ps (readsRight, _mm256_extractf128_ps (read, 1));
}
} // namespace dsp
