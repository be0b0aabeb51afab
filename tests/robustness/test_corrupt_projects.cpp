// SPDX-License-Identifier: AGPL-3.0-or-later
// Projects through the VST3 wrapper. After our state the wrapper appends its own private data (a
// value tree holding the bypass) and reads it back from whatever a host hands over. A corrupt
// trailer is refused whole: the bypass and every parameter stay as they were, nothing is read
// outside the data (the sanitizer build runs these too) and nothing hangs. A sound state comes
// back whole however the host's stream hands it out.

#include <gtest/gtest.h>

#include "../fuzz/Vst3Component.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
const char* const trailerMagic = "JUCEPrivateData";

Steinberg::Vst::IComponent& component()
{
    // Made once: making one starts JUCE's message thread.
    static auto* shared = vst3_component::make();
    return *shared;
}

juce::MemoryBlock restore (const juce::MemoryBlock& state)
{
    vst3_component::setState (component(), state.getData(), state.getSize());
    return vst3_component::getState (component());
}

// A component state as the wrapper writes it: our state, a zero, the private data, its size and
// the magic text.
juce::MemoryBlock withTrailer (const juce::MemoryBlock& ours, const juce::MemoryBlock& privateData)
{
    juce::MemoryOutputStream out;
    out << ours;
    out.writeInt64 (0);
    out << privateData;
    out.writeInt64 ((juce::int64) privateData.getSize());
    out << trailerMagic;
    return out.getMemoryBlock();
}

// Our part of a component state the wrapper wrote.
juce::MemoryBlock ourPart (const juce::MemoryBlock& state)
{
    const auto magicSize = std::strlen (trailerMagic);
    juce::MemoryInputStream in (state, false);
    in.setPosition ((juce::int64) (state.getSize() - magicSize - sizeof (juce::int64)));
    const auto privateDataSize = (size_t) in.readInt64();
    return { state.getData(), state.getSize() - magicSize - privateDataSize - 2 * sizeof (juce::int64) };
}

using Writer = std::function<void (juce::MemoryOutputStream&)>;

juce::MemoryBlock written (const Writer& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// The private data tree with the given bytes as the value of "Bypass".
juce::MemoryBlock bypassTree (const Writer& writeValue)
{
    return written ([&] (auto& out) {
        out.writeString (trailerMagic);
        out.writeCompressedInt (1);
        out.writeString ("Bypass");
        writeValue (out);
        out.writeCompressedInt (0); // no children
    });
}

void writeBytes (juce::MemoryOutputStream& out, const std::vector<int>& bytes)
{
    for (auto byte : bytes)
        out.writeByte ((char) byte);
}

// Value markers of JUCE's var streams.
enum Marker
{
    intMarker = 1,
    trueMarker = 2,
    textMarker = 5,
    arrayMarker = 7,
    binaryMarker = 8
};

Writer value (int size, std::vector<int> bytes)
{
    return [=] (auto& out) {
        out.writeCompressedInt (size);
        writeBytes (out, bytes);
    };
}

const Writer bypassOn = value (1, { trueMarker });

// A start away from the defaults: parameters moved, bypass off.
juce::MemoryBlock movedState() { return restore (vst3_component::movedProcessorState()); }

struct CorruptTrailer
{
    const char* what;
    juce::MemoryBlock privateData;
};

std::vector<CorruptTrailer> corruptTrailers()
{
    return {
        // Text whose lead byte announces bytes that are not there: String's iterators stepped
        // over the terminating zero and read past its block.
        { "text ending in a lead byte", bypassTree (value (2, { textMarker, 0xf9 })) },
        { "text with a lead byte before its zero", bypassTree (value (3, { textMarker, 0xc3, 0 })) },
        // Sizes and counts from the data taken unchecked: gigabytes allocated, billions of reads.
        { "binary block beyond the data", bypassTree (value (0x7fffffff, { binaryMarker })) },
        { "array count beyond the data", bypassTree ([] (auto& out) {
              writeBytes (out, { 1, 6, arrayMarker });
              out.writeCompressedInt (0x7fffffff);
          }) },
        { "size is the lowest int", bypassTree ([] (auto& out) {
              writeBytes (out, { 0x84, 0, 0, 0, 0x80, trueMarker });
          }) },
        // Nesting that recursed until the stack ran out.
        { "arrays nested 100000 deep", bypassTree ([] (auto& out) {
              for (int level = 0; level < 100000; ++level)
                  writeBytes (out, { 1, 5, arrayMarker, 1, 1 }); // five bytes, one element
              bypassOn (out);
          }) },
        { "trees nested 200000 deep", written ([] (auto& out) {
              out.writeString (trailerMagic);
              out.writeCompressedInt (1);
              out.writeString ("Bypass");
              bypassOn (out);
              for (int level = 0; level < 200000; ++level)
              {
                  out.writeCompressedInt (1); // one child
                  out.writeString ("c");
                  out.writeCompressedInt (0); // no properties
              }
              out.writeCompressedInt (0);
          }) },
        // Well-formed values, but not what the wrapper writes.
        { "bypass that is not a bool", bypassTree ([] (auto& out) {
              out.writeCompressedInt (5);
              out.writeByte (intMarker);
              out.writeInt (1);
          }) },
        { "tree cut off after the name", written ([] (auto& out) {
              out.writeString (trailerMagic);
              out.writeCompressedInt (1);
              out.writeString ("Bypass");
          }) },
        { "bytes after the tree", written ([] (auto& out) {
              out << bypassTree (bypassOn);
              out.writeByte (0);
          }) },
        { "tree of another type", written ([] (auto& out) {
              out.writeString ("Other");
              out.writeCompressedInt (1);
              out.writeString ("Bypass");
              bypassOn (out);
              out.writeCompressedInt (0);
          }) },
    };
}
} // namespace

