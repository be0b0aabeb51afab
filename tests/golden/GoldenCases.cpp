// SPDX-License-Identifier: AGPL-3.0-or-later
#include "GoldenCases.h"

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace golden
{
namespace
{
using vellomire::Knob;

// Percent settings shared by several cases; make copies each array into the case's own knobs.
constexpr float defaults[4] { 65.0f, 35.0f, 25.0f, 55.0f };
constexpr float extreme[4] { 100.0f, 100.0f, 100.0f, 100.0f };
constexpr float zero[4] { 0.0f, 0.0f, 0.0f, 0.0f };

// Cycled by render as a block pattern: one cycle totals 4320 frames and mixes sizes from 1 up to
// 2048, so some blocks are larger than the 512 or 1024 announced to prepareToPlay.
const std::vector<int> oddBlocks { 1, 7, 33, 500, 2048, 64, 3, 511, 129, 1024 };

Case make (std::string name, double rate, int channels, double seconds, const float (&knobs)[4], Transport transport,
           std::vector<int> blocks, int announced)
{
    // Knobs start empty in the braced initialiser because a C array can't be initialised from a
    // reference to another array; inputGain and moves keep their defaults (1 and none).
    Case c { std::move (name), rate, channels, seconds, {}, transport, std::move (blocks), announced };
    std::copy (std::begin (knobs), std::end (knobs), c.knobs);
    return c;
}

std::vector<Case> buildCases()
{
    // A playFromSeconds of -1 never rolls and 0 rolls from the first frame; { false } gives the
    // processor no play head at all.
    const Transport stopped { true, 120.0, -1.0 };
    const Transport playing120 { true, 120.0, 0.0 };
    const Transport noTempo { true, std::nullopt, -1.0 };
    const Transport noPlayHead { false };

    std::vector<Case> cases;
    cases.push_back (make ("default-48k-stereo-stopped", 48000.0, 2, 2.0, defaults, stopped, { 512 }, 512));
    cases.push_back (make ("default-44k-mono-no-tempo", 44100.0, 1, 1.5, defaults, noTempo, { 512 }, 512));
    cases.push_back (make ("default-96k-stereo-playing", 96000.0, 2, 1.0, defaults, playing120, { 512 }, 512));
    cases.push_back (make ("default-44k-stereo-no-play-head", 44100.0, 2, 0.75, defaults, noPlayHead, { 256 }, 256));
    cases.push_back (make ("extreme-48k-stereo-playing-loud", 48000.0, 2, 1.5, extreme, playing120, { 512 }, 512));
    // Applies to the case just pushed, tripling the input level before it reaches the processor.
    cases.back().inputGain = 3.0f;
    // Rolls from frame 0 at 87 bpm with ppq starting at 3.25, through the cycling odd block sizes.
    cases.push_back (
        make ("extreme-96k-mono-playing-87bpm-odd-blocks", 96000.0, 1, 1.0, extreme, { true, 87.0, 0.0, 3.25 }, oddBlocks, 512));
    cases.push_back (make ("zero-44k-stereo-stopped", 44100.0, 2, 1.0, zero, stopped, { 512 }, 512));
    cases.push_back (make ("zero-48k-mono-playing-odd-blocks", 48000.0, 1, 0.75, zero, playing120, oddBlocks, 1024));
    cases.push_back (make ("bloom-48k-stereo-playing-100bpm", 48000.0, 2, 3.0, { 90.0f, 80.0f, 60.0f, 30.0f },
                           { true, 100.0, 0.0 }, { 480 }, 480));
    cases.push_back (make ("wash-96k-stereo-stopped-big-blocks", 96000.0, 2, 0.75, { 50.0f, 20.0f, 80.0f, 100.0f }, stopped,
                           { 4096, 4000 }, 4096));
    // Rolls only from 0.6 s (28800 frames at 48 kHz); with 333-frame blocks the first rolling
    // block starts at frame 28971, the first boundary past 28800, and reports ppq 7.5 there.
    cases.push_back (make ("transport-starts-48k-stereo-140bpm", 48000.0, 2, 1.5, { 70.0f, 60.0f, 75.0f, 40.0f },
                           { true, 140.0, 0.6, 7.5 }, { 333 }, 512));

    auto automated = make ("automation-48k-stereo-playing-odd-blocks", 48000.0, 2, 2.0, defaults, playing120, oddBlocks, 512);
    // Moves land on block boundaries: the space move at 0.2 s is frame 9600, but oddBlocks
    // boundaries near it are 9181 and 11229, so it takes effect from frame 11229.
    automated.moves = { { 0.2, Knob::space, 100.0f }, { 0.35, Knob::shimmer, 90.0f }, { 0.5, Knob::grain, 100.0f },
                        { 0.6, Knob::wash, 0.0f },    { 0.8, Knob::space, 0.0f },     { 0.81, Knob::space, 40.0f },
                        { 1.0, Knob::shimmer, 0.0f }, { 1.1, Knob::grain, 0.0f },     { 1.3, Knob::wash, 100.0f },
                        { 1.5, Knob::space, 100.0f }, { 1.5, Knob::shimmer, 100.0f }, { 1.5, Knob::grain, 50.0f } };
    cases.push_back (automated);

    auto sweptMono = make ("automation-44k-mono-sweeps", 44100.0, 1, 1.5, zero, noTempo, { 128 }, 128);
    // Moves every 0.03 s up to 1.2 s, values 2.5 to 100, knob index k % 4 cycling 1, 2, 3, 0; for
    // k = 4 the move at 0.12 s (5292 frames) sets knobs[0] to 10 from frame 5376, the first
    // 128-frame boundary at or past it.
    for (int k = 1; k <= 40; ++k)
    {
        const auto t = 0.03 * k;
        const auto v = (float) (2.5 * k);
        sweptMono.moves.push_back ({ t, vellomire::knobs[(size_t) k % 4].knob, v });
    }
    cases.push_back (sweptMono);
    return cases;
}

// A deterministic test signal: pitched plucks with a noise attack every 0.3 s, a slow sweep
// underneath, different on the two sides, then silence for the last third (the tail).
std::vector<std::vector<float>> inputSignal (const Case& c, int frames)
{
    std::vector<std::vector<float>> x ((size_t) c.channels, std::vector<float> ((size_t) frames, 0.0f));
    // Fixed seed so every render of a case gets the same noise; it advances once per channel per
    // frame, so mono and stereo cases draw different values.
    std::uint32_t noise = 0x2545f491u;
    // Only the first two thirds carry signal; the rest keeps the zeros the vectors start with.
    const int soundFrames = frames * 2 / 3;
    // Frames between pluck onsets, 14400 at 48 kHz.
    const auto pluckPeriod = (int) (0.3 * c.sampleRate);
    for (int i = 0; i < soundFrames; ++i)
    {
        const double t = i / c.sampleRate;
        const int sinceOnset = i % pluckPeriod;
        const double pluckT = sinceOnset / c.sampleRate;
        // Seven plucks a quarter octave apart, then repeating: pluck 4 plays 220 Hz and pluck 7
        // returns to 110 Hz.
        const double pitch = 110.0 * std::pow (2.0, (double) ((i / pluckPeriod) % 7) / 4.0);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Linear congruential step; unsigned arithmetic wraps modulo 2^32.
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits over 2^23 give [0, 2), shifted to [-1, 1).
            const double white = ((double) (noise >> 8) / 8388608.0) - 1.0;
            // Noise only during the first 4 ms of each pluck, 192 frames at 48 kHz.
            const double attack = sinceOnset < (int) (0.004 * c.sampleRate) ? white * 0.6 : 0.0;
            // Channel 1 is detuned by 0.3 % and its sweep shifted by one radian, so the two sides
            // differ.
            const double tone = std::sin (2.0 * M_PI * pitch * (1.0 + 0.003 * ch) * pluckT) * std::exp (-6.0 * pluckT);
            const double sweep = 0.05 * std::sin (2.0 * M_PI * (200.0 + 900.0 * t) * t + ch);
            x[(size_t) ch][(size_t) i] = (float) ((0.5 * tone + attack + sweep) * c.inputGain);
        }
    }
    return x;
}

// Reports the first frame of the block being processed, because render calls advance only after
// processBlock returns.
class GoldenPlayHead final : public juce::AudioPlayHead
{
public:
    GoldenPlayHead (const Transport& t, double rate) : transport (t), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // Rolling once position reaches playFromSeconds in frames; a negative start never rolls.
        const bool rolling = transport.playFromSeconds >= 0.0
                             && position >= (juce::int64) (transport.playFromSeconds * sampleRate);
        info.setIsPlaying (rolling);
        if (transport.bpm)
            info.setBpm (*transport.bpm);
        // Ppq advances at 120 bpm even when no tempo is reported.
        const double bpm = transport.bpm.value_or (120.0);
        info.setTimeInSamples (position);
        // Only rolling frames move ppq: 48000 played frames at 120 bpm and 48 kHz add 2 quarter
        // notes to startPpq.
        info.setPpqPosition (transport.startPpq + (double) playedFrames / sampleRate * bpm / 60.0);
        return info;
    }

    void advance (int frames)
    {
        // Judged before position moves, the same test getPosition made for this block, so a block
        // counts as played wholly or not at all.
        const bool rolling = transport.playFromSeconds >= 0.0
                             && position >= (juce::int64) (transport.playFromSeconds * sampleRate);
        position += frames;
        if (rolling)
            playedFrames += frames;
    }

private:
    Transport transport;
    double sampleRate;
    juce::int64 position = 0;
    juce::int64 playedFrames = 0;
};

