// SPDX-License-Identifier: AGPL-3.0-or-later
#include "Spectrogram.h"

#include <cmath>

namespace tools
{
// An in-place radix-2 FFT: it first permutes into bit-reversed order, then combines butterflies of
// doubling length. The size must be a power of two, which fftSizeFor always gives.
void fft (std::vector<std::complex<float>>& x)
{
    const auto n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j holds the bit reverse of i and is advanced by adding one from the top bit down. For
        // example, with n = 8 and i = 1, j becomes 4, and entries 1 and 4 are swapped.
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / (double) length;
        // The twiddle step is e^(-2πi/length). w advances by repeated multiplication in float.
        const std::complex<float> step ((float) std::cos (angle), (float) std::sin (angle));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<float> w (1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const auto even = x[start + k];
                const auto odd = x[start + k + length / 2] * w;
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

namespace
{
// About 43 ms windows at any rate: fine enough in time for plucks, in frequency for the bass.
int fftSizeFor (double sampleRate)
{
    // Doubles from 256 until the window reaches sampleRate/24 samples. At 48 kHz that is 2048
    // samples (about 43 ms), at 44.1 kHz 2048 (46 ms), and at 96 kHz 4096.
    int size = 256;
    while (size < sampleRate / 24.0)
        size *= 2;
    return size;
}
} // namespace

// The hop is a quarter window. The top frequency is 20 kHz or Nyquist, whichever is lower.
// totalSamples is at least 1 so the column mapping never divides by zero.
SpectrogramAnalyser::SpectrogramAnalyser (double rate, juce::int64 length, int numColumns, int numRows)
    : sampleRate (rate),
      totalSamples (std::max<juce::int64> (1, length)),
      columns (numColumns),
      rows (numRows),
      highestHz ((float) std::min (20000.0, 0.5 * rate)),
      fftSize (fftSizeFor (rate)),
      hop (fftSize / 4),
      window ((size_t) fftSize),
      history ((size_t) fftSize, 0.0f),
      spectrum ((size_t) fftSize),
      powerSum ((size_t) (numColumns * numRows), 0.0),
      frameCount ((size_t) numColumns, 0)
{
    for (int i = 0; i < fftSize; ++i)
    {
        // This is a Hann window. windowSum later scales bin magnitudes back to signal amplitude.
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) fftSize);
        windowSum += window[(size_t) i];
    }
    // Frames are centred on their sample: half a window of silence goes in front.
    samplesPushed = fftSize / 2;
}

void SpectrogramAnalyser::push (const juce::AudioBuffer<float>& block, int numSamples)
{
    const int channels = block.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += block.getSample (c, i);
        // Channels are averaged to mono, so a stereo pair of 0.5 and -0.5 contributes 0.
        pushSample (sum / (float) channels);
    }
}

void SpectrogramAnalyser::finish()
{
    // Half a window of zeros completes the frames centred on the last input samples.
    for (int i = 0; i < fftSize / 2; ++i)
        pushSample (0.0f);

    // Columns no frame landed in (short signals, wide pictures) show their left neighbour.
    for (int column = 1; column < columns; ++column)
    {
        // A run of empty columns is filled left to right, each from the one before, so all of them
        // repeat the last filled column's average. Empty columns before the first filled one stay
        // empty.
        if (frameCount[(size_t) column] > 0 || frameCount[(size_t) column - 1] == 0)
            continue;
        for (int row = 0; row < rows; ++row)
            powerSum[(size_t) (column * rows + row)] = powerSum[(size_t) ((column - 1) * rows + row)]
                                                       / frameCount[(size_t) column - 1];
        frameCount[(size_t) column] = 1;
    }
}

void SpectrogramAnalyser::pushSample (float x)
{
    history[(size_t) historyIndex] = x;
    // history is a ring buffer; after this step historyIndex points at the oldest sample.
    historyIndex = (historyIndex + 1) % fftSize;
    ++samplesPushed;

    // Since samplesPushed starts at fftSize/2, centre marks the sample at the window's middle.
    // With fftSize 2048, centre 0 arrives after samples 0..1023, when the window holds 1024 zeros
    // and then those samples. Frames whose centre lies in the trailing padding are skipped.
    const auto centre = samplesPushed - fftSize;
    if (centre >= 0 && centre % hop == 0 && centre < totalSamples)
        analyseFrame (centre);
}

void SpectrogramAnalyser::analyseFrame (juce::int64 centre)
{
    for (int i = 0; i < fftSize; ++i)
        spectrum[(size_t) i] = { history[(size_t) ((historyIndex + i) % fftSize)] * window[(size_t) i], 0.0f };
    fft (spectrum);

    // The column is proportional to the centre's place in the signal, capped at the last column.
    // For example, 4 columns, 1000 samples and centre 600 give 2400/1000, which is column 2.
    const auto column = (int) std::min<juce::int64> (columns - 1, centre * columns / totalSamples);
    for (int row = 0; row < rows; ++row)
        powerSum[(size_t) (column * rows + row)] += rowPower (row);
    ++frameCount[(size_t) column];
}

// The strongest bin inside the row's band, or the nearest bin where the band is narrower than
// one bin (the low rows of a log axis).
float SpectrogramAnalyser::rowPower (int row) const noexcept
{
    const double ratio = (double) highestHz / lowestHz;
    const double binHz = sampleRate / fftSize;
    // Rows split lowestHz..highestHz evenly on a log axis, and row r spans ratio^(r/rows) to
    // ratio^((r+1)/rows) above lowestHz. These edges are converted to fractional bins, with bins
    // 23.4 Hz wide for 2048 points at 48 kHz.
    const double fromBin = lowestHz * std::pow (ratio, (double) row / rows) / binHz;
    const double toBin = lowestHz * std::pow (ratio, (double) (row + 1) / rows) / binHz;

    const auto binPower = [this] (int bin) {
        // Scaling by 2/windowSum makes a sine at amplitude A centred on a bin read about A, so a
        // full-scale sine gives power 1, or 0 dB.
        const float amplitude = std::abs (spectrum[(size_t) bin]) * 2.0f / windowSum;
        return amplitude * amplitude;
    };

    const int first = (int) std::ceil (fromBin);
    // first..last are the whole bins inside the band, with last capped at the Nyquist bin
    // fftSize/2.
    const int last = std::min (fftSize / 2, (int) std::floor (toBin));
    if (first > last)
        return binPower (std::min (fftSize / 2, (int) std::lround (0.5 * (fromBin + toBin))));

    float strongest = 0.0f;
    for (int bin = first; bin <= last; ++bin)
        strongest = std::max (strongest, binPower (bin));
    return strongest;
}

float SpectrogramAnalyser::levelDb (int column, int row) const noexcept
{
    const int frames = frameCount[(size_t) column];
    // Average power over the column's frames, in dB and never below floorDb. A column without
    // frames, or with zero power, gives floorDb.
    const double power = frames > 0 ? powerSum[(size_t) (column * rows + row)] / frames : 0.0;
    return power > 0.0 ? std::max (floorDb, (float) (10.0 * std::log10 (power))) : floorDb;
}
} // namespace tools
