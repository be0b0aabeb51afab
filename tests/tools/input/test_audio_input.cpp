// SPDX-License-Identifier: AGPL-3.0-or-later
// The renderer's input parser driven directly: the files users actually get, from recorders that
// crashed, from odd tools, cut-off downloads. Each either opens with the length it really holds
// (and one line of warning when its header claims more) or is refused with one line that names
// the cause; nothing is read from memory the file did not fill, and no length comes from a
// broken header. tests/tools/test_render.cpp runs a few of them through the renderer end to end.

#include <gtest/gtest.h>

#include "AudioFileBytes.h"
#include "common/Failure.h"
#include "input/AudioInput.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

namespace
{
using namespace audio_file_bytes;

// A second of 16-bit stereo FLAC, cut off halfway as a download that stopped: its header still
// gives the whole length.
std::string cutFlacDownload()
{
    juce::MemoryBlock whole;
    {
        juce::FlacAudioFormat flac;
        auto* stream = new juce::MemoryOutputStream (whole, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream, 44100.0, 2, 16, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            return {};
        }
        const auto signal = testSignal (2, 44100);
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }
    return std::string ((const char*) whole.getData(), whole.getSize() / 2);
}

tools::AudioInput open (const std::string& bytes, const std::string& name)
{
    return tools::openAudioInput (std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), true), name);
}

// Every sample the reader hands out, from the first to its length.
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> samples ((int) reader.numChannels, (int) reader.lengthInSamples);
    samples.clear();
    reader.read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

TEST (AudioInput, DamagedAndUnusualFilesOpenWithWhatTheyHoldOrSayWhy)
{
    const auto signal = testSignal (2, 256);
    const auto float32 = floatSamples (signal, 32); // 256 stereo frames, 2048 bytes
    const auto pcm16 = std::string (1000, '\x11');  // 250 stereo frames of 16 bits
    const auto fmt16 = waveFmt (1, 2, 44100, 16);
    const auto cutFlac = cutFlacDownload();
    ASSERT_FALSE (cutFlac.empty());

    struct Case
    {
        const char* name;
        std::string bytes;
        bool refused;
        std::string message;       // of the refusal, or of the warning ("" for none)
        juce::int64 framesHeld;    // -1: fewer than the header's second
        const char* sameSamplesAs; // a case whose samples this one's must equal bit for bit
    };
    const Case cases[] {
        { "float32.wav", riffFile (waveFmt (3, 2, 44100, 32) + riffChunk ("data", float32)), false, "", 256, nullptr },
        { "float64.wav", riffFile (waveFmt (3, 2, 44100, 64) + riffChunk ("data", floatSamples (signal, 64))), false, "", 256,
          "float32.wav" },
        { "extensible.wav", riffFile (extensibleFmt (3, 2, 44100, 32) + riffChunk ("data", float32)), false, "", 256,
          "float32.wav" },
        { "7-bit.wav", riffFile (waveFmt (1, 2, 44100, 7) + riffChunk ("data", pcm16)), true,
          "7-bit.wav: 7-bit samples: VELLOMIRE reads 8, 16, 24 and 32-bit integer and 32 and 64-bit float", 0, nullptr },
        { "33-bit.aiff", aiffFile (2, 100, 33, std::string (800, '\x22')), true, "33-bit samples: VELLOMIRE reads", 0, nullptr },
        { "adpcm.wav", riffFile (waveFmt (2, 2, 44100, 4) + riffChunk ("data", pcm16)), true,
          "WAV format 0x0002 (Microsoft ADPCM): VELLOMIRE reads PCM and IEEE float WAV files", 0, nullptr },
        { "crashed-recorder.wav", riffFile (fmt16 + riffChunk ("data", pcm16, 2000000000u)), false,
          "the header of crashed-recorder.wav says 3:08:57, the file holds 0:00.00; rendering what it holds", 250, nullptr },
        { "unfixed-size.wav", riffFile (fmt16 + riffChunk ("data", pcm16, 0xffffffffu)), false, "says 6:45:47, the file holds",
          250, nullptr },
        { "huge.rf64",
          "RF64" + littleEndian (0xffffffffu, 4) + "WAVE"
              + riffChunk ("ds64", littleEndian (0, 8) + littleEndian (1ull << 40, 8) + littleEndian (0, 8) + littleEndian (0, 4))
              + fmt16 + riffChunk ("data", pcm16, 0xffffffffu),
          false, "says 1731:24:19, the file holds 0:00.00", 250, nullptr },
        { "cut-download.flac", cutFlac, false, "says 0:01.00, the file holds 0:00.", -1, nullptr },
        { "no-data.wav", riffFile (fmt16), true, "holds no audio: it has no data chunk", 0, nullptr },
        { "empty-data.wav", riffFile (fmt16 + riffChunk ("data", "")), true, "holds no audio: its audio data is empty", 0,
          nullptr },
        { "65535-channels.wav", riffFile (waveFmt (1, 65535, 44100, 16) + riffChunk ("data", pcm16)), true,
          "has 65535 channels; VELLOMIRE takes mono or stereo", 0, nullptr },
        { "huge-rate.wav", riffFile (waveFmt (1, 2, 0xffffffffu, 16) + riffChunk ("data", pcm16)), true,
          "is at 4294967295 Hz; VELLOMIRE renders at 8000 to 384000 Hz", 0, nullptr },
        { "truncated-header.wav", riffFile (fmt16 + riffChunk ("data", pcm16)).substr (0, 30), true,
          "ends inside its header (truncated?)", 0, nullptr },
        { "empty.wav", "", true, "empty.wav is empty", 0, nullptr },
    };

    std::map<std::string, juce::AudioBuffer<float>> samplesOf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.refused)
        {
            try
            {
                open (c.bytes, c.name);
                ADD_FAILURE() << "opened";
            }
            catch (const tools::Failure& failure)
            {
                const std::string message = failure.what();
                EXPECT_EQ (failure.exitCode, tools::Failure::runError);
                EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
                EXPECT_NE (message.find (c.message), std::string::npos) << message;
            }
            continue;
        }

        const auto input = open (c.bytes, c.name);
        ASSERT_NE (input.reader, nullptr);
        EXPECT_EQ (input.warning.find ('\n'), std::string::npos) << input.warning;
        if (c.message.empty())
            EXPECT_EQ (input.warning, "");
        else
            EXPECT_NE (input.warning.find (c.message), std::string::npos) << input.warning;

        // What it holds, never what the header claims.
        EXPECT_EQ (input.reader->numChannels, 2u);
        if (c.framesHeld >= 0)
            EXPECT_EQ (input.reader->lengthInSamples, c.framesHeld);
        else
            EXPECT_LT (input.reader->lengthInSamples, 44100);
        samplesOf[c.name] = readAll (*input.reader);
        if (c.sameSamplesAs != nullptr)
            EXPECT_TRUE (sameSamples (samplesOf[c.name], samplesOf.at (c.sameSamplesAs)));
    }
}
} // namespace
