// SPDX-License-Identifier: AGPL-3.0-or-later
#include "AudioSource.h"

#include "common/Failure.h"
#include "input/AudioInput.h"

#include <functional>

namespace tools
{
namespace
{
// The silence after the end, and what is left of the source before it.
void readWithSilenceAfter (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position, juce::int64 length,
                           const std::function<void (int available)>& readAvailable)
{
    // Clamps the readable count into 0..numSamples; for example, with length 1000, position 900
    // and numSamples 512, 100 samples are read and the other 412 cleared, while a position at or
    // past the end gives 0, so readAvailable is skipped and the whole block is silence.
    const auto available = (int) juce::jlimit<juce::int64> (0, numSamples, length - position);
    if (available > 0)
        readAvailable (available);
    // Clears from the first unread sample to numSamples, which clears nothing when the whole block
    // was read.
    block.clear (available, numSamples - available);
}

// Streams from the decoder it owns, so each read call decodes only the requested span rather than
// holding the file in memory.
class FileSource final : public AudioSource
{
public:
    FileSource (std::unique_ptr<juce::AudioFormatReader> r, const juce::File& f) : reader (std::move (r)), file (f) {}

    double getSampleRate() const override { return reader->sampleRate; }
    int getNumChannels() const override { return (int) reader->numChannels; }
    juce::int64 getLength() const override { return reader->lengthInSamples; }
    juce::String getDescription() const override { return file.getFileName(); }

    void read (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position) override
    {
        readWithSilenceAfter (block, numSamples, position, getLength(), [&] (int available) {
            // Whatever the reader leaves unwritten is silence, never what the memory held before.
            block.clear (0, available);
            // A false return from the reader becomes a Failure naming the file, so a damaged file
            // stops the render rather than playing through as silence.
            if (! reader->read (&block, 0, available, position, true, true))
                throw Failure ("cannot read " + file.getFullPathName().toStdString() + " (damaged or truncated?)");
        });
    }

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::File file;
};

// Serves a buffer it owns, copying the requested slice of each channel on every read.
class BufferSource final : public AudioSource
{
public:
    BufferSource (juce::AudioBuffer<float> s, double rate, const juce::String& text)
        : samples (std::move (s)), sampleRate (rate), description (text)
    {}

    double getSampleRate() const override { return sampleRate; }
    int getNumChannels() const override { return samples.getNumChannels(); }
    juce::int64 getLength() const override { return samples.getNumSamples(); }
    juce::String getDescription() const override { return description; }

    void read (juce::AudioBuffer<float>& block, int numSamples, juce::int64 position) override
    {
        readWithSilenceAfter (block, numSamples, position, getLength(), [&] (int available) {
            // Copies as many channels as block has, so samples needs at least that many; the int
            // cast holds because available > 0 means position lies inside the buffer's int length.
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, samples, c, (int) position, available);
        });
    }

private:
    juce::AudioBuffer<float> samples;
    double sampleRate;
    juce::String description;
};
} // namespace

// The checks run from the most specific cause down, so a folder, a missing file and a permission
// problem each get their own message before any decoding is tried.
std::unique_ptr<AudioSource> openInputFile (const juce::File& file, std::string& warning)
{
    const auto path = file.getFullPathName().toStdString();
    if (file.isDirectory())
        throw Failure (path + " is a folder, not an audio file");
    if (! file.existsAsFile())
        throw Failure (path + ": no such file");
    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! file.hasReadAccess() || ! stream->openedOk())
        throw Failure ("cannot read " + path + ": permission denied");

    // The stream's ownership passes to the decoder; its warning is copied out and its reader moved
    // into the source.
    auto input = openAudioInput (std::move (stream), path);
    warning = input.warning;
    return std::make_unique<FileSource> (std::move (input.reader), file);
}

std::unique_ptr<AudioSource> makeBufferSource (juce::AudioBuffer<float> samples, double sampleRate,
                                               const juce::String& description)
{
    return std::make_unique<BufferSource> (std::move (samples), sampleRate, description);
}
} // namespace tools
