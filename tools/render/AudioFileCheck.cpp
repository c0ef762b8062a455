#include "AudioFileCheck.h"

namespace render
{
namespace
{
/** Where a file's audio bytes start and how many its header gives them, and where the
    header says the file ends. */
struct Layout
{
    juce::int64 dataStart = -1, dataBytes = 0, declaredEnd = 0;
};

juce::int64 read32 (juce::InputStream& in, bool bigEndian)
{
    return (juce::int64) (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
}

/** Walks the chunks of a RIFF or RF64 (WAV) or FORM (AIFF) file as the readers do. */
Layout layoutOf (juce::InputStream& in)
{
    Layout layout;
    const auto fileSize = in.getTotalLength();
    const auto kind = in.readInt();
    const bool bigEndian = kind == juce::ByteOrder::littleEndianInt ("FORM");
    const bool rf64 = kind == juce::ByteOrder::littleEndianInt ("RF64");

    if (! bigEndian && ! rf64 && kind != juce::ByteOrder::littleEndianInt ("RIFF"))
        return layout;

    layout.declaredEnd = 8 + read32 (in, bigEndian);
    in.skipNextBytes (4); // "WAVE", "AIFF" or "AIFC"

    // An RF64 file gives its sizes in a "ds64" chunk first.
    juce::int64 rf64DataBytes = -1, firstChunk = 12;
    if (rf64 && in.readInt() == juce::ByteOrder::littleEndianInt ("ds64"))
    {
        const auto size = read32 (in, false);
        firstChunk = in.getPosition() + size + (size & 1);
        layout.declaredEnd = 8 + in.readInt64();
        rf64DataBytes = in.readInt64();
    }

    // Real files hold a handful of chunks; a damaged one could make thousands of tiny ones.
    constexpr int mostChunks = 1000;
    auto position = firstChunk;

    for (int chunk = 0; chunk < mostChunks && position + 8 <= fileSize && position < layout.declaredEnd; ++chunk)
    {
        in.setPosition (position);
        const auto id = in.readInt();
        const auto size = read32 (in, bigEndian);

        if (id == juce::ByteOrder::littleEndianInt ("data") && ! bigEndian)
        {
            layout.dataStart = position + 8;
            layout.dataBytes = rf64 && rf64DataBytes >= 0 ? rf64DataBytes : size;
            break;
        }

        if (id == juce::ByteOrder::littleEndianInt ("SSND") && bigEndian)
        {
            const auto offset = read32 (in, true);
            layout.dataStart = position + 16 + offset;
            layout.dataBytes = std::max<juce::int64> (0, size - 8 - offset);
            break;
        }

        position += 8 + size + (size & 1);
    }

    return layout;
}
} // namespace

ContainerCheck checkContainer (const juce::File& file, const juce::AudioFormatReader& reader)
{
    ContainerCheck check { reader.lengthInSamples, {} };
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return check;

    const auto layout = layoutOf (in);
    const auto bytesPerFrame = (juce::int64) (reader.numChannels * reader.bitsPerSample / 8); // as the readers count
    const auto fileSize = in.getTotalLength();

    if (layout.dataStart < 0 || bytesPerFrame <= 0)
        return check;

    const auto bytesThere = std::min (layout.dataBytes, std::max<juce::int64> (0, fileSize - layout.dataStart));
    check.framesHeld = std::min (reader.lengthInSamples, bytesThere / bytesPerFrame);

    const auto seconds = [&reader] (juce::int64 frames) { return juce::String ((double) frames / reader.sampleRate, 2) + " s"; };
    const auto name = "'" + file.getFullPathName() + "'";

    if (check.framesHeld < reader.lengthInSamples)
    {
        check.warning = name + " is cut short: its header promises " + seconds (reader.lengthInSamples) + " ("
                        + juce::String (reader.lengthInSamples) + " samples), the file holds " + seconds (check.framesHeld) + " ("
                        + juce::String (check.framesHeld) + "); rendering what is there";
    }
    else if (fileSize > layout.declaredEnd + 1) // one byte of word padding is allowed
    {
        check.warning = name + " has " + juce::File::descriptionOfSizeInBytes (fileSize - layout.declaredEnd)
                        + " past the end its header gives (an unfinished file?); rendering the "
                        + seconds (reader.lengthInSamples) + " its header describes";
    }

    return check;
}
} // namespace render
