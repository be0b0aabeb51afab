// The four grains' cubic reads of both sides at once with AVX2 (see GrainReads.h): the left reads in
// the low four lanes, the right ones in the high four, lane by lane the plain code's operations.

#include "CubicAvx2.h"
#include "GrainReads.h"

namespace dsp
{
void readGrainsAvx2 (const GrainReads& in, float* readsLeft, float* readsRight) noexcept
{
    const __m128 delay = _mm_loadu_ps (in.delay);
    const __m256 position = _mm256_set_m128 (_mm_sub_ps (_mm_set1_ps ((float) in.writeRight), delay),
                                             _mm_sub_ps (_mm_set1_ps ((float) in.writeLeft), delay));
    const __m256 floored = avx2::floorOf (position);
    const __m256i i0 = _mm256_cvttps_epi32 (floored);
    const __m256 f = _mm256_sub_ps (position, floored);
    const __m256i mask = _mm256_set1_epi32 (in.mask);

    auto point = [&] (int k) {
        const __m256i index = _mm256_and_si256 (_mm256_add_epi32 (i0, _mm256_set1_epi32 (k)), mask);
        return _mm256_set_m128 (_mm_i32gather_ps (in.right, _mm256_extracti128_si256 (index, 1), 4),
                                _mm_i32gather_ps (in.left, _mm256_castsi256_si128 (index), 4));
    };
    const __m256 ym1 = point (-1), y0 = point (0), y1 = point (1), y2 = point (2);

    const __m256 read = avx2::cubicInterpolate (ym1, y0, y1, y2, f);
    _mm_storeu_ps (readsLeft, _mm256_castps256_ps128 (read));
    _mm_storeu_ps (readsRight, _mm256_extractf128_ps (read, 1));
}
} // namespace dsp
