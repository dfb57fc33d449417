// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the S-record loader: no crash, no read outside a line, and the
// image writer gets exactly the bytes and addresses the records give.
#include "hex_fuzz.h"

namespace {

using hexfuzz::Expected;
using hexfuzz::Field;

Expected SRecordReference(const std::string& text, int32_t offset, bool verify)
{
    Expected expected;
    unsigned dataRecords = 0;
    for (const hexfuzz::Line& numbered : hexfuzz::Lines(text)) {
        const std::string& line = numbered.text;
        if (line.empty()) continue;
        if (line[0] != 'S') {
            hexfuzz::Refuse(expected, hexfuzz::InvalidText);
            break;
        }
        char type = line.size() > 1 ? line[1] : '\0';
        if (type < '0' || type > '9') {
            hexfuzz::Refuse(expected, hexfuzz::InvalidText);
            break;
        }
        // S0 S5 S9: 16-bit fields; S6 S8: 24; S7: 32; S4 none.
        const unsigned widths[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
        unsigned addressBytes = widths[type - '0'];
        unsigned count = HexToWord(Field(line, 2, 2));
        if (count < addressBytes + 1) {
            hexfuzz::Refuse(expected, hexfuzz::InvalidText);
            break;
        }
        if (!hexfuzz::ExpectFrame(expected, numbered, 2, count + 1, 0xFF)) break;
        // A count record must count the data records before it.
        if ((type == '5' || type == '6') && hexfuzz::LongField(line, 4, 2 * addressBytes) != dataRecords) {
            hexfuzz::Refuse(expected, "Record count error in line " + std::to_string(numbered.number));
            break;
        }
        if (type < '1' || type > '3') continue;
        ++dataRecords;
        uint32_t address = addressBytes == 2 ? HexToWord(Field(line, 4, 4))
                                             : hexfuzz::LongField(line, 4, 2 * addressBytes);
        uint32_t image = address + static_cast<uint32_t>(offset);
        uint32_t start = type == '1' ? image & hexfuzz::MemoryMask : image;
        if (!hexfuzz::ExpectData(expected, line, 4 + 2 * addressBytes, start, image, count - addressBytes - 1,
                                 verify))
            break;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return hexfuzz::RunOne(data, size, MotorolaS, SRecordReference);
}
