// SPDX-License-Identifier: AGPL-3.0-or-later
// libFuzzer's mutations for the VST3 component states, aware of the wrapper's private data
// trailer: [our state][8 zero bytes][private data][its size, 8 bytes][JUCEPrivateData]. Almost
// any change to the bytes breaks the size field, and the wrapper refuses such a state before it
// reads the private data; so half the time only the private data is mutated and the trailer
// wrapped around it again, which keeps the value-tree reader behind it under fire.

#include <cstdint>
#include <cstring>
#include <random>

extern "C" size_t LLVMFuzzerMutate (uint8_t* data, size_t size, size_t maxSize);

namespace
{
constexpr char magic[] = "JUCEPrivateData";
constexpr size_t magicSize = sizeof (magic) - 1;
constexpr size_t sizeFieldSize = 8;

// Where the private data starts, if the bytes end in a well-formed trailer.
bool findPrivateData (const uint8_t* data, size_t size, size_t& start, size_t& length)
{
    if (size < magicSize + 2 * sizeFieldSize || std::memcmp (data + size - magicSize, magic, magicSize) != 0)
        return false;

    uint64_t field = 0;
    std::memcpy (&field, data + size - magicSize - sizeFieldSize, sizeFieldSize); // little-endian, as written
    if (field > size - magicSize - 2 * sizeFieldSize)
        return false;

    length = (size_t) field;
    start = size - magicSize - sizeFieldSize - length;
    return true;
}
} // namespace

extern "C" size_t LLVMFuzzerCustomMutator (uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::minstd_rand random (seed);
    size_t start = 0, length = 0;
    if (random() % 2 == 0 || ! findPrivateData (data, size, start, length) || start + magicSize + sizeFieldSize > maxSize)
        return LLVMFuzzerMutate (data, size, maxSize);

    // The private data is mutated in place: what follows it is written again afterwards.
    const auto room = maxSize - start - magicSize - sizeFieldSize;
    const auto newLength = LLVMFuzzerMutate (data + start, length, room);
    const auto field = (uint64_t) newLength;
    std::memcpy (data + start + newLength, &field, sizeFieldSize);
    std::memcpy (data + start + newLength + sizeFieldSize, magic, magicSize);
    return start + newLength + sizeFieldSize + magicSize;
}
