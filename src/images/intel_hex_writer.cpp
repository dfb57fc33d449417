// SPDX-License-Identifier: GPL-2.0-or-later
// Intel hex records: data (00), extended linear address (04) and end of file
// (01). The checksum is the two's complement of the sum of every byte before
// it.
#include "images/image_writer.h"
#include "screen/hex_text.h"

namespace {

constexpr uint8_t DataRecord = 0x00;
constexpr uint8_t EndRecord = 0x01;
constexpr uint8_t LinearBaseRecord = 0x04;

std::string Record(uint8_t type, uint16_t address, const uint8_t* data, unsigned count)
{
    std::string line = ":";
    uint8_t sum = 0;
    const uint8_t head[] = {static_cast<uint8_t>(count), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address), type};
    for (uint8_t b : head) {
        line += ByteToHex(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (unsigned i = 0; i < count; ++i) {
        line += ByteToHex(data[i]);
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    line += ByteToHex(static_cast<uint8_t>(-sum));
    return line + "\n";
}

}  // namespace

std::string IntelHexDataLines(ImageWriter& writer, uint32_t address, const uint8_t* data, unsigned count)
{
    std::string lines;
    // The upper 16 bits of the address go in a 04 record whenever they change;
    // addresses below 10000h need none.
    const uint32_t upper = address >> 16;
    if (upper != writer.upper) {
        const uint8_t base[] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
        lines += Record(LinearBaseRecord, 0, base, sizeof base);
        writer.upper = upper;
    }
    return lines + Record(DataRecord, static_cast<uint16_t>(address), data, count);
}

std::string IntelHexEndLine() { return Record(EndRecord, 0, nullptr, 0); }
