#pragma once

// Where the shimmer's four grains read one sample from both sides' input buffers (power-of-two
// rings), and the AVX2 version of those cubic reads (ShimmerAvx2.cpp). Plain C++ without JUCE, so
// the unit compiled for AVX2 holds nothing else that the rest of the program could pick up.

namespace dsp
{
struct GrainReads
{
    static constexpr int numGrains = 4;

    const float* left;
    const float* right;
    int mask;
    int writeLeft, writeRight;
    float delay[numGrains];
};

// The same bits as RingBuffer::cubicReadMasked for each grain and side.
void readGrainsAvx2 (const GrainReads& in, float* readsLeft, float* readsRight) noexcept;
} // namespace dsp
