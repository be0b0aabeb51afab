// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Uncompressed audio (WAV and AIFF), decoded from the layout its header gives once that header
// has been checked: 8, 16, 24 and 32-bit integers and 32 and 64-bit floats, either byte order.
// Every sample it hands out was decoded from the file; bytes that have gone missing since the
// file was opened read as silence.

#include <juce_audio_formats/juce_audio_formats.h>

namespace tools
{
struct PcmLayout
{
    std::string formatName;
    unsigned channels = 0;
    double sampleRate = 0.0;
    unsigned bitsPerSample = 0;
    bool isFloat = false;
    bool littleEndian = false;
    juce::int64 dataStart = 0;
    // What the header claims, and what the file really holds (never more).
    juce::int64 headerFrames = 0;
    juce::int64 heldFrames = 0;

    int frameBytes() const noexcept { return (int) (channels * (bitsPerSample / 8)); }
};

class PcmReader final : public juce::AudioFormatReader
{
public:
    // Takes ownership of stream. The layout's channels and bit depth must have been checked.
    PcmReader (juce::InputStream* stream, const PcmLayout& layout);

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override;

private:
    // One sample as the reader hands it out: a left-justified 32-bit integer, or a float's bits.
    int decode (const std::uint8_t* sample) const noexcept;

    PcmLayout layout;
    // 8-bit WAV samples are unsigned, centred on 128.
    bool unsignedBytes;
};
} // namespace tools
