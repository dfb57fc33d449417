// SPDX-License-Identifier: GPL-2.0-or-later
#include "images/intel_hex.h"


namespace {

// Intel hex record types.
constexpr uint16_t EndOfFileRecord = 0x01;
constexpr uint16_t ExtendedSegmentRecord = 0x02;
constexpr uint16_t StartSegmentRecord = 0x03;
constexpr uint16_t ExtendedLinearRecord = 0x04;
constexpr uint16_t StartLinearRecord = 0x05;

// Byte fields of a record besides its data: count, address (two), type and
// checksum. The sum of all of them is 0 in a sound record.
constexpr unsigned FrameBytes = 5;
constexpr std::size_t CountAt = 1;
constexpr unsigned BaseBytes = 2;  // the data of an extended address record
constexpr unsigned DataFrameIndex = 4;  // after count, address and type

}  // namespace

void HandleIntelRecord(HexLoad& load)
{
    if (load.line[0] != ':') {
        RefuseLine(load);
        return;
    }
    load.next = CountAt;
    unsigned count = TakeHexField(load, ByteField);
    if (!CheckFrame(load, CountAt, count + FrameBytes, 0)) return;
    uint32_t address = TakeHexField(load, WordField);
    uint32_t type = TakeHexField(load, ByteField);
    if ((type == ExtendedSegmentRecord || type == ExtendedLinearRecord) && count != BaseBytes) {
        RefuseLine(load);  // its base would be read from the checksum or lost
        return;
    }
    switch (type) {
    case EndOfFileRecord:
        load.endRecord = true;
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
    // The first record with an address marks memory changed before its
    // bytes go out.
    if (!load.outcome.placed) load.outcome.changed = true;
    TakeFirstRecord(load, start);
    WriteRecordBytes(load, DataFrameIndex, imageStart, start, count);
}
