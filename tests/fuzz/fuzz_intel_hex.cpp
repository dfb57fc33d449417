// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the Intel hex loader: no crash, no read outside a line, the image
// writer gets exactly the bytes and addresses the records give, and a file
// without its end record is no complete load.
#include "hex_fuzz.h"

namespace {

using hexfuzz::Expected;
using hexfuzz::Field;

Expected IntelReference(const std::string& text, int32_t offset, bool verify)
{
    Expected expected;
    uint32_t base = 0;
    bool ended = false;
    unsigned lastLine = 0;
    for (const hexfuzz::Line& numbered : hexfuzz::Lines(text)) {
        const std::string& line = numbered.text;
        lastLine = numbered.number;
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
        ended = ended || type == 1;
        bool data = type == 0 || type > 5;
        if (!data) continue;  // the end record's bytes go nowhere
        uint32_t image = base + address + static_cast<uint32_t>(offset);
        if (!hexfuzz::ExpectData(expected, line, 9, image & hexfuzz::MemoryMask, image, count, verify)) break;
    }
    // A text that ends before the end record is no complete load.
    if (!expected.failed && !ended) hexfuzz::Refuse(expected, "No end record after line " + std::to_string(lastLine));
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return hexfuzz::RunOne(data, size, IntelHex, IntelReference);
}
