// Fuzzes the S-record loader: no crash, no read outside a line, and the
// image writer gets exactly the bytes and addresses the records give.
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
        uint32_t image = address + static_cast<uint32_t>(offset);
        uint32_t start = type == '1' ? image & hexfuzz::MemoryMask : image;
        if (count < addressBytes + 1) {
            expected.failed = true;
            break;
        }
        if (!hexfuzz::ExpectData(expected, line, 4 + 2 * addressBytes, start, image, count - addressBytes - 1,
                                 verify))
            break;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    return hexfuzz::RunOne(data, size, LoadMotorolaS, SRecordReference);
}
