// SPDX-License-Identifier: AGPL-3.0-or-later
// vellomire-preset-docs: the demo phrase through every factory preset, rendered as a host bounces
// it, measured, and drawn as a small before-and-after spectrogram per preset (transport running
// at 120 BPM, so the tempo gate shows).
//
//     vellomire-preset-docs FOLDER     writes FOLDER/<preset>.png, prints the README's preset table
//
// What it measures, on the output after the phrase has stopped (the reverb on its own):
//   tail        seconds until the output stays 60 dB below its loudest moment
//   brightness  spectral centroid, in Hz
//   width       side-to-mid energy in dB: 0 dB is as much side as centre, lower is narrower
//   gate        at 120 BPM with the transport running, how far the level swings against the same
//               render with the transport stopped: 10th to 90th percentile of the difference, dB

#include "common/Failure.h"
#include "presets/FactoryPresets.h"
#include "render/DemoPhrase.h"
#include "render/OfflineHost.h"
#include "render/OutputFiles.h"
#include "render/Spectrogram.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <optional>

using namespace tools;

namespace
{
constexpr int blockSize = 512;
constexpr double envelopeFrameSeconds = 0.01;
constexpr double gateTempo = 120.0;
constexpr int pictureColumns = 560;
constexpr int pictureRows = 96;

juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& dry, int totalSamples, const KnobSettings& knobs,
                                 const TransportSettings& transport)
{
    OfflineHost host (dry.getNumChannels(), demoSampleRate, blockSize, knobs, transport);
    juce::AudioBuffer<float> wet (dry.getNumChannels(), totalSamples);
    wet.clear();
    for (int c = 0; c < dry.getNumChannels(); ++c)
        wet.copyFrom (c, 0, dry, c, 0, dry.getNumSamples());

    for (int position = 0; position < totalSamples; position += blockSize)
    {
        juce::AudioBuffer<float> block (wet.getArrayOfWritePointers(), wet.getNumChannels(), position,
                                        std::min (blockSize, totalSamples - position));
        host.process (block);
    }
    return wet;
}

// One past the last sample that is not silent.
int endOfSound (const juce::AudioBuffer<float>& buffer)
{
    for (int i = buffer.getNumSamples(); i > 0; --i)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (buffer.getSample (c, i - 1) != 0.0f)
                return i;
    return 0;
}

// Level of both channels together in short frames, in dB (-200 for digital silence).
std::vector<double> envelopeDb (const juce::AudioBuffer<float>& buffer)
{
    const int frame = (int) std::lround (envelopeFrameSeconds * demoSampleRate);
    std::vector<double> levels;
    for (int start = 0; start + frame <= buffer.getNumSamples(); start += frame)
    {
        double energy = 0.0;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = start; i < start + frame; ++i)
                energy += (double) buffer.getSample (c, i) * buffer.getSample (c, i);
        levels.push_back (energy > 0.0 ? 10.0 * std::log10 (energy / frame) : -200.0);
    }
    return levels;
}

// Unset when the output is still above the threshold at the end of the render.
std::optional<double> tailSeconds (const std::vector<double>& envelope, int phraseEnd)
{
    const double threshold = *std::max_element (envelope.begin(), envelope.end()) - 60.0;
    size_t lastAbove = 0;
    for (size_t i = 0; i < envelope.size(); ++i)
        if (envelope[i] > threshold)
            lastAbove = i;
    if (lastAbove + 1 == envelope.size())
        return std::nullopt;
    return std::max (0.0, (double) (lastAbove + 1) * envelopeFrameSeconds - phraseEnd / demoSampleRate);
}

// Power-weighted mean frequency of the mid signal from `from` on, over Hann-windowed frames.
double spectralCentroid (const juce::AudioBuffer<float>& buffer, int from)
{
    constexpr int size = 4096;
    std::vector<double> power (size / 2 + 1, 0.0);
    std::vector<std::complex<float>> frame (size);
    for (int start = from; start + size <= buffer.getNumSamples(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const float window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);
            const float mid = 0.5f
                              * (buffer.getSample (0, start + i) + buffer.getSample (buffer.getNumChannels() - 1, start + i));
            frame[(size_t) i] = { mid * window, 0.0f };
        }
        fft (frame);
        for (size_t bin = 1; bin < power.size(); ++bin)
            power[bin] += std::norm (frame[bin]);
    }
    double weighted = 0.0, total = 0.0;
    for (size_t bin = 1; bin < power.size(); ++bin)
    {
        weighted += power[bin] * (double) bin * demoSampleRate / size;
        total += power[bin];
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double sideToMidDb (const juce::AudioBuffer<float>& buffer, int from)
{
    double side = 0.0, mid = 0.0;
    for (int i = from; i < buffer.getNumSamples(); ++i)
    {
        const double left = buffer.getSample (0, i), right = buffer.getSample (1, i);
        side += 0.25 * (left - right) * (left - right);
        mid += 0.25 * (left + right) * (left + right);
    }
    return mid > 0.0 && side > 0.0 ? 10.0 * std::log10 (side / mid) : -200.0;
}

double percentile (std::vector<double> values, double fraction)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[(size_t) std::lround (fraction * (double) (values.size() - 1))];
}

