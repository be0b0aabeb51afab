// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once

// Opening a user's audio file: downloads, files from collaborators, takes from a recorder that
// died before it fixed its header. What the header says is checked before the first sample is
// decoded, and the length is what the file really holds, never what the header claims. Every
// refusal names its cause.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

namespace tools
{
struct AudioInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    // Empty, or one line when the file holds less than its header says (the reader's length is
    // then what it holds).
    std::string warning;
};

// Reads WAV (RIFF, RF64 and BW64; PCM, IEEE float and WAVE_FORMAT_EXTENSIBLE), AIFF and AIFF-C,
// FLAC and Ogg Vorbis, mono or stereo, 8 to 384 kHz. The stream is the reader's from then on.
// name is what the messages call the file. Throws Failure with the reason for anything else.
AudioInput openAudioInput (std::unique_ptr<juce::InputStream> stream, const std::string& name);

// "0:00.02" below an hour, "3:06:24" from an hour on.
std::string formatDuration (double seconds);
} // namespace tools
