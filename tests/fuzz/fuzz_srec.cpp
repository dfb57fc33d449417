// Fuzzes the S-record loader: no crash, no read outside a line, and the
// board is written exactly where the records say.
#include "hex_fuzz.h"

namespace {

using hexfuzz::Expected;
using hexfuzz::Field;

Expected SRecordReference(const std::string& text, int32_t offset, bool verify)
{
    Expected expected;
    for (const std::string& line : hexfuzz::Lines(text)) {
        if (line[0] != 'S') {
            expected.failed = true;
            break;
        }
        char type = line.size() > 1 ? line[1] : '\0';
        if (type < '1' || type > '3') continue;
        unsigned addressBytes = static_cast<unsigned>(type - '0') + 1;
        unsigned count = HexToWord(Field(line, 2, 2));
        uint32_t address = addressBytes == 2 ? HexToWord(Field(line, 4, 4))
                                             : hexfuzz::LongField(line, 4, 2 * addressBytes);
        uint32_t start = address + static_cast<uint32_t>(offset);
        if (type == '1') start &= 0x1FFFF;
        if (count < addressBytes + 1) {
            expected.failed = true;
            break;
        }
        if (!hexfuzz::ExpectData(expected, line, 4 + 2 * addressBytes, start, count - addressBytes - 1, verify))
            break;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return hexfuzz::RunOne(data, size, LoadMotorolaS, SRecordReference);
}
