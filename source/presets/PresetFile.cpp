// SPDX-License-Identifier: AGPL-3.0-or-later
#include "PresetFile.h"

#include "PresetMetaInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cctype>
#include <cstring>

namespace presets
{
namespace
{
constexpr int classIdLength = 32;
constexpr size_t headerSize = 4 + 4 + classIdLength + 8;
constexpr size_t listEntrySize = 4 + 8 + 8;
// The VST3 SDK reads no more entries than this.
constexpr juce::int32 mostChunks = 128;
constexpr const char* privateDataMagic = "JUCEPrivateData";

// The audio module's class ID as the VST3 wrapper makes it from the plug-in's codes, written as
// the SDK writes a class ID into a preset: its 16 bytes in order, two upper-case hex digits each.
juce::String audioModuleClassId()
{
    const auto id = juce::VST3ClientExtensions::convertJucePluginId (JucePlugin_ManufacturerCode, JucePlugin_PluginCode,
                                                                     juce::VST3ClientExtensions::InterfaceType::component);
    juce::String text;
    for (const auto byte : id)
        text << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    return text;
}

// What the VST3 wrapper appends to the processor's state: a zero, its private data (the bypass
// of a plug-in without its own bypass parameter), the private data's size and the magic text.
void appendWrapperTrailer (juce::MemoryOutputStream& out)
{
    out.writeInt64 (0);
    const auto privateDataStart = out.getDataSize();
    juce::ValueTree privateData (privateDataMagic);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (out);
    out.writeInt64 ((juce::int64) (out.getDataSize() - privateDataStart));
    out << privateDataMagic;
}

struct Chunk
{
    const char* id;
    juce::int64 offset = 0, size = 0;
};

juce::int64 readInt64 (const juce::MemoryBlock& file, size_t at)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (file.getData()) + at);
}

juce::int32 readInt32 (const juce::MemoryBlock& file, size_t at)
{
    return (juce::int32) juce::ByteOrder::littleEndianInt (static_cast<const char*> (file.getData()) + at);
}

bool hasTextAt (const juce::MemoryBlock& file, size_t at, const char* text)
{
    const auto length = std::strlen (text);
    return at + length <= file.getSize() && std::memcmp (static_cast<const char*> (file.getData()) + at, text, length) == 0;
}

// The 32 hex digits of a class ID, in either case (the SDK reads both).
bool hasClassIdAt (const juce::MemoryBlock& file, size_t at, const juce::String& classId)
{
    const auto* digits = static_cast<const char*> (file.getData()) + at;
    for (int i = 0; i < classIdLength; ++i)
        if (std::toupper ((unsigned char) digits[i]) != (int) classId[i])
            return false;
    return true;
}

// The component state's part that is the processor's own: the wrapper's trailer, when there is
// one, is checked as the wrapper checks it and cut off. Nothing when the trailer is damaged.
std::optional<juce::MemoryBlock> withoutWrapperTrailer (const char* data, size_t size)
{
    const auto magicLength = std::strlen (privateDataMagic);
    if (size < magicLength + sizeof (juce::int64) || std::memcmp (data + size - magicLength, privateDataMagic, magicLength) != 0)
        return juce::MemoryBlock (data, size);

    const auto privateDataSize = juce::ByteOrder::littleEndianInt64 (data + size - magicLength - sizeof (juce::int64));
    if (size < magicLength + 2 * sizeof (juce::int64) || privateDataSize > size - magicLength - 2 * sizeof (juce::int64))
        return std::nullopt;

    const auto privateDataStart = size - magicLength - sizeof (juce::int64) - (size_t) privateDataSize;
    if (privateDataSize > 0)
    {
        juce::MemoryInputStream input (data + privateDataStart, (size_t) privateDataSize, false);
        const auto privateData = juce::ValueTree::readFromStream (input);
        if (! privateData.hasType (privateDataMagic) || ! input.isExhausted())
            return std::nullopt;
    }
    return juce::MemoryBlock (data, privateDataStart - sizeof (juce::int64));
}
} // namespace

juce::MemoryBlock makePresetFile (const juce::String& name, const juce::MemoryBlock& processorState)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out << audioModuleClassId();
    out.writeInt64 (0); // where the chunk list starts, filled in below

    Chunk chunks[] { { "Comp" }, { "Cont" }, { "Info" } };
    chunks[0].offset = (juce::int64) out.getDataSize();
    out << processorState;
    appendWrapperTrailer (out);
    chunks[0].size = (juce::int64) out.getDataSize() - chunks[0].offset;

    chunks[1].offset = (juce::int64) out.getDataSize();

    chunks[2].offset = (juce::int64) out.getDataSize();
    out << presetMetaInfo (JucePlugin_Name, JucePlugin_Vst3Category, name);
    chunks[2].size = (juce::int64) out.getDataSize() - chunks[2].offset;

    const auto listOffset = (juce::int64) out.getDataSize();
    out.write ("List", 4);
    out.writeInt ((int) std::size (chunks));
    for (const auto& chunk : chunks)
    {
        out.write (chunk.id, 4);
        out.writeInt64 (chunk.offset);
        out.writeInt64 (chunk.size);
    }

    juce::MemoryBlock file = out.getMemoryBlock();
    const auto listOffsetLittleEndian = juce::ByteOrder::swapIfBigEndian ((juce::uint64) listOffset);
    file.copyFrom (&listOffsetLittleEndian, (int) headerSize - 8, sizeof (listOffsetLittleEndian));
    return file;
}

std::optional<juce::MemoryBlock> processorStateIn (const juce::MemoryBlock& file, juce::String& problem)
{
    const auto fail = [&problem] (const char* reason) {
        problem = reason;
        return std::nullopt;
    };

    if (file.getSize() < headerSize || ! hasTextAt (file, 0, "VST3"))
        return fail ("not a VST3 preset");
    if (! hasClassIdAt (file, 8, audioModuleClassId()))
        return fail ("a preset of another plug-in");

    const auto listOffset = readInt64 (file, headerSize - 8);
    const auto fileSize = (juce::int64) file.getSize();
    if (listOffset < (juce::int64) headerSize || listOffset > fileSize - 8 || ! hasTextAt (file, (size_t) listOffset, "List"))
        return fail ("damaged (no chunk list)");
    const auto count = readInt32 (file, (size_t) listOffset + 4);
    if (count < 1 || count > mostChunks || (fileSize - listOffset - 8) / (juce::int64) listEntrySize < count)
        return fail ("damaged (chunk list)");

    for (juce::int32 i = 0; i < count; ++i)
    {
        const auto entry = (size_t) listOffset + 8 + (size_t) i * listEntrySize;
        if (! hasTextAt (file, entry, "Comp"))
            continue;
        const auto offset = readInt64 (file, entry + 4);
        const auto size = readInt64 (file, entry + 12);
        if (offset < (juce::int64) headerSize || size < 1 || offset > listOffset || size > listOffset - offset)
            return fail ("damaged (component state outside the file)");

        auto state = withoutWrapperTrailer (static_cast<const char*> (file.getData()) + offset, (size_t) size);
        if (! state.has_value())
            return fail ("damaged (plug-in wrapper data)");
        return state;
    }
    return fail ("holds no plug-in state");
}
} // namespace presets
