// The four comb lines side by side, a line a lane of AVX2 (the upper four lanes carry zeros):
// glide, clamp, cubic read, damping, DC blocker, saturation and feedback, lane by lane the plain
// code's operations in its order, so the same bits.

#include "CombLines.h"
#include "CubicAvx2.h"

namespace dsp
{
namespace
{
__m256 loadLanes (const float* values) noexcept { return _mm256_zextps128_ps256 (_mm_loadu_ps (values)); }
void storeLanes (float* values, __m256 lanes) noexcept { _mm_storeu_ps (values, _mm256_castps256_ps128 (lanes)); }

// Each line's four points around its read position, as four vectors of one point each: a line's
// points sit side by side in its ring except where the read wraps round the end.
void readPoints (const CombLines& lines, __m256 floored, __m256 (&points)[4]) noexcept
{
    alignas (16) int start[CombLines::numLines];
    _mm_store_si128 ((__m128i*) start, _mm256_castsi256_si128 (_mm256_cvttps_epi32 (floored)));
    __m128 rows[CombLines::numLines];
    for (int line = 0; line < CombLines::numLines; ++line)
    {
        const float* ring = lines.buffers[line];
        const int first = (start[line] - 1) & lines.mask;
        if (first <= lines.mask - 3)
            rows[line] = _mm_loadu_ps (ring + first);
        else
            rows[line] = _mm_setr_ps (ring[first], ring[(first + 1) & lines.mask], ring[(first + 2) & lines.mask],
                                      ring[(first + 3) & lines.mask]);
    }
    _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);
    for (int k = 0; k < 4; ++k)
        points[k] = _mm256_zextps128_ps256 (rows[k]);
}

// Above the knee (or NaN) a lane goes through the plain code's curve; below it passes unchanged.
__m256 saturate (const CombLines& lines, __m256 looped) noexcept
{
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), looped);
    const int above = _mm256_movemask_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (lines.saturationKnee), _CMP_NLE_UQ)) & 0xF;
    if (above == 0)
        return looped;
    alignas (16) float values[CombLines::numLines];
    storeLanes (values, looped);
    for (int line = 0; line < CombLines::numLines; ++line)
        if ((above >> line) & 1)
            values[line] = lines.saturate (values[line]);
    return loadLanes (values);
}
} // namespace

void processCombLinesAvx2 (CombLines& lines, const float* excitationLeft, const float* excitationRight, float* const* written,
                           int numSamples) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 shortest = _mm256_set1_ps (4.0f);
    const __m256 longest = _mm256_set1_ps (lines.longestDelay);
    const __m256 glide = _mm256_set1_ps (lines.glide);
    const __m256 feedback = _mm256_set1_ps (lines.feedback);
    const __m256 target = loadLanes (lines.targetLength);
    const __m256 dampingCoef = loadLanes (lines.dampingCoef);
    const __m256 blockerCoef = loadLanes (lines.blockerCoef);
    __m256 length = loadLanes (lines.currentLength);
    __m256 damped = loadLanes (lines.dampingState);
    __m256 blockerInput = loadLanes (lines.blockerInput);
    __m256 blockerOutput = loadLanes (lines.blockerOutput);
    int writeIndex = lines.writeIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        // A line not yet running starts at its target; then it glides there.
        const __m256 glided = _mm256_add_ps (length, _mm256_mul_ps (_mm256_sub_ps (target, length), glide));
        length = _mm256_blendv_ps (glided, target, _mm256_cmp_ps (length, zero, _CMP_LT_OQ));
        const __m256 delay = _mm256_blendv_ps (_mm256_min_ps (longest, length), shortest,
                                               _mm256_cmp_ps (length, shortest, _CMP_LT_OQ));

        const __m256 position = _mm256_sub_ps (_mm256_set1_ps ((float) writeIndex), delay);
        const __m256 floored = avx2::floorOf (position);
        __m256 points[4];
        readPoints (lines, floored, points);
        const __m256 read = avx2::cubicInterpolate (points[0], points[1], points[2], points[3],
                                                    _mm256_sub_ps (position, floored));

        damped = _mm256_add_ps (damped, _mm256_mul_ps (_mm256_sub_ps (read, damped), dampingCoef));
        blockerOutput = _mm256_add_ps (_mm256_sub_ps (damped, blockerInput), _mm256_mul_ps (blockerCoef, blockerOutput));
        blockerInput = damped;

        const __m256 excitation = _mm256_setr_ps (excitationLeft[i], excitationLeft[i], excitationRight[i], excitationRight[i],
                                                  0.0f, 0.0f, 0.0f, 0.0f);
        const __m256 out = _mm256_add_ps (_mm256_mul_ps (saturate (lines, blockerOutput), feedback), excitation);

        alignas (16) float values[CombLines::numLines];
        storeLanes (values, out);
        for (int line = 0; line < CombLines::numLines; ++line)
        {
            lines.buffers[line][writeIndex] = values[line];
            written[line][i] = values[line];
        }
        writeIndex = (writeIndex + 1) & lines.mask;
    }

    storeLanes (lines.currentLength, length);
    storeLanes (lines.dampingState, damped);
    storeLanes (lines.blockerInput, blockerInput);
    storeLanes (lines.blockerOutput, blockerOutput);
    lines.writeIndex = writeIndex;
}
} // namespace dsp
