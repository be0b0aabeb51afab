// The network's step, included once per instruction-set level inside that level's namespace (see
// PlateNetwork.h); no include guard on purpose.

inline void plateNetworkStep (PlateNetworkState& state, const float* lfo, float inL, float inR, float* reads) noexcept
{
    constexpr int numLines = PlateNetworkState::numLines;
    constexpr float shortestLineDelay = 8.0f;
    constexpr float loopAllpassGain = 0.62f;
    constexpr float hadamardScale = 0.1767767f; // 1 / sqrt(32): keeps the mixing lossless

    auto& s = state;
    const float* lines = s.lines;
    float* allpasses = s.allpasses;

    for (int i = 0; i < numLines; ++i)
    {
        // Clamping the delay to at least 8 samples keeps all four taps behind the write position.
        const float delay = std::max (s.length[i] * s.sizeScale + lfo[i] * s.modulationDepth, shortestLineDelay);
        const float position = (float) s.lineWrite[i] - delay;
        // std::floor rather than a cast, so a position below zero rounds down: -2.5 gives -3,
        // which the mask then wraps into the ring.
        const float floored = std::floor (position);
        const int i0 = (int) floored;
        const float f = position - floored;
        const float* line = lines + s.lineOffset[i];
        const int mask = s.lineMask[i];
        reads[i] = cubicInterpolate (line[(i0 - 1) & mask], line[i0 & mask], line[(i0 + 1) & mask], line[(i0 + 2) & mask], f);
    }

    // All allpass values are read in the first loop and written in the second, and allpassInput
    // carries each line's new value between the two.
    alignas (64) float allpassInput[numLines];
    alignas (64) float loop[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        const float damped = s.damping[i] + (reads[i] - s.damping[i]) * s.dampingCoefficient;
        s.damping[i] = damped;
        const float b = allpasses[s.allpassOffset[i] + s.allpassIndex[i]];
        allpassInput[i] = damped - loopAllpassGain * b;
        loop[i] = (b + loopAllpassGain * allpassInput[i]) * s.gain[i];
    }
    for (int i = 0; i < numLines; ++i)
    {
        allpasses[s.allpassOffset[i] + s.allpassIndex[i]] = allpassInput[i];
        // Wraps to 0 when the next index equals the allpass length.
        s.allpassIndex[i] = s.allpassIndex[i] + 1 == s.allpassLength[i] ? 0 : s.allpassIndex[i] + 1;
    }

    // The scaled Hadamard matrix as a fast Walsh-Hadamard transform.
    for (int stride = 1; stride < numLines; stride *= 2)
    {
        // The transform is unnormalised; hadamardScale is applied when the line inputs are written
        // below.
        for (int start = 0; start < numLines; start += 2 * stride)
        {
            for (int k = start; k < start + stride; ++k)
            {
                const float p = loop[k];
                const float q = loop[k + stride];
                loop[k] = p + q;
                loop[k + stride] = p - q;
            }
        }
    }

    float* writableLines = s.lines;
    for (int i = 0; i < numLines; ++i)
    {
        // Even lines take the left input, odd lines the right.
        const float input = (i % 2 == 0) ? inL : inR;
        writableLines[s.lineOffset[i] + s.lineWrite[i]] = hadamardScale * loop[i] + s.injectLevel[i] * input;
        // lineMask is the ring size minus one, so the write index wraps to 0 at the end of the
        // ring.
        s.lineWrite[i] = (s.lineWrite[i] + 1) & s.lineMask[i];
    }
}

inline void plateLfoAdvance (float* phase, const float* step, float* phases, int numSamples) noexcept
{
    constexpr int numLines = PlateNetworkState::numLines;
    for (int k = 0; k < numSamples; ++k)
    {
        for (int i = 0; i < numLines; ++i)
        {
            const float advanced = phase[i] + step[i];
            // A sum exactly equal to twoPi is kept, since the test is strictly greater.
            phase[i] = advanced > twoPi ? advanced - twoPi : advanced;
            phases[k * numLines + i] = phase[i];
        }
    }
}
