#include "images/intel_hex.h"

#include "state/settings.h"

namespace {

// Intel hex record types.
constexpr uint16_t EndOfFileRecord = 0x01;
constexpr uint16_t ExtendedSegmentRecord = 0x02;
constexpr uint16_t StartSegmentRecord = 0x03;
constexpr uint16_t ExtendedLinearRecord = 0x04;
constexpr uint16_t StartLinearRecord = 0x05;

}  // namespace

void HandleIntelRecord(HexLoad& load)
{
    if (load.line[0] != ':') {
        RefuseLine();
        return;
    }
    load.next = 1;
    unsigned count = TakeHexField(load, ByteField);
    uint32_t address = TakeHexField(load, WordField);
    switch (TakeHexField(load, ByteField)) {
    case EndOfFileRecord:
        count = 0;
        break;
    case ExtendedSegmentRecord:
        load.base = TakeHexField(load, WordField) << 4;
        return;
    case ExtendedLinearRecord:
        load.base = TakeHexField(load, WordField) << 16;
        return;
    case StartSegmentRecord:
    case StartLinearRecord:
        return;
    default:
        // Type 00 and any type no writer emits: the record's bytes are data,
        // as they always were for this loader.
        break;
    }
    uint32_t imageStart = load.base + address + static_cast<uint32_t>(load.offset);
    uint32_t start = WrappedAddress(imageStart);
    if (TakeFirstRecord(load, start)) memoryChanged = 1;
    WriteRecordBytes(load, imageStart, start, count);
}
