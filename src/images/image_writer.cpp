// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/image_writer.h"

namespace {

constexpr uint32_t PageBytes = 0x10000;  // what the 16-bit address of an Intel record reaches

std::string RecordLines(ImageWriter& writer, uint32_t address, const uint8_t* data, unsigned count)
{
    if (writer.type == IntelHex) return IntelHexDataLines(writer, address, data, count);
    return SRecordDataLine(writer, address, data, count);
}

std::string FlushPending(ImageWriter& writer)
{
    if (writer.pendingCount == 0) return {};
    std::string lines = RecordLines(writer, writer.pendingAt, writer.pending, writer.pendingCount);
    writer.pendingCount = 0;
    return lines;
}

// A record holds consecutive addresses and, in Intel hex, stays inside one
// 64 KB page, since its own address field has 16 bits.
bool Continues(const ImageWriter& writer, uint32_t address)
{
    if (writer.pendingCount == 0) return true;
    if (address != writer.pendingAt + writer.pendingCount) return false;
    return writer.type != IntelHex || address % PageBytes != 0;
}

}  // namespace

std::string StartImageWriter(ImageWriter& writer, FileType type, uint32_t highest)
{
    writer = ImageWriter{};
    writer.type = type;
    writer.highest = highest;
    return type == MotorolaS ? SRecordHeaderLine() : std::string();
}

std::string ImageWriterBytes(ImageWriter& writer, uint32_t address, const uint8_t* data, std::size_t count)
{
    if (writer.type == Binary) return std::string(reinterpret_cast<const char*>(data), count);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t at = address + static_cast<uint32_t>(i);
        if (!Continues(writer, at)) text += FlushPending(writer);
        if (writer.pendingCount == 0) writer.pendingAt = at;
        writer.pending[writer.pendingCount++] = data[i];
        if (writer.pendingCount == RecordDataBytes) text += FlushPending(writer);
    }
    return text;
}

std::string EndImageWriter(ImageWriter& writer)
{
    if (writer.type == Binary) return {};
    std::string text = FlushPending(writer);
    return text + (writer.type == IntelHex ? IntelHexEndLine() : SRecordEndLine(writer));
}
