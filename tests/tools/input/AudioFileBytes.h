// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Audio files crafted byte by byte, as users get them from recorders that crashed, odd tools and
// cut-off downloads: the input parser's tests and the renderer's end-to-end runs share them.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace audio_file_bytes
{
// Noise at -12 dBFS peak, rounded to 16-bit steps so every format holds it exactly.
inline juce::AudioBuffer<float> testSignal (int channels, int length, int seed = 1)
{
    // A fixed seed gives the same samples on every call, so separately built files can be compared
    // bit for bit.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, (float) std::round ((random.nextFloat() - 0.5f) * 0.5f * 32768.0f) / 32768.0f);
    return buffer;
}

// Little-endian and big-endian header fields.
inline std::string littleEndian (std::uint64_t value, int bytes)
{
    // Lowest byte first: littleEndian (0x1234, 2) gives 0x34 then 0x12, and bytes past the value's
    // width come out as zeros.
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += (char) ((value >> (8 * i)) & 0xff);
    return text;
}

inline std::string bigEndian (std::uint64_t value, int bytes)
{
    // Highest byte first: bigEndian (0x1234, 2) gives 0x12 then 0x34.
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += (char) ((value >> (8 * i)) & 0xff);
    return text;
}

inline std::string riffChunk (const std::string& id, const std::string& body, std::optional<std::uint32_t> claimedSize = {})
{
    // claimedSize replaces only the size field; the whole body is still written, which is how
    // headers that claim more than the file holds are built.
    return id + littleEndian (claimedSize.value_or ((std::uint32_t) body.size()), 4) + body + (body.size() % 2 ? "\0" : "");
}

inline std::string waveFmt (unsigned tag, unsigned channels, std::uint32_t rate, unsigned bits)
{
    // Integer division: stereo 16-bit gives 4 bytes a frame, stereo 7-bit gives 14 / 8 = 1.
    const auto frameBytes = channels * bits / 8;
    return riffChunk ("fmt ", littleEndian (tag, 2) + littleEndian (channels, 2) + littleEndian (rate, 4)
                                  + littleEndian (rate * frameBytes, 4) + littleEndian (frameBytes, 2) + littleEndian (bits, 2));
}

// The RIFF size counts the four bytes of "WAVE" plus every chunk after it.
inline std::string riffFile (const std::string& chunks) { return "RIFF" + littleEndian (4 + chunks.size(), 4) + "WAVE" + chunks; }

// The signal's samples, interleaved, as little-endian floats of the given width.
inline std::string floatSamples (const juce::AudioBuffer<float>& signal, int bits)
{
    std::string bytes;
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int c = 0; c < signal.getNumChannels(); ++c)
        {
            const float value = signal.getSample (c, i);
            if (bits == 64)
            {
                // Widening a float to double is exact, so a 64-bit file holds the same values as
                // the 32-bit one.
                const double wide = value;
                std::uint64_t raw;
                std::memcpy (&raw, &wide, 8);
                bytes += littleEndian (raw, 8);
            }
            else
            {
                // The float's bit pattern is copied unchanged and then written low byte first.
                std::uint32_t raw;
                std::memcpy (&raw, &value, 4);
                bytes += littleEndian (raw, 4);
            }
        }
    return bytes;
}

inline std::string extensibleFmt (unsigned subFormat, unsigned channels, std::uint32_t rate, unsigned bits)
{
    const auto frameBytes = channels * bits / 8;
    const std::string guidTail ("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    // Tag 0xfffe marks the extensible layout: after the plain fields come an extension size of 22,
    // the valid bits, channel mask 3 and the sub-format code.
    return riffChunk ("fmt ", littleEndian (0xfffe, 2) + littleEndian (channels, 2) + littleEndian (rate, 4)
                                  + littleEndian (rate * frameBytes, 4) + littleEndian (frameBytes, 2) + littleEndian (bits, 2)
                                  + littleEndian (22, 2) + littleEndian (bits, 2) + littleEndian (3, 4)
                                  + littleEndian (subFormat, 2) + guidTail);
}

inline std::string aiffFile (unsigned channels, std::uint32_t frames, unsigned bits, const std::string& samples)
{
    // 44100 Hz as an 80-bit extended float.
    const std::string rate ("\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00", 10);
    // AIFF chunks carry big-endian sizes that count only the body.
    auto chunk = [] (const std::string& id, const std::string& body) { return id + bigEndian (body.size(), 4) + body; };
    // SSND starts with eight zero bytes, its offset and block size, before the samples.
    const auto body = "AIFF" + chunk ("COMM", bigEndian (channels, 2) + bigEndian (frames, 4) + bigEndian (bits, 2) + rate)
                      + chunk ("SSND", bigEndian (0, 8) + samples);
    // The FORM size counts "AIFF" and both chunks.
    return "FORM" + bigEndian (body.size(), 4) + body;
}
} // namespace audio_file_bytes
