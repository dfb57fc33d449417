// SPDX-License-Identifier: GPL-2.0-or-later
// Motorola S-records: an S0 header, S1 data records (16-bit addresses) when
// every address fits, S2 (24-bit) otherwise, and the end record that matches
// them (S9 or S8). The count covers the address, the data and the checksum;
// the checksum is the ones' complement of the sum of the count and what
// follows it.
#include "images/image_writer.h"
#include "screen/hex_text.h"

namespace {

constexpr uint32_t ShortAddressTop = 0xFFFF;

bool Wide(const ImageWriter& writer) { return writer.highest > ShortAddressTop; }

std::string Record(char type, unsigned addressBytes, uint32_t address, const uint8_t* data, unsigned count)
{
    std::string line = std::string("S") + type;
    const uint8_t length = static_cast<uint8_t>(addressBytes + count + 1);
    line += ByteToHex(length);
    uint8_t sum = length;
    for (unsigned i = addressBytes; i-- > 0;) {
        const uint8_t b = static_cast<uint8_t>(address >> (8 * i));
        line += ByteToHex(b);
        sum = static_cast<uint8_t>(sum + b);
    }
    for (unsigned i = 0; i < count; ++i) {
        line += ByteToHex(data[i]);
        sum = static_cast<uint8_t>(sum + data[i]);
    }
    line += ByteToHex(static_cast<uint8_t>(~sum));
    return line + "\n";
}

}  // namespace

// An empty header, as objcopy writes for a file with no name of its own.
std::string SRecordHeaderLine() { return Record('0', 2, 0, nullptr, 0); }

std::string SRecordDataLine(const ImageWriter& writer, uint32_t address, const uint8_t* data, unsigned count)
{
    return Wide(writer) ? Record('2', 3, address, data, count) : Record('1', 2, address, data, count);
}

// The start address is 0: a ROM image has no entry point of its own.
std::string SRecordEndLine(const ImageWriter& writer)
{
    return Wide(writer) ? Record('8', 3, 0, nullptr, 0) : Record('9', 2, 0, nullptr, 0);
}
