#pragma once

// The resonant combs' four lines as the AVX2 kernel (ResoCombAvx2.cpp) takes them: one lane a
// line, the state of each in plain arrays. Plain C++ without JUCE or the shared inline helpers, so
// the unit compiled for AVX2 emits nothing that the rest of the program could pick up.

namespace dsp
{
struct CombLines
{
    static constexpr int numLines = 4;

    float* buffers[numLines]; // power-of-two rings of one length, written at one index
    int mask;
    int writeIndex;
    float longestDelay;
    float glide;
    float feedback;
    float saturationKnee;
    float (*saturate) (float) noexcept; // above the knee (rare), the plain code's own curve

    float targetLength[numLines];
    float currentLength[numLines];
    float dampingCoef[numLines], dampingState[numLines];
    float blockerCoef[numLines], blockerInput[numLines], blockerOutput[numLines];
};

// Runs the lines numSamples samples, the left excitation into lines 0 and 1 and the right one into
// lines 2 and 3, and writes what each line writes into its ring to written[line]. Lane by lane the
// plain code's operations: the same bits.
void processCombLinesAvx2 (CombLines& lines, const float* excitationLeft, const float* excitationRight, float* const* written,
                           int numSamples) noexcept;
} // namespace dsp