// Converts percent to the parameter's normalised 0..1 range and sets it through the notifying
// call, as a host does.
void setKnob (VellomireAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

const std::vector<Case>& allCases()
{
    // Built once on first call; the reference stays valid for the whole run, so test instantiation
    // can hold it.
    static const auto cases = buildCases();
    return cases;
}

std::vector<float> render (const Case& c)
{
    // 0.75 s at 44.1 kHz gives 33075 frames.
    const auto frames = (int) std::lround (c.seconds * c.sampleRate);
    const auto input = inputSignal (c, frames);

    VellomireAudioProcessor processor;
    const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout is set before prepareToPlay so the processor prepares for the case's channel
    // count.
    processor.setBusesLayout (layout);
    for (int k = 0; k < 4; ++k)
        setKnob (processor, vellomire::knobIds[(size_t) k], c.knobs[k]);

    GoldenPlayHead playHead (c.transport, c.sampleRate);
    // Without a play head the processor gets none, while playHead still advances unused.
    if (c.transport.hasPlayHead)
        processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (c.sampleRate, c.announcedBlockSize);
    processor.prepareToPlay (c.sampleRate, c.announcedBlockSize);

    std::vector<float> output ((size_t) frames * (size_t) c.channels);
    // One buffer reused for every block; setSize with avoidReallocating keeps its storage as sizes
    // change, and old content is dropped because each block is copied in fresh.
    juce::AudioBuffer<float> block (c.channels, 1);
    juce::MidiBuffer midi;
    size_t nextMove = 0;
    for (int start = 0, blockIndex = 0; start < frames; ++blockIndex)
    {
        // Applies every move due by this block's first frame in list order, so moves sharing a
        // boundary all land and the later one for a knob wins.
        while (nextMove < c.moves.size() && c.moves[nextMove].atSeconds * c.sampleRate <= start)
        {
            setKnob (processor, vellomire::idOf (c.moves[nextMove].knob), c.moves[nextMove].value);
            ++nextMove;
        }

        // The pattern repeats by block index; the last block is cut to the frames left.
        const int n = std::min (c.blockPattern[(size_t) blockIndex % c.blockPattern.size()], frames - start);
        block.setSize (c.channels, n, false, false, true);
        for (int ch = 0; ch < c.channels; ++ch)
            block.copyFrom (ch, 0, input[(size_t) ch].data() + start, n);
        processor.processBlock (block, midi);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                output[(size_t) (start + i) * (size_t) c.channels + (size_t) ch] = block.getSample (ch, i);
        playHead.advance (n);
        start += n;
    }
    // playHead is destroyed before processor (reverse declaration order), so the processor's
    // pointer to it is cleared first.
    processor.setPlayHead (nullptr);
    return output;
}

unsigned long long hashOf (const std::vector<float>& samples)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (float sample : samples)
    {
        std::uint32_t bits;
        // memcpy reads the bit pattern, so +0 and -0, or NaNs with different payloads, hash
        // differently.
        std::memcpy (&bits, &sample, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
        {
            // Each sample's bytes go in lowest first.
            hash ^= (bits >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}
} // namespace golden
