#include "images/motorola_s.h"

#include "state/settings.h"

void HandleSRecord(HexLoad& load)
{
    if (load.line[0] != 'S') {
        RefuseLine();
        return;
    }
    // A lone "S" has no type and is passed over like a termination record.
    char type = load.line.size() > 1 ? load.line[1] : '\0';
    load.next = 2;
    unsigned count = TakeHexField(load, ByteField);
    uint32_t offset = static_cast<uint32_t>(load.offset);
    uint32_t imageStart = 0;
    uint32_t start = 0;
    unsigned addressBytes = 0;
    switch (type) {
    case '1':
        imageStart = TakeHexField(load, WordField) + offset;
        start = WrappedAddress(imageStart);
        addressBytes = 2;
        break;
    case '2':
        start = imageStart = TakeHexField(load, Address24Field) + offset;
        addressBytes = 3;
        break;
    case '3':
        start = imageStart = TakeHexField(load, Address32Field) + offset;
        addressBytes = 4;
        break;
    default:
        return;
    }
    // The count covers address, data and checksum; one too small for them
    // is not an S-record, and the byte subtraction would run to 250-odd
    // bytes of zeros.
    if (count < addressBytes + 1) {
        RefuseLine();
        return;
    }
    TakeFirstRecord(load, start);
    if (WriteRecordBytes(load, imageStart, start, count - addressBytes - 1)) memoryChanged = 1;
}