// Frames within 50 dB of the loudest, where the gate's swing is heard rather than the noise floor.
double gateSwingDb (const std::vector<double>& stopped, const std::vector<double>& playing)
{
    const double floor = *std::max_element (stopped.begin(), stopped.end()) - 50.0;
    std::vector<double> differences;
    for (size_t i = 0; i < std::min (stopped.size(), playing.size()); ++i)
        if (stopped[i] > floor)
            differences.push_back (playing[i] - stopped[i]);
    return percentile (differences, 0.9) - percentile (differences, 0.1);
}

juce::String knobText (const presets::FactoryPreset& preset)
{
    const auto& k = preset.knobs;
    return juce::String::formatted ("Space %g, Shimmer %g, Grain %g, Wash %g", (double) k[vellomire::Knob::space],
                                    (double) k[vellomire::Knob::shimmer], (double) k[vellomire::Knob::grain],
                                    (double) k[vellomire::Knob::wash]);
}

void drawPicture (const presets::FactoryPreset& preset, const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& wet,
                  const juce::File& file)
{
    const auto total = (juce::int64) wet.getNumSamples();
    SpectrogramAnalyser before (demoSampleRate, total, pictureColumns, pictureRows);
    SpectrogramAnalyser after (demoSampleRate, total, pictureColumns, pictureRows);
    juce::AudioBuffer<float> padded (dry.getNumChannels(), wet.getNumSamples());
    padded.clear();
    for (int c = 0; c < dry.getNumChannels(); ++c)
        padded.copyFrom (c, 0, dry, c, 0, dry.getNumSamples());
    before.push (padded, padded.getNumSamples());
    after.push (wet, wet.getNumSamples());
    before.finish();
    after.finish();

    const auto picture = drawSpectrograms (juce::String::fromUTF8 (preset.name), { &before, "Dry: demo phrase" },
                                           { &after, "120 BPM, playing: " + knobText (preset) }, (double) total / demoSampleRate);
    PendingFile pending (file, true);
    writePng (picture, pending);
    pending.commit();
}

juce::String pictureName (const presets::FactoryPreset& preset)
{
    return juce::String::fromUTF8 (preset.name).toLowerCase().replaceCharacter (' ', '-') + ".png";
}

void documentPreset (const presets::FactoryPreset& preset, const juce::AudioBuffer<float>& dry, int totalSamples,
                     const juce::File& folder)
{
    const int phraseEnd = endOfSound (dry);
    const auto stopped = render (dry, totalSamples, preset.knobs, { gateTempo, false });
    const auto playing = render (dry, totalSamples, preset.knobs, { gateTempo, true });

    const auto envelope = envelopeDb (stopped);
    const auto tail = tailSeconds (envelope, phraseEnd);
    const auto tailText = tail ? juce::String (*tail, 1) + " s"
                               : "> " + juce::String ((totalSamples - phraseEnd) / demoSampleRate, 0) + " s";
    drawPicture (preset, dry, playing, folder.getChildFile (pictureName (preset)));

    const auto picturePath =
        folder.getChildFile (pictureName (preset)).getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
    std::printf (
        "| %s | %s | %g | %g | %g | %g | %s | %.0f Hz | %.1f dB | %.1f dB | <img src=\"%s\" width=\"360\" alt=\"%s\"> |\n",
        preset.name, preset.description, (double) preset.knobs[vellomire::Knob::space],
        (double) preset.knobs[vellomire::Knob::shimmer], (double) preset.knobs[vellomire::Knob::grain],
        (double) preset.knobs[vellomire::Knob::wash], tailText.toRawUTF8(), spectralCentroid (stopped, phraseEnd),
        sideToMidDb (stopped, phraseEnd), gateSwingDb (envelope, envelopeDb (playing)), picturePath.toRawUTF8(), preset.name);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        if (argc != 2)
            throw usageFailure ("usage: vellomire-preset-docs FOLDER");
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        if (! folder.createDirectory())
            throw Failure ("cannot create " + folder.getFullPathName().toStdString());

        const juce::ScopedJuceInitialiser_GUI graphics; // fonts for the pictures' labels
        const auto dry = makeDemoPhrase (demoSampleRate);
        const int totalSamples = dry.getNumSamples()
                                 + (int) std::lround (VellomireAudioProcessor().getTailLengthSeconds() * demoSampleRate);

        std::printf (
            "| preset | what it is for | Space | Shimmer | Grain | Wash | tail (-60 dB) | brightness | width | gate swing | the demo through it |\n");
        std::printf ("|---|---|---|---|---|---|---|---|---|---|---|\n");
        for (const auto& preset : presets::factoryPresets)
            documentPreset (preset, dry, totalSamples, folder);
        return 0;
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "vellomire-preset-docs: %s\n", failure.what());
        return failure.exitCode;
    }
}