// The fixtures are built the way the wrapper writes: with a sound bypass value the same trailer
// is taken, so the refusals below are the corruption's doing.
TEST (CorruptProject, ASoundTrailerIsTaken)
{
    const auto moved = movedState();
    const auto bypassed = withTrailer (ourPart (moved), bypassTree (bypassOn));
    EXPECT_NE (bypassed, moved);
    EXPECT_EQ (restore (bypassed), bypassed);
}

TEST (CorruptProject, ACorruptTrailerChangesNothing)
{
    const auto moved = movedState();
    for (const auto& trailer : corruptTrailers())
    {
        restore (moved);
        EXPECT_EQ (restore (withTrailer (ourPart (moved), trailer.privateData)), moved) << trailer.what;
    }
}

// The input of the first finding, as the fuzzer found it: bytes before a text value that runs
// beyond the data.
TEST (CorruptProject, TheFirstFindingChangesNothing)
{
    juce::MemoryOutputStream found;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (found, "//////////////////////////////////////////////////////////////88IVtD"
                                                         "REFUQVsAAAAASlVDRVByaXZhdGVEYXRhAAEBQnlwYXNzAAEjBfkdAAAAAAAAAEpV"
                                                         "Q0VQcml2YXRlRGF0YQ=="));
    const auto moved = movedState();
    EXPECT_EQ (restore (found.getMemoryBlock()), moved);
}

// Some hosts' streams give a state out in pieces. The wrapper put every piece at the start of its
// buffer, so the plug-in got the last piece followed by uninitialised bytes, and refused them.
TEST (ProjectStream, AStateReadInPiecesComesBackWhole)
{
    const auto moved = movedState();
    const auto bypassed = withTrailer (ourPart (moved), bypassTree (bypassOn));
    for (const int bytesPerRead : { 1, 7, 64, 4096 })
    {
        restore (bypassed);
        vst3_component::setState (component(), moved.getData(), moved.getSize(), bytesPerRead);
        EXPECT_EQ (vst3_component::getState (component()), moved) << bytesPerRead << " bytes a read";
    }
}
