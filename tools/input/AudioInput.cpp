// SPDX-License-Identifier: AGPL-3.0-or-later
#include "AudioInput.h"

#include "PcmReader.h"
#include "common/Failure.h"

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace tools
{
namespace
{
// Both bounds are inclusive. checkRate prints them as whole numbers in its message.
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 384000.0;
constexpr auto bitDepthsRead = "VELLOMIRE reads 8, 16, 24 and 32-bit integer and 32 and 64-bit float";

// Gives a WAV format tag as four hex digits, for example 85 gives "0x0055". The eight-byte buffer
// holds "0x", four digits and the terminator.
std::string hex4 (unsigned value)
{
    char text[8];
    std::snprintf (text, sizeof (text), "0x%04X", value);
    return text;
}

// Bytes outside printable ASCII become '?', so a damaged chunk ID still compares and prints as
// exactly four characters.
std::string fourCharacters (const std::uint8_t* code)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += (code[i] >= 0x20 && code[i] < 0x7f) ? (char) code[i] : '?';
    return text;
}

// The top byte is cast before its 24-bit shift because, as a promoted int, a byte of 0x80 or more
// would shift into the sign bit.
std::uint32_t littleEndian32 (const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint16_t littleEndian16 (const std::uint8_t* p) { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint64_t littleEndian64 (const std::uint8_t* p)
{
    // The low word comes first in the file: bytes 01 00 00 00 02 00 00 00 give 0x200000001.
    return littleEndian32 (p) | ((std::uint64_t) littleEndian32 (p + 4) << 32);
}
// The first byte is cast before the shift for the same sign-bit reason as littleEndian32.
std::uint32_t bigEndian32 (const std::uint8_t* p) { return ((std::uint32_t) p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
std::uint16_t bigEndian16 (const std::uint8_t* p) { return (std::uint16_t) ((p[0] << 8) | p[1]); }

// The header as the file gives it, before anything is decoded.
class HeaderReader
{
public:
    // Holds the stream by reference, so the caller keeps it alive while the header is read. The
    // name is used only in messages.
    HeaderReader (juce::InputStream& s, const std::string& fileName) : stream (s), name (fileName) {}

    // Fills bytes, or says the header is cut short.
    void read (std::uint8_t* bytes, int count)
    {
        // Any short read, even of one byte, is reported as a header cut off by the end of the
        // file.
        if (stream.read (bytes, count) != count)
            throw Failure (name + " ends inside its header (truncated?)");
    }

    // False at the end of the file, where the chunk list ends too.
    bool readChunkHeader (std::array<std::uint8_t, 8>& header) { return stream.read (header.data(), 8) == 8; }

    // Chunk bodies are measured from here, just after their 8-byte header.
    juce::int64 position() const { return stream.getPosition(); }
    juce::int64 fileSize() const { return stream.getTotalLength(); }
    // Past the end of the file the chunk list is over.
    bool skipTo (juce::int64 position) { return position <= fileSize() && stream.setPosition (position); }

    const std::string& fileName() const { return name; }

private:
    juce::InputStream& stream;
    std::string name;
};

void checkChannels (const std::string& name, unsigned channels)
{
    // A zeroed or missing channel count reads as 0 and is refused here along with counts of three
    // or more.
    if (channels < 1 || channels > 2)
        throw Failure (name + " has " + std::to_string (channels) + " channels; VELLOMIRE takes mono or stereo");
}

// As the header gives it: a whole number of hertz (WAV's is one), else the value.
std::string describeRate (double rate)
{
    // Whole values below 1e15 print exactly, so 44100.0 gives "44100". Fractional, negative, NaN
    // or huge AIFF rates go through %g instead, so 44100.5 gives "44100.5". The bound keeps the
    // cast within range.
    if (rate >= 0.0 && rate < 1.0e15 && rate == std::floor (rate))
        return std::to_string ((unsigned long long) rate);
    char text[32];
    std::snprintf (text, sizeof (text), "%g", rate);
    return text;
}

void checkRate (const std::string& name, double rate)
{
    // The test is written negated so that a NaN rate, which extendedToDouble returns for an
    // infinite or NaN exponent, fails both comparisons and is refused.
    if (! (rate >= lowestRate && rate <= highestRate))
        throw Failure (name + " is at " + describeRate (rate) + " Hz; VELLOMIRE renders at " + std::to_string ((int) lowestRate)
                       + " to " + std::to_string ((int) highestRate) + " Hz");
}

void checkBits (const std::string& name, unsigned bits, bool isFloat)
{
    // 32 bits are valid for both kinds. 16-bit float and 12-bit integer data are both refused.
    const bool decodable = isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (! decodable)
        throw Failure (name + ": " + std::to_string (bits) + "-bit " + (isFloat ? "float " : "") + "samples: " + bitDepthsRead);
}

// The frames the audio data can hold, given where it starts and how long its header says it is.
juce::int64 framesHeld (const HeaderReader& header, juce::int64 dataStart, std::uint64_t declaredBytes, int frameBytes)
{
    // Audio data that starts past the end of the file gives 0 bytes rather than a negative count.
    // The smaller of the declared and present byte counts is used, and a partial last frame is
    // dropped. For example, 1000 declared bytes with 600 present and 4-byte frames give 150
    // frames.
    const auto bytesInFile = (std::uint64_t) std::max<juce::int64> (0, header.fileSize() - dataStart);
    return (juce::int64) (std::min (declaredBytes, bytesInFile) / (std::uint64_t) frameBytes);
}

std::string describeWavFormat (unsigned tag)
{
    // The names serve only the refusal message; any tag reaching here is already known not to be 1
    // or 3.
    switch (tag)
    {
        case 0x0002: return "Microsoft ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG";
        case 0x0055: return "MPEG Layer 3";
        case 0x2000: return "AC-3";
        default: return "an encoding";
    }
}

// RIFF, RF64 and BW64 WAVE files; the stream stands just after "WAVE".
PcmLayout inspectWav (HeaderReader& header, bool sizesInDs64)
{
    const auto& name = header.fileName();
    PcmLayout layout;
    layout.formatName = "WAV";
    layout.littleEndian = true;
    // Set only if a ds64 chunk comes before the data chunk, and used only when the data chunk's
    // own size is 0xffffffff.
    std::optional<std::uint64_t> ds64DataBytes;
    bool haveFormat = false;
    std::array<std::uint8_t, 8> chunk;

    // Each chunk is an 8-byte header (a four-character ID and a little-endian size), then its
    // body, then one pad byte when the size is odd.
    while (header.readChunkHeader (chunk))
    {
        const auto size = littleEndian32 (chunk.data() + 4);
        const auto start = header.position();
        const auto id = fourCharacters (chunk.data());

        // Only RF64 and BW64 files use ds64. Bytes 8 to 15 of its body are taken as the data size.
        // A ds64 shorter than 28 bytes is skipped like any other chunk.
        if (id == "ds64" && sizesInDs64 && size >= 28)
        {
            std::uint8_t sizes[16];
            header.read (sizes, 16);
            ds64DataBytes = littleEndian64 (sizes + 8);
        }
        else if (id == "fmt ")
        {
            if (size < 16)
                throw Failure (name + " ends inside its header (its fmt chunk is " + std::to_string (size) + " bytes)");
            // The buffer is zeroed so that a 16-byte read leaves the extensible fields at zero.
            // Bytes beyond the 40 read are passed over by the skip at the bottom of the loop.
            std::uint8_t format[40] {};
            header.read (format, size >= 40 ? 40 : 16);
            auto tag = littleEndian16 (format);
            layout.channels = littleEndian16 (format + 2);
            layout.sampleRate = littleEndian32 (format + 4);
            layout.bitsPerSample = littleEndian16 (format + 14);

            if (tag == 0xfffe) // WAVE_FORMAT_EXTENSIBLE: the sub-format GUID begins with the plain format tag
            {
                if (size < 40)
                    throw Failure (name + " ends inside its header (its extensible fmt chunk is " + std::to_string (size)
                                   + " bytes)");
                // Offset 24 of the fmt body is where the sub-format GUID starts.
                tag = littleEndian16 (format + 24);
            }
            if (tag != 1 && tag != 3)
                throw Failure (name + ": WAV format " + hex4 (tag) + " (" + describeWavFormat (tag)
                               + "): VELLOMIRE reads PCM and IEEE float WAV files");
            // Tag 1 is integer PCM and tag 3 is IEEE float. No other tag gets this far.
            layout.isFloat = tag == 3;
            haveFormat = true;
        }
        else if (id == "data")
        {
            // The fmt chunk must come first, because the data chunk's byte size is turned into
            // frames using the frame size it gives.
            if (! haveFormat)
                throw Failure (name + " has no fmt chunk before its audio data (damaged header)");
            // These checks run before frameBytes is used, so channels of at least 1 and bits of at
            // least 8 keep the frame size above zero for the divisions below.
            checkChannels (name, layout.channels);
            checkRate (name, layout.sampleRate);
            checkBits (name, layout.bitsPerSample, layout.isFloat);

            // The audio starts right after the data chunk's 8-byte header.
            layout.dataStart = start;
            // An RF64 file gives its real sizes in ds64 and -1 in the data chunk.
            const std::uint64_t declaredBytes = (size == 0xffffffff && ds64DataBytes) ? *ds64DataBytes : size;
            const int frameBytes = layout.frameBytes();
            // A 64-bit ds64 size can exceed what juce::int64 holds, so the frame count is capped
            // before the cast.
            layout.headerFrames = (juce::int64) std::min<std::uint64_t> (declaredBytes / (std::uint64_t) frameBytes,
                                                                         (std::uint64_t) std::numeric_limits<juce::int64>::max());
            layout.heldFrames = framesHeld (header, start, declaredBytes, frameBytes);
            return layout;
        }

        // Odd sizes skip their pad byte: a chunk of 11 bytes puts the next header at start + 12. A
        // target past the end of the file, or a failed seek, ends the loop.
        if (! header.skipTo (start + size + (size & 1)))
            break;
    }
    // A missing fmt chunk is reported ahead of a missing data chunk, since without it the audio
    // could not be read anyway.
    if (! haveFormat)
        throw Failure (name + " has no fmt chunk: it does not say how its audio is stored (damaged header)");
    throw Failure (name + " holds no audio: it has no data chunk");
}

// The 80-bit IEEE 754 extended float that AIFF gives its sample rate in.
double extendedToDouble (const std::uint8_t* p)
{
    // The sign bit is followed by a 15-bit exponent biased by 16383, then a 64-bit mantissa with
    // an explicit integer bit. The value is therefore mantissa × 2^(exponent − 16383 − 63). For
    // 44100 the exponent is 0x400E (16398) and the mantissa is 0xAC44 << 48, giving 0xAC44 × 2^48
    // × 2^−48 = 44100.
    const int exponent = ((p[0] & 0x7f) << 8) | p[1];
    const std::uint64_t mantissa = ((std::uint64_t) bigEndian32 (p + 2) << 32) | bigEndian32 (p + 6);
    // The all-ones exponent (infinity or NaN) becomes NaN, which checkRate refuses.
    if (exponent == 0x7fff)
        return std::numeric_limits<double>::quiet_NaN();
    const double magnitude = std::ldexp ((double) mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) ? -magnitude : magnitude;
}

// AIFF and AIFF-C; the stream stands just after the form type.
PcmLayout inspectAiff (HeaderReader& header, bool isAifc)
{
    const auto& name = header.fileName();
    PcmLayout layout;
    layout.formatName = isAifc ? "AIFF-C" : "AIFF";
    // Having a value here also records that a COMM chunk was seen before SSND.
    std::optional<std::uint32_t> frames;
    std::array<std::uint8_t, 8> chunk;

    while (header.readChunkHeader (chunk))
    {
        const auto size = bigEndian32 (chunk.data() + 4);
        const auto start = header.position();
        const auto id = fourCharacters (chunk.data());

        if (id == "COMM")
        {
            // Plain COMM is 18 bytes. AIFF-C adds a four-character compression type at offset 18.
            if (size < 18 || (isAifc && size < 22))
                throw Failure (name + " ends inside its header (its COMM chunk is " + std::to_string (size) + " bytes)");
            // Zeroed so that an 18-byte plain AIFF read leaves the compression bytes unused and
            // zero.
            std::uint8_t common[22] {};
            header.read (common, isAifc ? 22 : 18);
            layout.channels = bigEndian16 (common);
            frames = bigEndian32 (common + 2);
            layout.bitsPerSample = bigEndian16 (common + 6);
            layout.sampleRate = extendedToDouble (common + 8);

            // Plain AIFF is always big-endian integer, the same as "NONE".
            const auto compression = isAifc ? fourCharacters (common + 18) : std::string ("NONE");
            // "sowt" is little-endian integer and "twos" is big-endian like "NONE". For the float
            // codes the bit depth still comes from COMM, so checkBits needs 32 or 64.
            if (compression == "fl32" || compression == "FL32" || compression == "fl64" || compression == "FL64")
                layout.isFloat = true;
            else if (compression == "sowt")
                layout.littleEndian = true;
            else if (compression != "NONE" && compression != "twos")
                throw Failure (name + ": AIFF-C compression '" + compression
                               + "': VELLOMIRE reads uncompressed and floating-point AIFF files");
        }
        else if (id == "SSND")
        {
            if (! frames)
                throw Failure (name + " has no COMM chunk before its audio data (damaged header)");
            checkChannels (name, layout.channels);
            checkRate (name, layout.sampleRate);
            checkBits (name, layout.bitsPerSample, layout.isFloat);

            // The SSND body begins with eight bytes, the first four of which are the offset from
            // the end of those eight to the first sample.
            if (size < 8)
                throw Failure (name + " ends inside its header (its SSND chunk is " + std::to_string (size) + " bytes)");
            std::uint8_t offsets[8];
            header.read (offsets, 8);
            const auto offset = bigEndian32 (offsets);
            layout.dataStart = start + 8 + offset;
            // An offset larger than the chunk gives 0 bytes rather than wrapping. For example, a
            // size of 4008 with offset 0 gives 4000 bytes.
            const std::uint64_t declaredBytes = size >= 8 + (std::uint64_t) offset ? size - 8 - (std::uint64_t) offset : 0;
            layout.headerFrames = *frames;
            // The held length is the least of COMM's frame count and what the chunk and the file
            // can actually hold.
            layout.heldFrames = std::min<juce::int64> (*frames,
                                                       framesHeld (header, layout.dataStart, declaredBytes, layout.frameBytes()));
            return layout;
        }

        if (! header.skipTo (start + size + (size & 1)))
            break;
    }
    if (! frames)
        throw Failure (name + " has no COMM chunk: it does not say how its audio is stored (damaged header)");
    throw Failure (name + " holds no audio: it has no SSND chunk");
}

// The frames a FLAC stream really decodes to, whatever its STREAMINFO says.
juce::int64 countFlacFrames (juce::InputStream& stream)
{
    // The Counter is passed to the callbacks as their client data and carries the stream in and
    // the frame total out.
    struct Counter
    {
        juce::InputStream& in;
        juce::int64 frames = 0;
    } counter { stream };

    auto* decoder = FLAC__stream_decoder_new();
    // If no decoder can be made the count is 0, which openCompressed reports as a file holding no
    // audio.
    if (decoder == nullptr)
        return 0;
    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                          void* data) -> FLAC__StreamDecoderReadStatus {
        // Each read is capped at 1 MiB so the size fits an int. A read of 0 bytes or a failed read
        // ends the stream.
        const auto got = static_cast<Counter*> (data)->in.read (buffer, (int) std::min<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) std::max (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                           void* data) -> FLAC__StreamDecoderWriteStatus {
        // blocksize is samples per channel, so the total is in frames, the same unit as
        // lengthInSamples.
        static_cast<Counter*> (data)->frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // Decoding errors reach this callback and are not acted on; only frames the write callback
    // receives are counted.
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    // Rewinds because openAudioInput has already read the first 12 bytes. No seek, tell, length or
    // eof callbacks are given, so the decoder reads straight through from here.
    stream.setPosition (0);
    if (FLAC__stream_decoder_init_stream (decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &counter)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return counter.frames;
}

// The frames an Ogg Vorbis stream really decodes to, whatever its last page's position says.
juce::int64 countVorbisFrames (juce::InputStream& stream)
{
    stream.setPosition (0);
    ov_callbacks callbacks {};
    // The callback returns whole items, not bytes. Each read is capped at 1 MiB, and a size of 0
    // is guarded against in the division.
    callbacks.read_func = [] (void* buffer, size_t size, size_t count, void* data) -> size_t {
        const auto bytes = std::min<size_t> (size * count, 1 << 20);
        return (size_t) std::max (0, static_cast<juce::InputStream*> (data)->read (buffer, (int) bytes))
               / std::max<size_t> (size, 1);
    };
    OggVorbis_File file;
    // The callbacks give no seek, so the file is opened as a plain stream read start to end. A
    // failed open counts as 0 frames.
    if (ov_open_callbacks (&stream, &file, nullptr, 0, callbacks) != 0)
        return 0;
    juce::int64 frames = 0;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        // Returns frames per channel, up to 4096 per call. OV_HOLE marks a gap in the data and
        // reading goes on past it. 0 means the end, and any other negative value stops the count.
        const auto got = ov_read_float (&file, &pcm, 4096, &section);
        if (got == OV_HOLE)
            continue;
        if (got <= 0)
            break;
        frames += got;
    }
    ov_clear (&file);
    return frames;
}

// FLAC and Ogg Vorbis through the codec libraries; the length is checked by decoding the whole
// stream once, since a cut-off download keeps the header's full length.
AudioInput openCompressed (std::unique_ptr<juce::InputStream> stream, const std::string& name, bool isFlac)
{
    // Counting reads the whole stream, so it runs before the reader is made and the stream is
    // rewound afterwards.
    const auto countHeld = isFlac ? countFlacFrames (*stream) : countVorbisFrames (*stream);
    stream->setPosition (0);

    std::unique_ptr<juce::AudioFormat> format;
    if (isFlac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    const auto formatName = isFlac ? std::string ("FLAC") : std::string ("Ogg Vorbis");

    AudioInput input;
    // With false, a failed createReaderFor leaves the stream to the unique_ptr, which frees it. On
    // success the release below hands ownership to the reader.
    input.reader.reset (format->createReaderFor (stream.get(), false));
    if (input.reader == nullptr)
        throw Failure (name + " is a " + formatName + " file that cannot be decoded (damaged?)");
    stream.release();

    auto& reader = *input.reader;
    checkChannels (name, reader.numChannels);
    checkRate (name, reader.sampleRate);
    // A file whose header claims a length but decodes to no frame is refused here.
    if (countHeld <= 0)
        throw Failure (name + " holds no audio: no " + formatName + " frame in it decodes");
    // The warning appears only when fewer frames decode than the header claims. If more decode,
    // the length still becomes the decoded count, without a warning.
    if (countHeld < reader.lengthInSamples)
    {
        input.warning = "the header of " + name + " says " + formatDuration ((double) reader.lengthInSamples / reader.sampleRate)
                        + ", the file holds " + formatDuration ((double) countHeld / reader.sampleRate)
                        + "; rendering what it holds";
    }
    reader.lengthInSamples = countHeld;
    return input;
}
} // namespace

std::string formatDuration (double seconds)
{
    char text[48];
    // From an hour on, the format is whole seconds as h:mm:ss, so 11184.7 gives "3:06:24".
    if (seconds >= 3600.0)
    {
        const auto whole = (long long) seconds;
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    else
    {
        // Below an hour, hundredths are floored, so 125.678 gives 12567 and then "2:05.67".
        const auto hundredths = (long long) std::floor (seconds * 100.0);
        std::snprintf (text, sizeof (text), "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    }
    return text;
}

AudioInput openAudioInput (std::unique_ptr<juce::InputStream> stream, const std::string& name)
{
    const auto fileSize = stream->getTotalLength();
    if (fileSize == 0)
        throw Failure (name + " is empty");

    std::uint8_t start[12] {};
    const auto got = stream->read (start, 12);
    const auto tag = fourCharacters (start);
    const auto formType = fourCharacters (start + 8);
    const auto notAudio = name + " is not a WAV, AIFF, FLAC or Ogg Vorbis file";

    // FLAC and Ogg are recognised by their first four bytes alone, and the codec paths rewind the
    // stream themselves.
    if (got >= 4 && tag == "fLaC")
        return openCompressed (std::move (stream), name, true);
    if (got >= 4 && tag == "OggS")
        return openCompressed (std::move (stream), name, false);

    const bool isWav = tag == "RIFF" || tag == "RF64" || tag == "BW64";
    // A short file with a recognised container tag is reported as truncated; any other short file
    // as not audio.
    if (got < 12 && (isWav || tag == "FORM"))
        throw Failure (name + " ends inside its header (truncated?)");
    if (got < 12)
        throw Failure (notAudio);

    HeaderReader header (*stream, name);
    PcmLayout layout;
    // Only RF64 and BW64 take their sizes from ds64; a plain RIFF file skips any ds64 chunk.
    if (isWav && formType == "WAVE")
        layout = inspectWav (header, tag != "RIFF");
    else if (tag == "FORM" && (formType == "AIFF" || formType == "AIFC"))
        layout = inspectAiff (header, formType == "AIFC");
    else
        throw Failure (notAudio);

    // The two messages differ by whether the header claimed frames (the file was cut before the
    // first sample) or declared none.
    if (layout.heldFrames <= 0)
        throw Failure (name + " holds no audio: "
                       + (layout.headerFrames > 0 ? "the file ends before its first sample" : "its audio data is empty"));

    AudioInput input;
    if (layout.heldFrames < layout.headerFrames)
        input.warning = "the header of " + name + " says " + formatDuration ((double) layout.headerFrames / layout.sampleRate)
                        + ", the file holds " + formatDuration ((double) layout.heldFrames / layout.sampleRate)
                        + "; rendering what it holds";
    // The PcmReader takes ownership of the stream along with a copy of the layout, and its length
    // is the held frame count.
    input.reader = std::make_unique<PcmReader> (stream.release(), layout);
    return input;
}
} // namespace tools
