// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-render as a user runs it: the built program, real files in a scratch folder, exit
// codes and what it prints.

#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "PluginProcessor.h"
#include "ScopedUserHome.h"
#include "input/AudioFileBytes.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace audio_file_bytes;

// Builds a processor with its default parameters and asks it for its tail length. Tests use this
// to predict how many samples the renderer appends when no --tail is given.
double pluginTailSeconds() { return VellomireAudioProcessor().getTailLengthSeconds(); }

// What readAudio gets back from a file: the samples, plus the rate, bit depth and float flag that
// the --format checks compare against.
struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool isFloat = false;
};

std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    // The extension comparisons are case-sensitive and include the dot. Anything other than .aiff,
    // .flac or .ogg, including .wav itself, is written as WAV.
    const auto extension = file.getFileExtension();
    if (extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".ogg")
        return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double rate, int bits)
{
    auto format = formatFor (file);
    // Deleting first means each call starts from an empty file, so a reused name such as in.wav in
    // a loop holds only the latest write.
    file.deleteFile(); // a FileOutputStream appends to what is there
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    // Only the Ogg writer gets a nonzero quality index; every other format is created with index
    // 0.
    const int quality = file.hasFileExtension ("ogg") ? 5 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned) samples.getNumChannels(), bits, {}, quality));
    ASSERT_NE (writer, nullptr);
    // The stream is released only after the writer exists, because a successful JUCE
    // createWriterFor takes ownership of it. If creation failed, the assertion above has already
    // returned and the unique_ptr deletes the stream.
    stream.release();
    // The writer is destroyed when the function returns, and only then is the file finished and
    // closed. Callers run the renderer after writeAudio returns.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    // With the basic formats registered, the reader is picked for the file's content. So readAudio
    // can open whatever the renderer wrote, whichever of the four formats.
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    AudioFile result;
    // A file no reader accepts gives an AudioFile with no channels, no samples and rate 0. Later
    // size and rate checks then fail instead of reading from a null reader.
    if (reader == nullptr)
        return result;
    // The length is narrowed to int, which holds the lengths these tests produce.
    result.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&result.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.isFloat = reader->usesFloatingPointData;
    return result;
}

