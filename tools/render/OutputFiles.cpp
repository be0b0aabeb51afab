// SPDX-License-Identifier: AGPL-3.0-or-later
#include "OutputFiles.h"

#include "common/Failure.h"

#include <filesystem>

namespace tools
{
namespace
{
// Returns the full path as a std::string, the form used in every message and in the
// std::filesystem call below.
std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

// Two files count as the same when their juce::File paths compare equal, or when both exist and
// the file system reports them as one file, as with links or two spellings of one path. The
// error_code overload of std::filesystem::equivalent reports a failed lookup as false instead of
// throwing.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code error;
    return a.exists() && b.exists() && std::filesystem::equivalent (pathOf (a), pathOf (b), error);
}

struct NamedFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    std::string name;
};

// Matches the extension with its dot and in any case, so "Take.AIF" gives ".aif" and AIFF.
// Anything else returns an empty NamedFormat, and planAudioOutput turns its null format into a
// usage failure.
NamedFormat formatForExtension (const juce::String& extension)
{
    const auto lower = extension.toLowerCase();
    if (lower == ".wav")
        return { std::make_unique<juce::WavAudioFormat>(), "WAV" };
    if (lower == ".aif" || lower == ".aiff")
        return { std::make_unique<juce::AiffAudioFormat>(), "AIFF" };
    if (lower == ".flac")
        return { std::make_unique<juce::FlacAudioFormat>(), "FLAC" };
    return {};
}

// FLAC's encoder works hardest at its top settings for little gain; its own default it is.
int qualityIndexFor (juce::AudioFormat& format)
{
    // Takes the first quality option whose label contains "default" in any case. A format with no
    // such label, or with no options at all, gets index 0.
    const auto options = format.getQualityOptions();
    for (int i = 0; i < options.size(); ++i)
        if (options[i].containsIgnoreCase ("default"))
            return i;
    return 0;
}
} // namespace

AudioOutputPlan planAudioOutput (const juce::File& file, std::optional<SampleFormat> requested)
{
    auto [format, name] = formatForExtension (file.getFileExtension());
    if (format == nullptr)
        throw usageFailure (pathOf (file) + ": cannot tell the output format from the name (use .wav, .aiff or .flac)");

    const auto depths = format->getPossibleBitDepths();
    // With no request, the choice follows what the format lists: a format offering 32 bits gets
    // float32, any other gets int24.
    const auto sampleFormat = requested.value_or (depths.contains (32) ? SampleFormat::float32 : SampleFormat::int24);
    // This check covers the default as well as a requested format, so a format offering neither 32
    // nor 24 bits also fails here.
    if (! depths.contains (bitsPerSample (sampleFormat)))
        throw usageFailure ("--format: " + name + " files cannot hold " + describe (sampleFormat) + " samples (use s24 or s16)");
    return { std::move (format), name, sampleFormat };
}

void checkDestination (const juce::File& file, const std::vector<OtherFile>& others, bool replaceExisting)
{
    const auto path = pathOf (file);
    // The same-file test runs before the existence test, so naming the input as the output gets
    // this message rather than "already exists".
    for (const auto& other : others)
        if (isSameFile (file, other.file))
            throw usageFailure (path + " is the " + other.role + " as well; input and outputs must be different files");
    if (file.isDirectory())
        throw Failure (path + " is a folder");
    // replaceExisting only skips this early check; PendingFile::commit decides again when the
    // render is done.
    if (file.exists() && ! replaceExisting)
        throw Failure (path + " already exists (use --force to replace it)");

    // The parent folder is also where the temporary file will be created, so a missing or
    // read-only folder is reported before any rendering.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        throw Failure ("cannot write " + path + ": folder " + pathOf (folder) + " does not exist");
    if (! folder.hasWriteAccess())
        throw Failure ("cannot write " + path + ": permission denied");
}

void checkPngName (const juce::File& file)
{
    if (! file.hasFileExtension ("png"))
        throw usageFailure ("--spectrogram: " + pathOf (file) + " should be a .png file");
}

std::unique_ptr<juce::AudioFormatWriter> createAudioWriter (const AudioOutputPlan& plan, const PendingFile& file,
                                                            double sampleRate, int numChannels)
{
    // The stream goes to the temporary file and never to the destination. The message still names
    // the destination because that is the path the user gave.
    auto stream = std::make_unique<juce::FileOutputStream> (file.getTemporaryFile());
    if (! stream->openedOk())
        throw Failure ("cannot write " + pathOf (file.getDestination()) + ": "
                       + stream->getStatus().getErrorMessage().toStdString());

    // Metadata is left empty. The last argument is the quality index picked by qualityIndexFor.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        plan.format->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitsPerSample (plan.sampleFormat), {},
                                      qualityIndexFor (*plan.format)));
    if (writer == nullptr)
        throw Failure ("cannot write " + plan.name + " at " + juce::String (sampleRate).toStdString() + " Hz, "
                       + describe (plan.sampleFormat));
    // Releasing only after the null check keeps the stream in the unique_ptr on the failure path,
    // so the throw above frees it.
    stream.release(); // the writer owns it now
    return writer;
}

void writePng (const juce::Image& image, const PendingFile& file)
{
    // Three failures give the same message naming the destination: the file did not open, the PNG
    // encoder refused, or the stream reports an error.
    juce::FileOutputStream stream (file.getTemporaryFile());
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream) || ! stream.getStatus().wasOk())
        throw Failure ("cannot write " + pathOf (file.getDestination()));
}
} // namespace tools
