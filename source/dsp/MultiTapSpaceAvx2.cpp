// The multi-tap delay's eight taps of one side in the eight lanes of AVX2 (see MultiTapKernel.h).

#include "CubicAvx2.h"
#include "MultiTapKernel.h"

namespace dsp
{
namespace
{
// Indices of the four points around each lane's read, brought into the buffer by one wrap, and
// the fraction; false when some index is further off than one wrap.
bool readPoints (const TapLanes& taps, __m256 time, __m256i (&index)[4], __m256& fraction) noexcept
{
    const __m256 position = _mm256_sub_ps (_mm256_set1_ps ((float) taps.writeIndex), time);
    const __m256 floored = avx2::floorOf (position);
    const __m256i i0 = _mm256_cvttps_epi32 (floored);
    fraction = _mm256_sub_ps (position, floored);

    const __m256i length = _mm256_set1_epi32 (taps.length);
    const __m256i belowRange = _mm256_sub_epi32 (_mm256_setzero_si256(), length);
    __m256i outside = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k)
    {
        const __m256i raw = _mm256_add_epi32 (i0, _mm256_set1_epi32 (k - 1));
        outside = _mm256_or_si256 (outside,
                                   _mm256_or_si256 (_mm256_cmpgt_epi32 (belowRange, raw),
                                                    _mm256_cmpgt_epi32 (raw, _mm256_sub_epi32 (length, _mm256_set1_epi32 (1)))));
        const __m256i negative = _mm256_cmpgt_epi32 (_mm256_setzero_si256(), raw);
        index[k] = _mm256_add_epi32 (raw, _mm256_and_si256 (negative, length));
    }
    return _mm256_testz_si256 (outside, outside) != 0;
}
} // namespace

bool processTapLanesAvx2 (TapLanes& taps) noexcept
{
    const __m256 lane = _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 shortest = _mm256_set1_ps (shortestTapDelay);
    const __m256 longest = _mm256_set1_ps ((float) (taps.length - 4));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps (1.0f);

    // target = beats * timeScale * samplesPerBeat, held within [8, length - 4].
    __m256 target = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (taps.beats), _mm256_set1_ps (taps.timeScale)),
                                   _mm256_set1_ps (taps.samplesPerBeat));
    target = _mm256_blendv_ps (_mm256_min_ps (longest, target), shortest, _mm256_cmp_ps (target, shortest, _CMP_LT_OQ));

    // Every tap glides, heard or not; an unset time (below 0) jumps to the target.
    const __m256 time = _mm256_loadu_ps (taps.time);
    const __m256 glided = _mm256_add_ps (time,
                                         _mm256_mul_ps (_mm256_sub_ps (target, time), _mm256_set1_ps (taps.timeCoefficient)));
    const __m256 newTime = _mm256_blendv_ps (glided, target, _mm256_cmp_ps (time, zero, _CMP_LT_OQ));

    // weight = clamp (5 * (density - 0.135 * j), 0, 1); a tap sounds unless weight <= 0.
    __m256 weight = _mm256_mul_ps (_mm256_set1_ps (5.0f),
                                   _mm256_sub_ps (_mm256_set1_ps (taps.density), _mm256_mul_ps (_mm256_set1_ps (0.135f), lane)));
    weight = _mm256_blendv_ps (_mm256_blendv_ps (weight, one, _mm256_cmp_ps (one, weight, _CMP_LT_OQ)), zero,
                               _mm256_cmp_ps (weight, zero, _CMP_LT_OQ));
    const __m256 active = _mm256_cmp_ps (weight, zero, _CMP_NLE_UQ);

    __m256i index[4];
    __m256 f;
    if (! readPoints (taps, newTime, index, f))
        return false;
    _mm256_storeu_ps (taps.time, newTime);

    const __m256 ym1 = _mm256_mask_i32gather_ps (zero, taps.buffer, index[0], active, 4);
    const __m256 y0 = _mm256_mask_i32gather_ps (zero, taps.buffer, index[1], active, 4);
    const __m256 y1 = _mm256_mask_i32gather_ps (zero, taps.buffer, index[2], active, 4);
    const __m256 y2 = _mm256_mask_i32gather_ps (zero, taps.buffer, index[3], active, 4);
    const __m256 v = avx2::cubicInterpolate (ym1, y0, y1, y2, f);

    // The lowpass moves only for taps that sound.
    const __m256 state = _mm256_loadu_ps (taps.lowpassState);
    const __m256 filtered = _mm256_add_ps (state,
                                           _mm256_mul_ps (_mm256_sub_ps (v, state), _mm256_loadu_ps (taps.lowpassCoefficient)));
    const __m256 newState = _mm256_blendv_ps (state, filtered, active);
    _mm256_storeu_ps (taps.lowpassState, newState);

    _mm256_store_ps (taps.read, v);
    _mm256_store_ps (taps.level, _mm256_mul_ps (_mm256_mul_ps (newState, _mm256_loadu_ps (taps.gain)), weight));
    _mm256_store_si256 (reinterpret_cast<__m256i*> (taps.active), _mm256_castps_si256 (active));
    return true;
}
} // namespace dsp