// Largest difference between the first length samples of a and b, channel by channel.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int length)
{
    // Reads a's channel count and the first length samples from both buffers. b must have at least
    // that many channels and samples, and any extra channels in b are ignored.
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

float peakFrom (const juce::AudioBuffer<float>& buffer, int start)
{
    // Peak over every channel from start to the end. When start is at or past the end, for example
    // with a zero tail, this gives 0 instead of asking for a negative range.
    return start < buffer.getNumSamples() ? buffer.getMagnitude (start, buffer.getNumSamples() - start) : 0.0f;
}

// Each test works inside the scratch folder that ScratchFolderTest supplies. The renderer is
// started there, so relative names like "in.wav" in arguments and file("in.wav") in checks mean
// the same file.
class RenderTest : public ScratchFolderTest
{
protected:
    // Names a file inside the scratch folder without creating it.
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    // Runs the renderer in the scratch folder.
    RunResult run (const std::vector<std::string>& arguments) const
    {
        // Waits for the program to finish and returns its exit code together with everything it
        // wrote to stdout and stderr.
        return runProgram (VELLOMIRE_RENDER_PATH, arguments, folder);
    }

    pid_t spawn (const std::vector<std::string>& arguments, const juce::File& outFile, const juce::File& errFile) const
    {
        // Starts the renderer without waiting and sends its stdout and stderr into the two given
        // files. The caller owns the pid and must reap it with waitpid.
        return spawnProgram (VELLOMIRE_RENDER_PATH, arguments, folder, outFile, errFile);
    }

    // Hidden files too: that is where unfinished renders would be.
    juce::StringArray folderContents() const
    {
        // Looks at this folder only, not subfolders, and lists files and folders alike.
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        // Sorted, so comparing listings taken before and after a run does not depend on the order
        // the filesystem reports entries.
        names.sort (false);
        return names;
    }
};

// Absolute path as a std::string. It serves both as a program argument and as text to look for in
// messages that quote full paths.
std::string path (const juce::File& f) { return f.getFullPathName().toStdString(); }

// Counts newline characters, so "one line" means exactly one '\n'. Output with no trailing newline
// counts as zero lines.
int lineCount (const std::string& text) { return (int) std::count (text.begin(), text.end(), '\n'); }

TEST_F (RenderTest, SpaceZeroGivesTheInputBackThenSilenceAtTheFilesRateAndWidth)
{
    struct Case
    {
        int channels;
        double rate;
    };
    // Mono and stereo at four rates, so both the channel count and the rate have to be carried
    // through from input to output.
    for (const auto& c : { Case { 1, 44100.0 }, Case { 2, 48000.0 }, Case { 2, 96000.0 }, Case { 1, 22050.0 } })
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string (c.rate));
        const auto input = testSignal (c.channels, 20000, c.channels);
        const auto in = file ("in.wav"), out = file ("out.wav");
        writeAudio (in, input, c.rate, 16);

        // --force is needed because every case writes out.wav again. From the second case on, the
        // file already exists and would otherwise be refused.
        const auto result = run ({ path (in), path (out), "--space", "0", "--tail", "0.5", "--force" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (out);
        ASSERT_EQ (rendered.samples.getNumChannels(), c.channels);
        EXPECT_EQ (rendered.sampleRate, c.rate);
        // The tail length is rounded at the file's own rate. At 44100 Hz, 0.5 s adds 22050 samples
        // for 42050 in all; at 22050 Hz it adds 11025 for 31025.
        ASSERT_EQ (rendered.samples.getNumSamples(), 20000 + (int) std::lround (0.5 * c.rate));
        // With no wet signal the dry path is untouched: dry * 1 + wet * 0, exact in float.
        EXPECT_EQ (maxDifference (rendered.samples, input, 20000), 0.0f);
        // Everything after the input must be exact digital silence, not merely quiet.
        EXPECT_EQ (peakFrom (rendered.samples, 20000), 0.0f);
    }
}

TEST_F (RenderTest, TailIsThePluginsOwnUnlessGiven)
{
    struct Case
    {
        std::vector<std::string> options;
        int tailSamples;
    };
    const double rate = 44100.0;
    // The first case expects the plugin's own tail, rounded to samples at 44100 Hz. The others
    // show 0.25 s becoming 11025 samples, and 1.00001 s (44100.441 samples) rounding down to
    // 44100.
    const Case cases[] {
        { {}, (int) std::lround (pluginTailSeconds() * rate) },
        { { "--tail", "0" }, 0 },
        { { "--tail", "0.25" }, 11025 },
        { { "--tail=1.00001" }, 44100 }, // rounded to the nearest sample
    };
    // One input file serves every case. Only the options differ.
    writeAudio (file ("in.wav"), testSignal (2, 3000), rate, 16);
    for (const auto& c : cases)
    {
        // --force lets each case overwrite the out.wav left by the previous one.
        std::vector<std::string> args { "in.wav", "out.wav", "--force" };
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        EXPECT_EQ (readAudio (file ("out.wav")).samples.getNumSamples(), 3000 + c.tailSamples);
    }
}

TEST_F (RenderTest, InputFormatsAreReadAndOutputFormatsRoundTrip)
{
    struct Case
    {
        const char* input;
        int inputBits;
        const char* output;
        std::vector<std::string> options;
        int outputBits;
        bool outputFloat;
    };
    // With no --format, WAV comes out as 32-bit float and AIFF and FLAC as 24-bit integer. Ogg
    // input written to WAV likewise becomes 32-bit float.
    const Case cases[] {
        { "in.wav", 16, "out.wav", {}, 32, true },
        { "in.wav", 24, "out.wav", { "--format", "f32" }, 32, true },
        { "in.wav", 32, "out.wav", { "--format", "s24" }, 24, false },
        { "in.wav", 16, "out.wav", { "--format", "s16" }, 16, false },
        { "in.aiff", 24, "out.aiff", {}, 24, false },
        { "in.aiff", 16, "out.aiff", { "--format", "s16" }, 16, false },
        { "in.flac", 24, "out.flac", {}, 24, false },
        { "in.flac", 16, "out.flac", { "--format=s16" }, 16, false },
        { "in.ogg", 16, "out.wav", {}, 32, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.input) + " -> " + c.output);
        // For the Ogg case the bit depth is passed but the file is lossy, so the samples read back
        // differ from testSignal. That is why the comparison uses decoded rather than the signal.
        writeAudio (file (c.input), testSignal (2, 12000), 44100.0, c.inputBits);
        // What the renderer should have read: lossy input decodes the same way every time.
        const auto decoded = readAudio (file (c.input));

        // Space 0 and tail 0 make the output sample for sample the decoded input, with the same
        // length, so only the format conversion is under test.
        std::vector<std::string> args { c.input, c.output, "--space", "0", "--tail", "0", "--force" };
        args.insert (args.end(), c.options.begin(), c.options.end());
        const auto result = run (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto rendered = readAudio (file (c.output));
        EXPECT_EQ (rendered.bitsPerSample, c.outputBits);
        EXPECT_EQ (rendered.isFloat, c.outputFloat);
        ASSERT_EQ (rendered.samples.getNumSamples(), decoded.samples.getNumSamples());
        // The test signal sits on the 16-bit grid, so every format carries it exactly; the decoded
        // Ogg is off the grid but goes into 32-bit float.
        EXPECT_EQ (maxDifference (rendered.samples, decoded.samples, decoded.samples.getNumSamples()), 0.0f);
    }
}

// A minimal host, written out independently of the renderer: the render must be exactly what
// this host hears from the processor with the same knobs, tempo, transport and block size.
juce::AudioBuffer<float> renderLikeAHost (const juce::AudioBuffer<float>& input, double rate, int blockSize, int totalLength)
{
    // Reports a fixed 93 BPM, always playing, with a position that follows the samples processed.
    // At 48000 Hz, position 48000 gives 1 s and 1 × 93 / 60 = 1.55 quarter notes.
    struct PlayHead : juce::AudioPlayHead
    {
        double rate;
        juce::int64 position = 0;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (93.0);
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            info.setTimeInSeconds ((double) position / rate);
            info.setPpqPosition ((double) position / rate * 93.0 / 60.0);
            return info;
        }
    } playHead;
    // The struct has no constructor, so the rate is set before the processor first asks for a
    // position.
    playHead.rate = rate;

    VellomireAudioProcessor processor;
    // The same four knob values that the test below passes to the renderer as --space, --shimmer,
    // --grain and --wash.
    const std::pair<const char*, float> knobs[] { { vellomire::idOf (vellomire::Knob::space), 80.0f },
                                                  { vellomire::idOf (vellomire::Knob::shimmer), 70.0f },
                                                  { vellomire::idOf (vellomire::Knob::grain), 60.0f },
                                                  { vellomire::idOf (vellomire::Knob::wash), 90.0f } };
    for (const auto& [id, value] : knobs)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        // setValueNotifyingHost takes a normalized value, so each knob value is mapped through the
        // parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (rate, blockSize);

    // Output starts as the input followed by zeros up to totalLength, and the processor then works
    // on it in place, tail included.
    juce::AudioBuffer<float> output (input.getNumChannels(), totalLength);
    output.clear();
    // Exactly channels 0 and 1 are copied, so the input has to be stereo.
    output.copyFrom (0, 0, input, 0, 0, input.getNumSamples());
    output.copyFrom (1, 0, input, 1, 0, input.getNumSamples());
    juce::MidiBuffer midi;
    for (int start = 0; start < totalLength; start += blockSize)
    {
        // A view into output's memory, starting at start. Each processBlock call writes straight
        // into output. The last view is shorter when totalLength is not a multiple of blockSize;
        // 250 samples in blocks of 100 would give 100, 100 and 50.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, std::min (blockSize, totalLength - start));
        processor.processBlock (block, midi);
        // Advanced after the block, so the next call sees the position of its own first sample.
        playHead.position += block.getNumSamples();
    }
    return output;
}

