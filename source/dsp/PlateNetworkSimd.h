// The network's step with explicit vectors: the same operations as PlateNetworkStep.h, lane by
// lane in the same order, so the same bits. Included by a level's unit after it has defined
// `Lanes`: its vector types and operations (PlateNetworkAvx2.cpp, PlateNetworkAvx512.cpp). No
// include guard on purpose.

inline void plateNetworkStep (PlateNetworkState& s, const float* lfo, float inL, float inR, float* reads) noexcept
{
    using F = Lanes::Floats;
    using I = Lanes::Ints;
    constexpr int numLines = PlateNetworkState::numLines;
    constexpr int width = Lanes::width;
    const float* lines = s.lines;
    float* allpasses = s.allpasses;

    const F sizeScale = Lanes::broadcast (s.sizeScale), depth = Lanes::broadcast (s.modulationDepth);
    const F shortest = Lanes::broadcast (8.0f), one = Lanes::broadcast (1.0f);
    const F half = Lanes::broadcast (0.5f), oneAndHalf = Lanes::broadcast (1.5f);
    const F twoAndHalf = Lanes::broadcast (2.5f), two = Lanes::broadcast (2.0f);
    const F allpassGain = Lanes::broadcast (0.62f), damping = Lanes::broadcast (s.dampingCoefficient);
    const I oneInt = Lanes::broadcastInt (1), twoInt = Lanes::broadcastInt (2), zeroInt = Lanes::broadcastInt (0);

    alignas (64) float loop[numLines];
    // Each pass handles width lines at once, so numLines must be a multiple of Lanes::width.
    for (int i = 0; i < numLines; i += width)
    {
        // The cubic read at the modulated delay: std::max (length * size + lfo * depth, 8).
        const F delay = Lanes::maxLikeStd (
            Lanes::add (Lanes::mul (Lanes::load (s.length + i), sizeScale), Lanes::mul (Lanes::load (lfo + i), depth)), shortest);
        const F position = Lanes::sub (Lanes::toFloat (Lanes::loadInt (s.lineWrite + i)), delay);
        const F truncated = Lanes::toFloat (Lanes::truncate (position));
        // A floor built from truncation. For -2.5, truncation gives -2, which is greater than
        // -2.5, so 1 is subtracted to give -3. For 3.7, truncation gives 3, which is not greater,
        // so 3 stays.
        const F floored = Lanes::select (Lanes::greater (truncated, position), Lanes::sub (truncated, one), truncated);
        const I i0 = Lanes::truncate (floored);
        const F f = Lanes::sub (position, floored);
        const I offset = Lanes::loadInt (s.lineOffset + i), mask = Lanes::loadInt (s.lineMask + i);
        // Each tap wraps its index into the line's power-of-two ring before adding the line's
        // offset into the shared buffer. Negative indices wrap as well: with mask 1023, (-1) &
        // 1023 is 1023.
        auto tap = [&] (I index) { return Lanes::gather (lines, Lanes::addInt (offset, Lanes::andInt (index, mask))); };
        const F ym1 = tap (Lanes::subInt (i0, oneInt)), y0 = tap (i0);
        const F y1 = tap (Lanes::addInt (i0, oneInt)), y2 = tap (Lanes::addInt (i0, twoInt));
        const F c1 = Lanes::mul (half, Lanes::sub (y1, ym1));
        const F c2 = Lanes::sub (Lanes::add (Lanes::sub (ym1, Lanes::mul (twoAndHalf, y0)), Lanes::mul (two, y1)),
                                 Lanes::mul (half, y2));
        const F c3 = Lanes::add (Lanes::mul (oneAndHalf, Lanes::sub (y0, y1)), Lanes::mul (half, Lanes::sub (y2, ym1)));
        // Horner form y0 + f * (c1 + f * (c2 + f * c3)), built from the four taps around the read
        // position.
        const F read = Lanes::add (y0, Lanes::mul (f, Lanes::add (c1, Lanes::mul (f, Lanes::add (c2, Lanes::mul (f, c3))))));
        Lanes::store (reads + i, read);

        // Damping, loop allpass and loss.
        const F state = Lanes::load (s.damping + i);
        // A one-pole lowpass: the stored state moves toward the read by the damping coefficient.
        const F damped = Lanes::add (state, Lanes::mul (Lanes::sub (read, state), damping));
        Lanes::store (s.damping + i, damped);
        const I allpassIndex = Lanes::loadInt (s.allpassIndex + i);
        const I allpassSlot = Lanes::addInt (Lanes::loadInt (s.allpassOffset + i), allpassIndex);
        // Each lane gathers its allpass value before the scatter below overwrites that slot, so b
        // is the value stored one allpass length earlier.
        const F b = Lanes::gather (allpasses, allpassSlot);
        const F v = Lanes::sub (damped, Lanes::mul (allpassGain, b));
        Lanes::scatter (allpasses, allpassSlot, v);
        // The allpass output b + g * v, scaled by the line's gain, goes to the mixing buffer.
        Lanes::store (loop + i, Lanes::mul (Lanes::add (b, Lanes::mul (allpassGain, v)), Lanes::load (s.gain + i)));
        const I next = Lanes::addInt (allpassIndex, oneInt);
        // The index wraps to 0 on reaching the allpass length. With length 100, index 99 becomes
        // 100 and then 0.
        Lanes::storeInt (s.allpassIndex + i,
                         Lanes::selectInt (Lanes::equalInt (next, Lanes::loadInt (s.allpassLength + i)), zeroInt, next));
    }

    // The scaled Hadamard matrix as a fast Walsh-Hadamard transform: butterflies within a vector
    // for the short strides, between vectors for the long ones.
    for (int stride = 1; stride < numLines; stride *= 2)
    {
        // Strides 1, 2, 4 and 8 pair lanes inside one vector. From 16 on, both partners start on a
        // vector boundary, so whole vectors are added and subtracted.
        if (stride < width)
        {
            for (int i = 0; i < numLines; i += width)
                Lanes::store (loop + i, Lanes::butterfly (Lanes::load (loop + i), stride));
        }
        else
        {
            for (int start = 0; start < numLines; start += 2 * stride)
            {
                // Stride and width are both powers of two and stride is at least width here, so
                // whole vectors cover the lower half of each block exactly.
                for (int k = start; k < start + stride; k += width)
                {
                    const F p = Lanes::load (loop + k), q = Lanes::load (loop + k + stride);
                    Lanes::store (loop + k, Lanes::add (p, q));
                    Lanes::store (loop + k + stride, Lanes::sub (p, q));
                }
            }
        }
    }

    // The new line inputs: left into the even lines, right into the odd ones.
    const F scale = Lanes::broadcast (0.1767767f);
    const F input = Lanes::alternate (inL, inR);
    float* writableLines = s.lines;
    for (int i = 0; i < numLines; i += width)
    {
        const F value = Lanes::add (Lanes::mul (scale, Lanes::load (loop + i)),
                                    Lanes::mul (Lanes::load (s.injectLevel + i), input));
        const I write = Lanes::loadInt (s.lineWrite + i);
        // Position is at most lineWrite - 8, so the furthest tap, i0 + 2, lies at least 6 slots
        // behind the write slot.
        Lanes::scatter (writableLines, Lanes::addInt (Lanes::loadInt (s.lineOffset + i), write), value);
        // Advance and wrap: with mask 1023, write index 1023 becomes 0.
        Lanes::storeInt (s.lineWrite + i, Lanes::andInt (Lanes::addInt (write, oneInt), Lanes::loadInt (s.lineMask + i)));
    }
}

// phases holds numSamples rows of numLines values, and row k is the phase after k + 1 advances.
inline void plateLfoAdvance (float* phase, const float* step, float* phases, int numSamples) noexcept
{
    constexpr int numLines = PlateNetworkState::numLines;
    const Lanes::Floats twoPi = Lanes::broadcast (6.2831855f); // 2 pi as the float the plain code uses
    for (int k = 0; k < numSamples; ++k)
    {
        for (int i = 0; i < numLines; i += Lanes::width)
        {
            const auto advanced = Lanes::add (Lanes::load (phase + i), Lanes::load (step + i));
            // A single subtraction, so the phase stays below 2π only while each step is at most
            // 2π. A sum exactly equal to 2π is kept, since the test is strictly greater.
            const auto wrapped = Lanes::select (Lanes::greater (advanced, twoPi), Lanes::sub (advanced, twoPi), advanced);
            Lanes::store (phase + i, wrapped);
            Lanes::store (phases + k * numLines + i, wrapped);
        }
    }
}
