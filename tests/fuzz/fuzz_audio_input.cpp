// SPDX-License-Identifier: AGPL-3.0-or-later
// Damaged and hostile audio files through the renderer's input path: format detection, header
// checks, the length check and the first blocks of decoding. A refusal is fine; a crash, a read
// of memory the decoder never wrote, or a length the bytes cannot hold is not.

#include "common/Failure.h"
#include "input/AudioInput.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    try
    {
        auto input = tools::openAudioInput (std::make_unique<juce::MemoryInputStream> (data, size, false), "input");
        auto& reader = *input.reader;

        // No codec we read packs more than 65536 frames into a byte; anything longer came from a
        // header, not from the data.
        if (reader.lengthInSamples <= 0 || reader.lengthInSamples > (juce::int64) (size + 1) * 65536 || reader.numChannels < 1
            || reader.numChannels > 2)
            std::abort();

        constexpr int blockSize = 512;
        juce::AudioBuffer<float> block ((int) reader.numChannels, blockSize);
        for (juce::int64 position = 0; position < std::min<juce::int64> (reader.lengthInSamples, 4 * blockSize);
             position += blockSize)
        {
            const auto numSamples = (int) std::min<juce::int64> (blockSize, reader.lengthInSamples - position);
            block.clear();
            reader.read (&block, 0, numSamples, position, true, true);
            // Every sample is used, as the renderer uses it.
            volatile float sum = 0.0f;
            for (int c = 0; c < block.getNumChannels(); ++c)
                for (int i = 0; i < numSamples; ++i)
                    sum = sum + block.getSample (c, i);
        }
    }
    catch (const tools::Failure&)
    {}
    return 0;
}