TEST_F (RenderTest, RendersExactlyWhatAHostHearsWithTheSameSettings)
{
    const double rate = 48000.0;
    const auto input = testSignal (2, 30000);
    writeAudio (file ("in.wav"), input, rate, 16);

    const auto result = run ({ "in.wav", "out.wav", "--space", "80", "--shimmer", "70", "--grain", "60", "--wash", "90",
                               "--tempo", "93", "--playing", "--block", "100", "--tail", "1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto rendered = readAudio (file ("out.wav"));
    // 30000 input samples plus one second of tail at 48000 Hz.
    const int total = 30000 + 48000;
    ASSERT_EQ (rendered.samples.getNumSamples(), total);
    // Exact equality only holds because both sides process in blocks of the same size with the
    // same transport.
    EXPECT_EQ (maxDifference (rendered.samples, renderLikeAHost (input, rate, 100, total), total), 0.0f);
}

// A preset is only a shorthand for its four knobs: the render must be the one with the same
// knobs given by hand, for every preset, and knobs given by hand win over the preset's wherever
// they stand on the command line.
TEST_F (RenderTest, APresetRendersExactlyAsItsKnobsGivenByHand)
{
    // Turns a preset's knob values into flag and value pairs in knob order: --space, --shimmer,
    // --grain, --wash. Each value is printed through juce::String.
    const auto knobArguments = [] (const presets::FactoryPreset& preset) {
        const char* options[] { "--space", "--shimmer", "--grain", "--wash" }; // in the knobs' order
        const auto& values = preset.knobs.values;
        std::vector<std::string> arguments;
        for (size_t i = 0; i < values.size(); ++i)
            arguments.insert (arguments.end(), { options[i], juce::String (values[i]).toStdString() });
        return arguments;
    };
    // Short, so the two renders per preset stay cheap; playing, so the tempo gate counts too.
    writeAudio (file ("in.wav"), testSignal (2, 12000), 48000.0, 16);
    // Appended after whatever each render is given. --force lets the same output names be reused
    // from one preset to the next.
    const std::vector<std::string> common { "--tail", "0.25", "--tempo", "120", "--playing", "--force" };
    const auto render = [&] (const std::string& out, std::vector<std::string> arguments) {
        // Input and output go first, ahead of the preset or knob options.
        arguments.insert (arguments.begin(), { "in.wav", out });
        arguments.insert (arguments.end(), common.begin(), common.end());
        const auto result = run (arguments);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void, and this lambda returns the samples.
        EXPECT_EQ (result.exitCode, 0) << result.err;
        return readAudio (file (out)).samples;
    };
    const auto expectSameRender = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
        // Makes sure two failed reads, both empty, are not counted as equal renders.
        ASSERT_GT (a.getNumSamples(), 0);
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        EXPECT_EQ (maxDifference (a, b, a.getNumSamples()), 0.0f);
    };

    for (const auto& preset : presets::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        expectSameRender (render ("preset.wav", { "--preset", preset.name }), render ("by-hand.wav", knobArguments (preset)));
    }

    const auto& preset = presets::factoryPresets.back();
    auto overridden = knobArguments (preset);
    // The argument list alternates flag and value, so index 1 is the --space value and index 7 the
    // --wash value.
    overridden[1] = "10";
    overridden[7] = "3";
    const auto byHand = render ("by-hand.wav", overridden);
    // The lowercased name checks that --preset matches names regardless of case.
    const auto lowerCase = juce::String (preset.name).toLowerCase().toStdString();
    // Knobs given by hand must win over the preset both after it and before it on the command
    // line, so the two renders below expect the same output.
    expectSameRender (render ("after.wav", { "--preset", preset.name, "--space", "10", "--wash=3" }), byHand);
    expectSameRender (render ("before.wav", { "--space", "10", "--wash=3", "--preset", lowerCase }), byHand);
}

TEST_F (RenderTest, ListPresetsNamesAndDescribesEveryPreset)
{
    const auto result = run ({ "--list-presets" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err, "");
    // Exactly one line per factory preset, and no header or footer lines.
    EXPECT_EQ (lineCount (result.out), (int) presets::factoryPresets.size());
    for (const auto& preset : presets::factoryPresets)
    {
        // The name followed by a space, so a preset name that is only the start of a longer name
        // does not count as a match.
        EXPECT_NE (result.out.find (std::string (preset.name) + " "), std::string::npos) << preset.name;
        EXPECT_NE (result.out.find (preset.description), std::string::npos) << preset.name;
    }
    // Listing presets must not write anything into the working folder.
    EXPECT_TRUE (folderContents().isEmpty());
}

// The user's own presets (saved from the plug-in's window in any format) come after the factory
// ones: listed with their knobs and file, taken by --preset as the knobs by hand would be, and
// files that are not presets named on stderr.
TEST_F (RenderTest, TheUsersPresetsAreListedAndRenderedAfterTheFactoryOnes)
{
    ScopedUserHome home;
    // The preset folder is created first so the two files below can be written into it.
    ASSERT_TRUE (home.presetFolder().createDirectory());
    VellomireAudioProcessor processor;
    // The values go in below as value / 100 for the normalized setting. The listing check further
    // down expects 12.3, 45.6, 78.9 and 100 back.
    const std::pair<const char*, float> knobs[] { { "SPACE", 12.3f },
                                                  { "FILTER", 45.6f },
                                                  { "GRAIN", 78.9f },
                                                  { "WASH", 100.0f } };
    for (const auto& [id, value] : knobs)
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (value / 100.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Wraps the processor's saved state in a preset file named "Night drive".
    const auto preset = presets::makePresetFile ("Night drive", state);
    ASSERT_TRUE (home.presetFolder().getChildFile ("Night drive.vstpreset").replaceWithData (preset.getData(), preset.getSize()));
    // A file that is not a preset. It has to be reported on stderr without stopping the listing or
    // failing the run.
    ASSERT_TRUE (home.presetFolder().getChildFile ("broken.vstpreset").replaceWithText ("not a preset"));

    const auto list = run ({ "--list-presets" });
    ASSERT_EQ (list.exitCode, 0) << list.err;
    // The broken file is not counted: factory presets plus the one user preset.
    EXPECT_EQ (lineCount (list.out), (int) presets::factoryPresets.size() + 1);
    const auto userLine = list.out.find ("Night drive ");
    ASSERT_NE (userLine, std::string::npos) << list.out;
    // The user preset has to appear after the last factory preset in the output.
    EXPECT_GT (userLine, list.out.find (presets::factoryPresets.back().name)) << "after the factory presets";
    // Fields are separated by two spaces, and 100 is printed without decimals.
    EXPECT_NE (list.out.find ("Space 12.3  Shimmer 45.6  Grain 78.9  Wash 100", userLine), std::string::npos) << list.out;
    EXPECT_NE (list.err.find ("broken.vstpreset (not a VST3 preset)"), std::string::npos) << list.err;

    writeAudio (file ("in.wav"), testSignal (2, 12000), 48000.0, 16);
    // The name given in capitals shows that user presets are matched regardless of case too.
    const auto byPreset = run ({ "in.wav", "preset.wav", "--preset", "NIGHT DRIVE", "--tail", "0.25" });
    ASSERT_EQ (byPreset.exitCode, 0) << byPreset.err;
    const auto byHand = run ({ "in.wav", "by-hand.wav", "--space", "12.3", "--shimmer", "45.6", "--grain", "78.9", "--wash",
                               "100", "--tail", "0.25" });
    ASSERT_EQ (byHand.exitCode, 0) << byHand.err;
    const auto a = readAudio (file ("preset.wav")).samples, b = readAudio (file ("by-hand.wav")).samples;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    EXPECT_EQ (maxDifference (a, b, a.getNumSamples()), 0.0f);

    // A near miss of a user preset name is a usage error (exit 2), and the message suggests the
    // closest name.
    const auto unknown = run ({ "in.wav", "out.wav", "--preset", "Night drove" });
    EXPECT_EQ (unknown.exitCode, 2);
    EXPECT_NE (unknown.err.find ("closest: 'Night drive'"), std::string::npos) << unknown.err;
}

TEST_F (RenderTest, DemoNeedsNoInputFileAndDrawsTheSpectrograms)
{
    // --demo takes only the output file. The spectrogram is written beside it.
    const auto result = run ({ "--demo", "demo.wav", "--spectrogram", "demo.png", "--tail", "2" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto demo = readAudio (file ("demo.wav"));
    // The demo has a fixed rate and width, whatever the options.
    EXPECT_EQ (demo.sampleRate, 48000.0);
    EXPECT_EQ (demo.samples.getNumChannels(), 2);
    // A phrase of a few seconds, then the tail asked for.
    EXPECT_GT (demo.samples.getNumSamples(), 2 * 48000 + 2 * 48000);
    EXPECT_LT (demo.samples.getNumSamples(), 10 * 48000 + 2 * 48000);
    // The demo must not be silent.
    EXPECT_GT (demo.samples.getMagnitude (0, demo.samples.getNumSamples()), 0.1f);

    const auto picture = juce::ImageFileFormat::loadFrom (file ("demo.png"));
    ASSERT_TRUE (picture.isValid());
    // The spectrogram picture is landscape: wider than it is tall.
    EXPECT_GT (picture.getWidth(), picture.getHeight());
    // The summary names both written files by their full paths.
    EXPECT_NE (result.out.find (path (file ("demo.wav"))), std::string::npos);
    EXPECT_NE (result.out.find (path (file ("demo.png"))), std::string::npos);
}

TEST_F (RenderTest, OutsideATerminalOnlyTheSummaryIsPrintedAndQuietPrintsNothing)
{
    writeAudio (file ("in.wav"), testSignal (1, 1000), 44100.0, 16);

    const auto normal = run ({ "in.wav", "a.wav", "--tail", "0" });
    ASSERT_EQ (normal.exitCode, 0);
    // When the test captures stderr it is not a terminal, so no progress bar is drawn. The summary
    // line still goes to stdout.
    EXPECT_EQ (normal.err, ""); // no progress bar into a file
    EXPECT_NE (normal.out.find ("real time"), std::string::npos);

    const auto quiet = run ({ "in.wav", "b.wav", "--tail", "0", "--quiet" });
    ASSERT_EQ (quiet.exitCode, 0);
    // --quiet leaves both streams empty on success.
    EXPECT_EQ (quiet.out + quiet.err, "");
}

TEST_F (RenderTest, ForceReplacesAnExistingOutput)
{
    writeAudio (file ("in.wav"), testSignal (1, 1000), 44100.0, 16);
    // The existing file is not even audio. --force must replace it whatever it holds.
    file ("out.wav").replaceWithText ("an older render");

    // -f is the short form of --force.
    const auto result = run ({ "in.wav", "out.wav", "--tail", "0", "-f" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // 1000 samples with tail 0 shows the new render fully replaced the old content.
    EXPECT_EQ (readAudio (file ("out.wav")).samples.getNumSamples(), 1000);
}

// Every refusal: one line naming the problem, the right exit code, and no file touched or left
// behind (the input and an existing output keep their bytes, no temporary file remains).
TEST_F (RenderTest, BadInputIsRefusedWithOneLineAndNothingIsLost)
{
    writeAudio (file ("in.wav"), testSignal (2, 1000), 44100.0, 16);
    // Six channels: a readable file the renderer must still refuse.
    writeAudio (file ("six.wav"), testSignal (6, 1000), 44100.0, 16);
    file ("text.wav").replaceWithText ("not audio at all");
    file ("taken.wav").replaceWithText ("someone's earlier render");
    file ("taken.png").replaceWithText ("someone's earlier picture");
    // The folder serves both as an input that is not a file and as an output that is not a file.
    file ("folder").createDirectory();

    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 1 is for problems with files on disk; exit code 2 is for problems with the command
    // line itself.
    const Case cases[] {
        { { "missing.wav", "out.wav" }, 1, "missing.wav: no such file" },
        { { "folder", "out.wav" }, 1, "is a folder" },
        { { "text.wav", "out.wav" }, 1, "is not a WAV, AIFF, FLAC or Ogg Vorbis file" },
        { { "six.wav", "out.wav" }, 1, "has 6 channels; VELLOMIRE takes mono or stereo" },
        { { "in.wav", "out.mp3" }, 2, "cannot tell the output format" },
        { { "in.wav", "out" }, 2, "cannot tell the output format" },
        { { "in.wav", "out.flac", "--format", "f32" }, 2, "FLAC files cannot hold 32-bit float" },
        { { "in.wav", "out.aiff", "--format", "f32" }, 2, "AIFF files cannot hold 32-bit float" },
        { { "in.wav", "out.wav", "--format", "s32" }, 2, "'s32' is not one of f32, s24, s16" },
        { { "in.wav", "out.wav", "--space", "101" }, 2, "--space: 101 is out of range (0 to 100)" },
        { { "in.wav", "out.wav", "--shimmer", "-0.5" }, 2, "--shimmer: -0.5 is out of range" },
        { { "in.wav", "out.wav", "--grain", "nan" }, 2, "--grain: 'nan' is not a number" },
        { { "in.wav", "out.wav", "--wash", "50%" }, 2, "--wash: '50%' is not a number" },
        { { "in.wav", "out.wav", "--tempo", "0" }, 2, "--tempo: 0 is out of range" },
        { { "in.wav", "out.wav", "--block", "0" }, 2, "--block: 0 is out of range" },
        { { "in.wav", "out.wav", "--block", "64.5" }, 2, "--block: '64.5' is not a whole number" },
        { { "in.wav", "out.wav", "--tail", "-1" }, 2, "--tail: -1 is out of range" },
        { { "in.wav", "out.wav", "--tail" }, 2, "--tail needs a value" },
        { { "in.wav", "out.wav", "--playing=yes" }, 2, "--playing takes no value" },
        { { "in.wav", "out.wav", "--reverb", "5" }, 2, "unknown option '--reverb'" },
        { { "in.wav" }, 2, "expected an input and an output file" },
        { { "in.wav", "a.wav", "b.wav" }, 2, "expected an input and an output file" },
        { { "--demo", "in.wav", "out.wav" }, 2, "--demo takes one file" },
        { { "in.wav", "in.wav" }, 2, "is the input as well" },
        { { "in.wav", "./folder/../in.wav", "--force" }, 2, "is the input as well" },
        { { "in.wav", "out2.wav", "--spectrogram", "out2.jpg" }, 2, "should be a .png file" },
        { { "in.wav", "out2.wav", "--spectrogram", "out2.wav" }, 2, "should be a .png file" },
        { { "in.wav", "taken.wav" }, 1, "taken.wav already exists (use --force to replace it)" },
        { { "in.wav", "folder" }, 1, "folder is a folder" },
        { { "in.wav", "nowhere/out.wav" }, 1, "folder " + path (file ("nowhere")) + " does not exist" },
        { { "in.wav", "out2.wav", "--spectrogram", "taken.png" }, 1, "taken.png already exists" },
        { { "in.wav", "out.wav", "--preset", "Frozen cathedrl" },
          2,
          "unknown preset 'Frozen cathedrl'; closest: 'Frozen cathedral', " },
        { { "in.wav", "out.wav", "--preset", "shimmer" }, 2, "closest: 'Shimmer pad', 'Gated shimmer', " },
        { { "in.wav", "out.wav", "--preset", "" }, 2, "unknown preset ''; closest: " },
        { { "in.wav", "out.wav", "--preset", "Small room", "--preset", "Vocal plate" }, 2, "--preset given twice" },
        { { "in.wav", "out.wav", "--preset" }, 2, "--preset needs a value" },
    };

    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE (joined);

        // Taken before each run, so any file created or removed by a refusal shows up as a
        // difference.
        const auto before = folderContents();
        const auto inputBytes = file ("in.wav").loadFileAsString();
        const auto result = run (c.args);

        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (lineCount (result.err), 1) << result.err;
        // rfind at position 0 succeeds only when stderr starts with the program's name.
        EXPECT_EQ (result.err.rfind ("vellomire-render: ", 0), 0u) << result.err;
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        EXPECT_EQ (result.out, "");
        // Nothing added or removed, temporary files included, since hidden files are listed too.
        EXPECT_EQ (folderContents(), before);
        EXPECT_EQ (file ("in.wav").loadFileAsString(), inputBytes);
        EXPECT_EQ (file ("taken.wav").loadFileAsString(), "someone's earlier render");
        EXPECT_EQ (file ("taken.png").loadFileAsString(), "someone's earlier picture");
    }
}

// Damaged and unusual files through the whole renderer (the input parser's table of them is in
// tests/tools/input): a file whose header claims more renders what it holds with one line of
// warning, one it refuses leaves nothing behind, and a 64-bit float file renders the same bits as
// the 32-bit one it widens.
TEST_F (RenderTest, DamagedAndUnusualInputFilesRenderWhatTheyHoldOrSayWhy)
{
    const auto signal = testSignal (2, 256);
    // Enough bytes for 250 stereo 16-bit frames: 1000 / (2 channels × 2 bytes).
    const auto pcm16 = std::string (1000, '\x11'); // 250 stereo frames of 16 bits
    const auto fmt16 = waveFmt (1, 2, 44100, 16);

    struct Case
    {
        const char* name;
        std::string bytes;
        int exitCode;
        std::string message;        // in the one line on stderr ("" for none)
        juce::int64 framesRendered; // before the tail; 0 when refused
        const char* sameRenderAs;   // a case whose output this one's must equal bit for bit
    };
    // float64.wav must come after float32.wav, because its output is compared with the file that
    // the earlier case rendered.
    const Case cases[] {
        { "float32.wav", riffFile (waveFmt (3, 2, 44100, 32) + riffChunk ("data", floatSamples (signal, 32))), 0, "", 256,
          nullptr },
        { "float64.wav", riffFile (waveFmt (3, 2, 44100, 64) + riffChunk ("data", floatSamples (signal, 64))), 0, "", 256,
          "float32.wav" },
        { "7-bit.wav", riffFile (waveFmt (1, 2, 44100, 7) + riffChunk ("data", pcm16)), 1,
          "7-bit samples: VELLOMIRE reads 8, 16, 24 and 32-bit integer and 32 and 64-bit float", 0, nullptr },
        { "crashed-recorder.wav", riffFile (fmt16 + riffChunk ("data", pcm16, 2000000000u)), 0,
          "the header of " + path (file ("crashed-recorder.wav"))
              + " says 3:08:57, the file holds 0:00.00; rendering what it holds",
          250, nullptr },
        { "empty.wav", "", 1, "is empty", 0, nullptr },
    };

    const double rate = 44100.0;
    // No --tail is passed below, so every accepted file gets the plugin's own tail, rounded at
    // 44100 Hz.
    const auto tailFrames = (juce::int64) std::llround (pluginTailSeconds() * rate);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // replaceWithData removes a file instead of leaving it empty.
        ASSERT_TRUE (c.bytes.empty() ? file (c.name).create().wasOk()
                                     : file (c.name).replaceWithData (c.bytes.data(), c.bytes.size()));
        // Output name from the input's stem, for example "float32.wav" gives "float32.out.wav".
        // The reference name further down is built the same way.
        const juce::String output = juce::String (c.name).upToLastOccurrenceOf (".", false, false) + ".out.wav";
        const auto before = folderContents();

        // --quiet leaves stderr with warnings and errors only, so the line count below means
        // exactly that.
        const auto result = run ({ c.name, output.toStdString(), "--quiet" });

        EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ (lineCount (result.err), c.message.empty() ? 0 : 1) << result.err;
        // When the expected message is empty, find("") always succeeds. Those cases rely on the
        // line count above being 0.
        EXPECT_NE (result.err.find (c.message), std::string::npos) << result.err;
        if (c.exitCode != 0)
        {
            EXPECT_EQ (result.err.rfind ("vellomire-render: ", 0), 0u) << result.err;
            EXPECT_EQ (folderContents(), before); // no partial output
            continue;
        }

        // What it holds plus the tail, never what the header claims.
        const auto rendered = readAudio (file (output));
        ASSERT_EQ (rendered.samples.getNumChannels(), 2);
        // For crashed-recorder.wav this is the 250 frames actually present plus the tail, not the
        // length the header gives.
        EXPECT_EQ (rendered.samples.getNumSamples(), c.framesRendered + tailFrames);
        if (c.sameRenderAs != nullptr)
        {
            const auto reference = juce::String (c.sameRenderAs).upToLastOccurrenceOf (".", false, false) + ".out.wav";
            // Byte-for-byte file equality, so the 64-bit input must produce exactly the same
            // output file as the 32-bit one.
            EXPECT_TRUE (file (output).hasIdenticalContentTo (file (reference)));
        }
    }
}

TEST_F (RenderTest, UnreadableInputIsRefused)
{
    // The test is skipped as root, where removing permissions would not stop the renderer reading
    // the file.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeAudio (file ("locked.wav"), testSignal (1, 100), 44100.0, 16);
    file ("locked.wav").setReadOnly (true);
    ::chmod (path (file ("locked.wav")).c_str(), 0);

    const auto result = run ({ "locked.wav", "out.wav" });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("permission denied"), std::string::npos) << result.err;
    // A refused input must not leave an output file behind.
    EXPECT_FALSE (file ("out.wav").exists());
}

TEST_F (RenderTest, AnInterruptedRenderLeavesNoFileBehind)
{
    writeAudio (file ("in.wav"), testSignal (2, 1000), 44100.0, 16);
    const auto before = folderContents();

    // Ten minutes of tail: far longer than the test waits.
    const auto outFile = file ("run.out"), errFile = file ("run.err");
    // Started without waiting so the test can interrupt it mid-render.
    const pid_t pid = spawn ({ "in.wav", "out.wav", "--tail", "600" }, outFile, errFile);

    // Wait until the render is under way: its temporary file has appeared.
    const auto isRendering = [&] {
        // Matches hidden names that start with ".out.wav." and end in ".part". A nonzero size
        // means samples have started going into the temporary file.
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".out.wav.*.part"))
            if (f.getSize() > 0)
                return true;
        return false;
    };
    bool started = false;
    // 800 checks 25 ms apart gives up to 20 seconds of waiting.
    for (int i = 0; i < 800 && ! started; ++i) // up to 20 s on a busy machine
    {
        juce::Thread::sleep (25);
        started = isRendering();
    }

    ::kill (pid, SIGINT);
    int status = 0;
    ::waitpid (pid, &status, 0);
    EXPECT_TRUE (started);
    // The renderer must end by the signal itself, not by exiting normally after catching it.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT);

    // The captured stdout and stderr files were not there before, so they are removed before
    // comparing the listing.
    outFile.deleteFile();
    errFile.deleteFile();
    // No output and no temporary file may remain after the interrupt.
    EXPECT_EQ (folderContents(), before);
}
} // namespace
