// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PcmReader.h"

#include <cstring>

namespace tools
{
PcmReader::PcmReader (juce::InputStream* stream, const PcmLayout& l)
    : AudioFormatReader (stream, l.formatName), layout (l), unsignedBytes (l.bitsPerSample == 8 && l.formatName == "WAV")
{
    sampleRate = layout.sampleRate;
    bitsPerSample = layout.bitsPerSample;
    // The length is what the file holds, so the base class's clearing in readSamples zeroes any
    // request beyond it.
    lengthInSamples = layout.heldFrames;
    numChannels = layout.channels;
    usesFloatingPointData = layout.isFloat;
}

int PcmReader::decode (const std::uint8_t* sample) const noexcept
{
    const int bytes = (int) layout.bitsPerSample / 8;
    // The sample's bytes from the most significant on.
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | sample[layout.littleEndian ? bytes - 1 - i : i];

    // A 64-bit float is narrowed to float and its bits returned, because this reader declares
    // floating-point data and hands out float bit patterns.
    if (layout.isFloat && bytes == 8)
    {
        double wide;
        std::memcpy (&wide, &value, sizeof (wide));
        const auto narrow = (float) wide;
        int bits;
        std::memcpy (&bits, &narrow, sizeof (bits));
        return bits;
    }

    // Shifting left-justifies the sample: 16-bit 0x1234 becomes 0x12340000. 32-bit samples,
    // including floats, pass through with a shift of 0.
    auto justified = (std::uint32_t) (value << (8 * (4 - bytes)));
    if (unsignedBytes)
        justified ^= 0x80000000u;
    return (int) justified;
}

bool PcmReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                             juce::int64 startSampleInFile, int numSamples)
{
    // Zeroes the part of the request past lengthInSamples and reduces numSamples by it, so only
    // held frames are read below.
    clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                       lengthInSamples);
    if (numSamples <= 0)
        return true;

    const int frameBytes = layout.frameBytes();
    const int sampleBytes = frameBytes / (int) numChannels;
    // If the seek fails, every chunk is treated as 0 bytes read and decodes as silence.
    const bool positioned = input->setPosition (layout.dataStart + startSampleInFile * frameBytes);

    constexpr int chunkBytes = 8192;
    std::uint8_t chunk[chunkBytes];
    // With 6-byte stereo 24-bit frames this is 1365 frames per chunk.
    const int framesPerChunk = chunkBytes / frameBytes;

    while (numSamples > 0)
    {
        const int frames = std::min (framesPerChunk, numSamples);
        const int wanted = frames * frameBytes;
        const int got = positioned ? std::max (0, input->read (chunk, wanted)) : 0;
        // Bytes a short read leaves out are zero-filled, so missing data decodes as silence.
        std::memset (chunk + got, 0, (size_t) (wanted - got));

        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destSamples[c] == nullptr)
                continue;
            auto* dest = destSamples[c] + startOffsetInDestBuffer;
            // Destination channels beyond the file's channels are filled with zeros.
            if (c >= (int) numChannels)
            {
                std::memset (dest, 0, sizeof (int) * (size_t) frames);
                continue;
            }
            for (int i = 0; i < frames; ++i)
                dest[i] = decode (chunk + i * frameBytes + c * sampleBytes);
        }
        startOffsetInDestBuffer += frames;
        numSamples -= frames;
    }
    return true;
}
} // namespace tools
