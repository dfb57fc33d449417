// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the Intel hex loader: no crash, no read outside a line, and the
// image writer gets exactly the bytes and addresses the records give.
#include "hex_fuzz.h"

namespace {

using hexfuzz::Expected;
using hexfuzz::Field;

Expected IntelReference(const std::string& text, int32_t offset, bool verify)
{
    Expected expected;
    uint32_t base = 0;
    for (const hexfuzz::Line& numbered : hexfuzz::Lines(text)) {
        const std::string& line = numbered.text;
        if (line.empty()) continue;
        if (line[0] != ':') {
            hexfuzz::Refuse(expected, hexfuzz::InvalidText);
            break;
        }
        unsigned count = HexToWord(Field(line, 1, 2));
        if (!hexfuzz::ExpectFrame(expected, numbered, 1, count + 5, 0)) break;
        uint32_t address = HexToWord(Field(line, 3, 4));
        unsigned type = HexToWord(Field(line, 7, 2));
        if ((type == 2 || type == 4) && count != 2) {
            hexfuzz::Refuse(expected, hexfuzz::InvalidText);
            break;
        }
        if (type == 2 || type == 4) base = uint32_t{HexToWord(Field(line, 9, 4))} << (type == 2 ? 4 : 16);
        bool data = type == 0 || type > 5;
        if (!data) continue;  // the end record's bytes go nowhere
        uint32_t image = base + address + static_cast<uint32_t>(offset);
        if (!hexfuzz::ExpectData(expected, line, 9, image & hexfuzz::MemoryMask, image, count, verify)) break;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return hexfuzz::RunOne(data, size, IntelHex, IntelReference);
}
