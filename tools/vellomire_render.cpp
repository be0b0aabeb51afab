// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-render: runs an audio file (or the built-in demo phrase) through the VELLOMIRE
// processor exactly as a host bounces a track, and writes the result with the reverb's tail.
// See renderUsage() in render/RenderOptions.cpp or `vellomire-render --help`.

#include "VersionText.h"
#include "common/Failure.h"
#include "render/AudioSource.h"
#include "render/DemoPhrase.h"
#include "render/OfflineHost.h"
#include "render/OutputFiles.h"
#include "render/PendingFile.h"
#include "render/ProgressBar.h"
#include "render/RenderOptions.h"
#include "render/Spectrogram.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <iostream>

using namespace tools;

namespace
{
// Everything the render needs, opened and checked before the first sample is processed.
struct RenderJob
{
    RenderOptions options;
    std::unique_ptr<AudioSource> source;
    AudioOutputPlan plan;
    // Said once the job is known to run: the file holds less than its header says.
    std::string inputWarning;
};

// The input is opened before any destination check. The spectrogram path is checked against both
// input and output; output joins the list only after its own check, so it is not compared with
// itself.
RenderJob prepareJob (RenderOptions options)
{
    std::string inputWarning;
    // Opening a file may set inputWarning, which is kept in the job and printed only after run has
    // accepted the channel layout.
    auto source = options.demo ? makeBufferSource (makeDemoPhrase (demoSampleRate), demoSampleRate, "built-in demo phrase")
                               : openInputFile (options.input, inputWarning);
    std::vector<OtherFile> others;
    if (! options.demo)
        others.push_back ({ options.input, "input" });
    checkDestination (options.output, others, options.force);
    auto plan = planAudioOutput (options.output, options.format);

    if (options.spectrogram)
    {
        checkPngName (*options.spectrogram);
        others.push_back ({ options.output, "output" });
        checkDestination (*options.spectrogram, others, options.force);
    }
    return { std::move (options), std::move (source), std::move (plan), std::move (inputWarning) };
}

struct Spectrograms
{
    // Both grids are fed the same blocks: before sees the dry source, after sees it once
    // processed.
    SpectrogramAnalyser before, after;
};

// Samples beyond full scale that an integer output format will clip.
juce::int64 countOverFullScale (const juce::AudioBuffer<float>& block, int numSamples)
{
    // Counts samples, not frames: one stereo frame with both channels at 1.2 adds 2. Exactly ±1.0
    // is not counted.
    juce::int64 count = 0;
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (const float *s = block.getReadPointer (c), *end = s + numSamples; s != end; ++s)
            count += std::abs (*s) > 1.0f ? 1 : 0;
    return count;
}

struct RenderResult
{
    juce::int64 totalSamples;
    juce::int64 clippedSamples;
    double seconds;
};

// One buffer is reused. Each block is a view of its channel pointers cut to numSamples. With
// totalSamples 1000 and blockSize 256, the blocks are 256, 256, 256 and 232. Positions past the
// source's length cover the tail.
RenderResult renderAudio (const RenderJob& job, OfflineHost& host, juce::AudioFormatWriter& writer, Spectrograms* pictures,
                          juce::int64 totalSamples)
{
    auto& source = *job.source;
    const int channels = source.getNumChannels();
    const int blockSize = job.options.blockSize;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    ProgressBar progress (! job.options.quiet, totalSamples, source.getSampleRate());
    const double start = secondsNow();
    juce::int64 clipped = 0;

    for (juce::int64 position = 0; position < totalSamples; position += blockSize)
    {
        const auto numSamples = (int) std::min<juce::int64> (blockSize, totalSamples - position);
        // The host hands the plug-in a block of exactly this many samples, the last one shorter.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, numSamples);
        source.read (block, numSamples, position);
        // Must be pushed before host.process, which overwrites the block in place.
        if (pictures != nullptr)
            pictures->before.push (block, numSamples);

        host.process (block);

        if (pictures != nullptr)
            pictures->after.push (block, numSamples);
        // Counted after processing and only for formats that clip at full scale.
        if (job.plan.clipsAtFullScale())
            clipped += countOverFullScale (block, numSamples);
        if (! writer.writeFromAudioSampleBuffer (block, 0, numSamples))
            throw Failure ("cannot write " + job.options.output.getFullPathName().toStdString() + " (disk full?)");
        progress.update (position + numSamples);
    }
    progress.finish();
    // seconds is wall-clock time for the render, used for the real-time factor.
    return { totalSamples, clipped, secondsNow() - start };
}

// %g drops trailing zeros, giving for example Space 0.5. A preset name wraps the knob list in
// parentheses, and BPM and playing are appended only when set.
juce::String describeSettings (const RenderOptions& options)
{
    const auto& k = options.knobs;
    auto text = juce::String::formatted ("Space %g, Shimmer %g, Grain %g, Wash %g", (double) k[vellomire::Knob::space],
                                         (double) k[vellomire::Knob::shimmer], (double) k[vellomire::Knob::grain],
                                         (double) k[vellomire::Knob::wash]);
    if (options.presetName.isNotEmpty())
        text = options.presetName + " (" + text + ")";
    if (options.transport.bpm)
        text << ", " << juce::String (*options.transport.bpm) << " BPM";
    if (options.transport.playing)
        text << ", playing";
    return text;
}

juce::Image drawPicture (const RenderJob& job, Spectrograms& pictures, juce::int64 totalSamples)
{
    // Both analysers need finish after their last push, to analyse the frames reaching past the
    // end.
    pictures.before.finish();
    pictures.after.finish();
    // The duration includes the tail, matching the totalSamples the analysers were built with.
    const double seconds = (double) totalSamples / job.source->getSampleRate();
    return drawSpectrograms ("VELLOMIRE: before and after", { &pictures.before, "Dry: " + job.source->getDescription() },
                             { &pictures.after, "Through VELLOMIRE: " + describeSettings (job.options) }, seconds);
}

// Any channel count other than 1 is named stereo.
std::string channelName (int channels) { return channels == 1 ? "mono" : "stereo"; }

void printSummary (const RenderJob& job, const RenderResult& result, double tailSeconds)
{
    const auto& source = *job.source;
    const double rate = source.getSampleRate();
    const double seconds = (double) result.totalSamples / rate;
    std::printf ("%s: %.2f s (%.2f s %s + %.2f s tail), %g Hz %s, %s %s\n", job.options.output.getFullPathName().toRawUTF8(),
                 seconds, (double) source.getLength() / rate, source.getDescription().toRawUTF8(), tailSeconds, rate,
                 channelName (source.getNumChannels()).c_str(), describe (job.plan.sampleFormat).c_str(), job.plan.name.c_str());
    // The max keeps a zero-length timing from dividing by zero.
    std::printf ("rendered in %.2f s, %.1fx real time\n", result.seconds, seconds / std::max (1.0e-9, result.seconds));
    if (job.options.spectrogram)
        std::printf ("%s: spectrograms before and after\n", job.options.spectrogram->getFullPathName().toRawUTF8());
}

int run (RenderOptions options)
{
    const auto job = prepareJob (std::move (options));
    const auto& source = *job.source;
    OfflineHost host (source.getNumChannels(), source.getSampleRate(), job.options.blockSize, job.options.knobs,
                      job.options.transport);
    // The layout is checked before any output file is created.
    if (! host.isLayoutAccepted())
        throw Failure ("the plug-in does not accept " + channelName (source.getNumChannels()) + " audio");
    if (! job.inputWarning.empty())
        std::fprintf (stderr, "vellomire-render: warning: %s\n", job.inputWarning.c_str());

    // A given --tail overrides the host's tail. A 10 s file at 48000 Hz with a 4.5 s tail renders
    // 480000 + 216000 = 696000 samples.
    const double tailSeconds = job.options.tailSeconds.value_or (host.getTailLengthSeconds());
    const auto totalSamples = source.getLength() + (juce::int64) std::llround (tailSeconds * source.getSampleRate());

    PendingFile::installInterruptCleanup();
    PendingFile audioFile (job.options.output, job.options.force);
    std::unique_ptr<PendingFile> pictureFile;
    std::unique_ptr<Spectrograms> pictures;
    if (job.options.spectrogram)
    {
        pictureFile = std::make_unique<PendingFile> (*job.options.spectrogram, job.options.force);
        // Both analysers are built with the same rate, length and grid, so before and after
        // columns line up sample for sample.
        const auto analyser = [&] {
            return SpectrogramAnalyser (source.getSampleRate(), totalSamples, spectrogramColumns, spectrogramRows);
        };
        pictures = std::make_unique<Spectrograms> (Spectrograms { analyser(), analyser() });
    }

    auto writer = createAudioWriter (job.plan, audioFile, source.getSampleRate(), source.getNumChannels());
    const auto result = renderAudio (job, host, *writer, pictures.get(), totalSamples);
    // This must come before audioFile.commit, so the committed file has a complete header.
    writer.reset(); // completes the file's header

    if (pictures != nullptr)
    {
        // GUI initialisation is needed only for drawing the picture and lasts only for that scope.
        const juce::ScopedJuceInitialiser_GUI graphics; // fonts for the labels
        writePng (drawPicture (job, *pictures, totalSamples), *pictureFile);
    }

    // Commits follow all writing, so a Failure thrown earlier in rendering or drawing skips both.
    audioFile.commit();
    if (pictureFile != nullptr)
        pictureFile->commit();

    // The clipping warning is printed even with --quiet.
    if (result.clippedSamples > 0)
        std::fprintf (stderr,
                      "vellomire-render: warning: %lld samples clipped at 0 dBFS in the %s output (--format f32 keeps them)\n",
                      (long long) result.clippedSamples, describe (job.plan.sampleFormat).c_str());
    if (! job.options.quiet)
        printSummary (job, result, tailSeconds);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        auto options = parseRenderOptions ({ argv + 1, argv + argc });
        // Help, then the preset list, then the version: only the first one requested is acted on.
        if (options.showHelp)
        {
            std::cout << renderUsage();
            return 0;
        }
        if (options.listPresets)
        {
            const auto library = presets::PresetLibrary::scan (presets::userPresetFolder());
            std::cout << presetList (library);
            // The list goes to stdout and notes about skipped presets go to stderr, so the list
            // can be piped on its own.
            std::cerr << skippedPresetNotes (library);
            return 0;
        }
        if (options.showVersion)
        {
            std::cout << versionText ("vellomire-render (VELLOMIRE)");
            return 0;
        }
        return run (std::move (options));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vellomire-render: %s\n", failure.what());
        // Each Failure carries its own exit code.
        return failure.exitCode;
    }
}
